#pragma once

#include <QString>

#include <string>
#include <vector>

namespace ombrine {

// One tile of the styles row: a style's display name and id.
struct GalleryEntry
{
    QString name;
    std::string id;
    bool operator==(const GalleryEntry &) const = default;
};

inline constexpr int GALLERY_MIN_SLOTS = 6;
inline constexpr int GALLERY_MAX_SLOTS = 10;

// How many tiles fit a styles row `width` pixels wide.
int gallery_slots(int width);

// The tiles' entries: Normal and the three headings first, then the other
// styles in picker order, No Spacing last; at most `slot_count` of them, with the
// current style taking the last place when it would not be shown otherwise.
std::vector<GalleryEntry> gallery_entries(
    const std::vector<GalleryEntry> &picker_items, const std::string &current, int slot_count);

} // namespace ombrine
