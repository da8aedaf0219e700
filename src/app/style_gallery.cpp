/*
 * Works out how many style tiles fit a row of a given width, and which picker entries fill them.
 * gallery_slots turns the width into a clamped count, and gallery_entries reorders the picker
 * items and cuts the list to that count.
 */
#include "app/style_gallery.h"

#include <algorithm>

namespace ombrine {

namespace {

constexpr int RESERVED_WIDTH = 222; // the STYLES label, separators and Style Options
constexpr int TILE_WIDTH = 150;

} // namespace

int gallery_slots(int width)
{
    // Integer division rounds down before clamping. For example, width 1000 gives 778 / 150 = 5,
    // which is raised to 6; width 2000 gives 1778 / 150 = 11, which is lowered to 10.
    return std::clamp((width - RESERVED_WIDTH) / TILE_WIDTH, GALLERY_MIN_SLOTS, GALLERY_MAX_SLOTS);
}

std::vector<GalleryEntry> gallery_entries(
    const std::vector<GalleryEntry> &picker_items, const std::string &current, int slot_count)
{
    std::vector<GalleryEntry> ordered;
    // Returns the first entry with that id, or end() when the picker has none.
    auto find = [&picker_items](const std::string &id) {
        return std::find_if(
            picker_items.begin(), picker_items.end(), [&id](const GalleryEntry &entry) { return entry.id == id; });
    };
    // Any of the four leading ids that the picker lacks is simply skipped.
    for (const char *id : { "normal", "heading1", "heading2", "heading3" })
        if (auto found = find(id); found != picker_items.end())
            ordered.push_back(*found);
    // Leaves out the four leading ids and noSpacing, so none of them is added a second time.
    for (const GalleryEntry &entry : picker_items)
        if (entry.id != "normal" && entry.id != "heading1" && entry.id != "heading2" && entry.id != "heading3"
            && entry.id != "noSpacing")
            ordered.push_back(entry);
    if (auto found = find("noSpacing"); found != picker_items.end())
        ordered.push_back(*found);

    // A negative slot count is treated as zero, which yields an empty result.
    const size_t shown = size_t(std::max(0, slot_count));
    std::vector<GalleryEntry> visible(ordered.begin(), ordered.begin() + long(std::min(shown, ordered.size())));
    // When the cut hides the current style, it overwrites the last tile. For example, with 6 slots
    // and the current style 8th in order, it replaces the 6th entry. With an empty cut, or a
    // current id not in the list, nothing changes.
    if (!visible.empty() && std::none_of(visible.begin(), visible.end(), [&current](const GalleryEntry &entry) {
            return entry.id == current;
        })) {
        if (auto found = std::find_if(
                ordered.begin(), ordered.end(), [&current](const GalleryEntry &entry) { return entry.id == current; });
            found != ordered.end())
            visible.back() = *found;
    }
    return visible;
}

} // namespace ombrine
