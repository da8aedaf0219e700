#pragma once

#include <optional>
#include <vector>

namespace ombrine::notes {

// Geometry of the notes panel: card sizes, where margin cards go, and how the
// workspace splitter makes room for the panel. Pure arithmetic, in pixels.

inline constexpr int CARD_X = 6;
inline constexpr int CARD_GAP = 8;
inline constexpr int MIN_CARD_HEIGHT = 54;
inline constexpr int MAX_CARD_HEIGHT = 320;

inline constexpr int RAIL_WIDTH = 24;
inline constexpr int PANEL_MIN_WIDTH = 230;
inline constexpr int PANEL_MAX_WIDTH = 520;
inline constexpr int PREFERRED_PANEL_WIDTH = 270;
inline constexpr int EDITOR_MIN_WIDTH = 300;

// Margin cards: the panel width less both insets.
int card_width(int panel_width);
// Cards inside the list: the viewport less the insets and the item frame.
int list_card_width(int viewport_width);
// Text width inside a card of `width`.
int inner_width(int width);

// Measured heights of a card's parts at its inner width.
struct CardParts
{
    std::optional<int> meta; // none when the card has no meta line
    int caption = 0;
    std::vector<int> thread;
    int buttons = 0;
};
int card_height(const CardParts &parts);

struct Placement
{
    int top = 0;
    bool visible = false;
};
// Cards in display order, each wanting to sit level with its passage (`y`
// relative to the editor viewport, whose top is `origin` in panel
// coordinates) but never closer than CARD_GAP below the previous card.
// Cards without a place start at the top.
std::vector<Placement> place_cards(
    double origin, int panel_height, const std::vector<std::optional<double>> &ys, const std::vector<int> &heights);

// Splitter sizes that show the notes shell at the preferred panel width.
std::vector<int> sizes_showing(std::vector<int> sizes, int editor, int notes, int preferred_panel);
// Splitter sizes with only the rail left; updates the preferred panel width
// from the width the writer gave the panel.
std::vector<int> sizes_hiding(std::vector<int> sizes, int editor, int notes, int &preferred_panel);

} // namespace ombrine::notes
