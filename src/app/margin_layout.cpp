/*
 * Implements the notes-panel geometry as stateless pixel arithmetic: card sizes from measured
 * parts, one top-to-bottom pass that pushes each margin card below the last, and splitter size
 * rewrites for showing or hiding the panel. sizes_hiding writes back the preferred width that a
 * later sizes_showing reads.
 */
#include "app/margin_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ombrine::notes {

int card_width(int panel_width)
{
    return std::max(100, panel_width - 2 * CARD_X);
}

int list_card_width(int viewport_width)
{
    // The inner max is the margin card width; 4 more pixels go to the item frame, still floored at
    // 100. E.g. viewport 300 gives 288, then 284.
    return std::max(100, std::max(100, viewport_width - 2 * CARD_X) - 4);
}

int inner_width(int width)
{
    return std::max(60, width - 20);
}

int card_height(const CardParts &parts)
{
    int height = 15;
    if (parts.meta)
        height += std::max(14, *parts.meta) + 3;
    height += std::max(18, parts.caption) + 3;
    for (int line : parts.thread)
        height += std::max(18, line) + 5;
    height += std::max(28, parts.buttons) + 4;
    return std::clamp(height, MIN_CARD_HEIGHT, MAX_CARD_HEIGHT);
}

std::vector<Placement> place_cards(
    double origin, int panel_height, const std::vector<std::optional<double>> &ys, const std::vector<int> &heights)
{
    std::vector<Placement> placed;
    placed.reserve(ys.size());
    // Far above the panel, so the first card sits where it wants.
    long long bottom = -(1LL << 40);
    for (size_t i = 0; i < ys.size() && i < heights.size(); ++i) {
        // A card with no passage position wants CARD_GAP in panel coordinates, yet still lands
        // below any earlier card.
        const double wanted = ys[i] ? origin + *ys[i] : double(CARD_GAP);
        // Clamping before llround keeps the rounding in range; the max pushes a card down, e.g.
        // previous bottom 100 and wanted 95 give top 108.
        const long long top = std::max<long long>(std::llround(std::clamp(wanted, -1e12, 1e12)), bottom + CARD_GAP);
        bottom = top + heights[i];
        // Visible when the card overlaps 0..panel_height; only the stored top is narrowed to int
        // range.
        placed.push_back(
            { int(std::clamp<long long>(top, -(1LL << 30), 1LL << 30)), bottom >= 0 && top <= panel_height });
    }
    return placed;
}

std::vector<int> sizes_showing(std::vector<int> sizes, int editor, int notes, int preferred_panel)
{
    const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
    // The shell includes the rail and the panel is held to 230..520, so preferred 600 gives 544.
    const int shell
        = std::clamp(preferred_panel + RAIL_WIDTH, PANEL_MIN_WIDTH + RAIL_WIDTH, PANEL_MAX_WIDTH + RAIL_WIDTH);
    const int others = total - sizes[size_t(editor)] - sizes[size_t(notes)];
    sizes[size_t(notes)] = shell;
    // The editor takes what the other panes and the shell leave, e.g. total 1200, others 200,
    // shell 294 gives 706, floored at EDITOR_MIN_WIDTH.
    sizes[size_t(editor)] = std::max(EDITOR_MIN_WIDTH, total - others - shell);
    return sizes;
}

std::vector<int> sizes_hiding(std::vector<int> sizes, int editor, int notes, int &preferred_panel)
{
    const int shell = sizes[size_t(notes)];
    // A shell at or below rail plus 20 counts as already collapsed and keeps the stored
    // preference.
    if (shell > RAIL_WIDTH + 20)
        preferred_panel = shell - RAIL_WIDTH;
    sizes[size_t(editor)] = std::max(EDITOR_MIN_WIDTH, sizes[size_t(editor)] + std::max(0, shell - RAIL_WIDTH));
    sizes[size_t(notes)] = RAIL_WIDTH;
    return sizes;
}

} // namespace ombrine::notes
