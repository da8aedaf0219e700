/*
 * Splits a document Qt has already laid out into pages by giving each QTextLine a page and a y
 * within the page body. Blocks are walked in order, honouring page-break policies, keep-together,
 * keep-with-next and widow and orphan rules. Per-block states record where each block began, so a
 * later build can resume just before an edit and copy every earlier line. lines_ holds lines in
 * document order, page_first_ indexes them by page and starts_ holds their source tops for mapping
 * body points to pages and back.
 */
#include "layout/protected_pages.h"

#include "model/format_properties.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace ombrine {
namespace {

// Rounds to a 1/64 pixel step: 17.3 becomes 1107/64 = 17.296875.
double to_64ths(double value)
{
    return std::round(value * 64.0) / 64.0;
}

// `source` is the line's top in Qt's continuous layout, `height` its own height and `advance` the
// rounded vertical step to the next line.
struct LineMetrics
{
    double source;
    double height;
    double advance;
};

// Clears `metrics` first, so a reused vector holds only this block's lines. The max keeps each
// advance at least the line's own height, even when the block's line-height setting asks for less.
void measure(const QTextBlock &block, std::vector<LineMetrics> &metrics)
{
    const QTextLayout *text_layout = block.layout();
    const QTextBlockFormat format = block.blockFormat();
    const double block_top = text_layout->position().y();
    metrics.clear();
    for (int i = 0; i < text_layout->lineCount(); ++i) {
        const QTextLine line = text_layout->lineAt(i);
        const double line_height = line.height();
        const double advance = to_64ths(std::max(line_height, format.lineHeight(line_height, 1.0)));
        metrics.push_back({ block_top + line.y(), line_height, advance });
    }
}

// Headings keep with the text they introduce, as the Word export declares.
bool keeps_with_next(const QTextBlockFormat &format)
{
    return format.boolProperty(KEEP_NEXT) || format.headingLevel() > 0;
}

bool keeps_together(const QTextBlockFormat &format)
{
    // Either the program's own property or Qt's non-breakable-lines flag counts.
    return format.boolProperty(KEEP_TOGETHER) || format.nonBreakableLines();
}

// The fewest first lines of a paragraph the widow and orphan rules let stand
// at the foot of a page.
int fewest_first_lines(int count)
{
    // A paragraph of three lines or fewer must move whole; longer ones need two lines at the foot:
    // 3 gives 3, 5 gives 2.
    return count <= 3 ? count : 2;
}

// Paragraphs that must begin on one page: how many of each one's lines, with
// the margins that collapse between them.
struct KeptBlock
{
    // `lines` holds every measured line, and `count` how many of them must fit.
    std::vector<LineMetrics> lines;
    int count = 0;
    double top = 0;
    double bottom = 0;
};

// Whether the group fits from y down (the first block's top margin already in
// y); an empty page starts at 0.
bool fits(const std::vector<KeptBlock> &group, double y, double height)
{
    // Between blocks, the collapsed margin is the larger of the previous bottom and the next top.
    // A line fits by its own height, so its trailing spacing may hang past the page; 0.01 absorbs
    // rounding.
    for (size_t k = 0; k < group.size(); ++k) {
        if (k > 0)
            y += std::max(group[k - 1].bottom, group[k].top);
        for (int i = 0; i < group[k].count; ++i) {
            const LineMetrics &line = group[k].lines[size_t(i)];
            if (y + line.height > height + 0.01)
                return false;
            y += line.advance;
        }
    }
    return true;
}

// The paragraphs that must share a page with `block`: itself whole, then, when
// it keeps with next, the chain of keep-with-next paragraphs after it and the
// first lines of the paragraph ending the chain. A chain taller than a page is
// ignored, as if unset. Empty when nothing is to be kept.
std::vector<KeptBlock> kept_group(const QTextBlock &block, const std::vector<LineMetrics> &lines, double height)
{
    const QTextBlockFormat format = block.blockFormat();
    const bool together = keeps_together(format);
    if (!together && !keeps_with_next(format))
        return {};
    // The block itself, with every one of its lines.
    std::vector<KeptBlock> group { { lines, int(lines.size()), format.topMargin(), format.bottomMargin() } };
    // A block too tall for an empty page keeps nothing, and it then breaks like any other
    // paragraph.
    if (!fits(group, 0, height))
        return {};
    // Keep-together only: the block alone is the group.
    if (!keeps_with_next(format))
        return group;
    std::vector<KeptBlock> chain = group;
    // A break after this block, or a break before the next one, ends the chain.
    bool ends_page = format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter;
    for (QTextBlock next = block.next(); next.isValid() && !ends_page; next = next.next()) {
        const QTextBlockFormat next_format = next.blockFormat();
        if (next_format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
            break;
        KeptBlock kept { {}, 0, next_format.topMargin(), next_format.bottomMargin() };
        measure(next, kept.lines);
        const bool link = keeps_with_next(next_format);
        // Linked and keep-together paragraphs must fit whole; the paragraph closing the chain
        // needs only its fewest first lines.
        kept.count = link || keeps_together(next_format) ? int(kept.lines.size())
                                                         : fewest_first_lines(int(kept.lines.size()));
        chain.push_back(std::move(kept));
        if (!fits(chain, 0, height))
            return together ? group : std::vector<KeptBlock> {};
        if (!link)
            break;
        ends_page = next_format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter;
    }
    return chain;
}

} // namespace

ProtectedPages::ProtectedPages(
    QTextDocument *document, double height, const ProtectedPages *previous, int dirty_position)
    : height_(height)
{
    paginate(document, previous, dirty_position);
}

// Pushes the current line count for every page up to `page`, so pages that get no lines have empty
// ranges.
void ProtectedPages::start_page(int page)
{
    while (int(page_first_.size()) <= page)
        page_first_.push_back(int(lines_.size()));
}

void ProtectedPages::paginate(QTextDocument *document, const ProtectedPages *previous, int dirty_position)
{
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    layout->documentSize(); // finishes Qt's own layout of the whole document

    lines_.clear();
    states_.clear();
    page_first_.assign(1, 0);
    QTextBlock block = document->begin();
    int page = 0;
    double y = 0;
    double previous_bottom = 0;

    if (previous && dirty_position > 0 && !previous->states_.empty()) {
        const auto &old = previous->states_;
        // `after` is the first state past the dirty position. after-1 is the block holding it and
        // after-2 the one before: with states at 0, 100 and 250 and dirty position 120, index is
        // 0.
        auto after = std::upper_bound(old.begin(), old.end(), dirty_position,
            [](int position, const BlockState &state) { return position < state.position; });
        // One block before the dirty one: its bottom margin and a widow move may depend on the change.
        long index = std::max(0L, long(after - old.begin()) - 2);
        // A paragraph kept with the next one was placed looking ahead.
        while (index > 0 && keeps_with_next(document->findBlock(old[size_t(index) - 1].position).blockFormat()))
            --index;
        const BlockState &resume = old[size_t(index)];
        const QTextBlock found = document->findBlock(resume.position);
        // If no block starts exactly at the stored position any more, nothing is reused and
        // pagination runs from the start.
        if (found.isValid() && found.position() == resume.position) {
            block = found;
            // States before `index` are copied; the loop pushes the resumed block's state again.
            states_.assign(old.begin(), old.begin() + index);
            lines_.assign(previous->lines_.begin(), previous->lines_.begin() + resume.lines_before);
            page = resume.page;
            y = resume.y;
            previous_bottom = resume.previous_bottom;
            // Rebuilds page_first_ for pages 1 to `page` from the copied lines' page numbers. A
            // page with no copied lines gets the index of the next line.
            for (int p = 1, i = 0; p <= page; ++p) {
                while (i < int(lines_.size()) && lines_[size_t(i)].page < p)
                    ++i;
                page_first_.push_back(i);
            }
            reused_lines_ = int(lines_.size());
        }
    }

    std::vector<LineMetrics> metrics;
    auto next_page = [&] {
        ++page;
        y = 0;
        start_page(page);
    };

    for (; block.isValid(); block = block.next()) {
        // Recorded before any page move, so a resumed build replays this block from the same
        // inputs.
        states_.push_back({ block.position(), page, y, previous_bottom, int(lines_.size()) });
        const QTextBlockFormat format = block.blockFormat();
        measure(block, metrics);

        // A break before the block is honoured only away from a page top, so it never adds a blank
        // page.
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore && y > 0.01)
            next_page();
        // At a page top the top margin is dropped and no keep check runs, because the group can
        // only start here.
        if (y > 0.01) {
            y += std::max(previous_bottom, format.topMargin());
            const std::vector<KeptBlock> kept = kept_group(block, metrics, height_);
            // The whole group moves when it cannot fit from the current y.
            if (!kept.empty() && !fits(kept, y, height_))
                next_page();
        }

        const int count = int(metrics.size());
        int placed = 0;
        while (placed < count) {
            const double room = height_ - y;
            int fit = 0;
            double used = 0;
            // Counts the lines that fit by their own height, adding each one's advance.
            while (placed + fit < count && used + metrics[size_t(placed + fit)].height <= room + 0.01) {
                used += metrics[size_t(placed + fit)].advance;
                ++fit;
            }
            const int remaining = count - placed;
            // Only one of several lines fits: that line would be an orphan.
            const bool orphan = fit == 1 && remaining > 1;
            // Two fit out of three: the third would stand alone, and holding one back would leave
            // one alone here, so the rest move.
            const bool leaves_widow_after_pullback = remaining - fit == 1 && fit == 2;
            // These moves apply only away from a page top; at a top, lines are placed as they
            // come.
            if (y > 0.01 && (fit == 0 || orphan || leaves_widow_after_pullback)) {
                next_page();
                continue;
            }
            // With four left and three fitting, two are placed and two go over.
            if (remaining - fit == 1 && fit >= 3)
                --fit; // two lines go over, so none stands alone
            if (fit == 0)
                fit = 1; // taller than an empty page: it goes alone
            for (int i = 0; i < fit; ++i) {
                const LineMetrics &line = metrics[size_t(placed + i)];
                lines_.push_back({ line.source, line.height, line.advance, page, y, block.position(), placed + i });
                y += line.advance;
            }
            placed += fit;
            // The paragraph continues on a new page.
            if (placed < count)
                next_page();
        }
        // Kept to collapse with the next block's top margin.
        previous_bottom = format.bottomMargin();
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter)
            next_page();
    }
    // Closing entry for the last page.
    page_first_.push_back(int(lines_.size()));
    starts_.resize(lines_.size());
    // Source tops in line order; to_page binary-searches them.
    std::transform(lines_.begin(), lines_.end(), starts_.begin(), [](const PlacedLine &line) { return line.source; });
}

std::pair<int, int> ProtectedPages::page_lines(int page) const
{
    // A page out of range gives the empty range {0, 0}.
    if (page < 0 || page >= page_count())
        return { 0, 0 };
    return { page_first_[size_t(page)], page_first_[size_t(page) + 1] };
}

std::pair<int, QPointF> ProtectedPages::to_page(QPointF body) const
{
    if (lines_.empty())
        return { 0, body };
    // Picks the last line starting at or above the point; points above the first line use the
    // first. A line at source 500, top 20 on page 2 maps body y 510 to page 2, y 30.
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), body.y() + 0.01);
    const size_t index = after == starts_.begin() ? 0 : size_t(after - starts_.begin()) - 1;
    const PlacedLine &line = lines_[index];
    return { line.page, QPointF(body.x(), line.top + body.y() - line.source) };
}

QPointF ProtectedPages::to_source(int page, QPointF point) const
{
    // Out-of-range pages clamp to the first or last page.
    page = std::clamp(page, 0, page_count() - 1);
    const auto [first, last] = page_lines(page);
    if (first == last) {
        // A page with no lines (after a closing page break) belongs to the end of what precedes it.
        if (first == 0)
            return QPointF(point.x(), 0);
        const PlacedLine &before = lines_[size_t(first) - 1];
        // Lands just inside the bottom of the line before the empty page.
        return QPointF(point.x(), before.source + std::max(0.0, before.height - 0.01));
    }
    const auto begin = lines_.begin() + first;
    const auto end = lines_.begin() + last;
    // The last line whose page top is at or above the point; a point above the first line uses the
    // first line.
    auto after = std::upper_bound(begin, end, point.y(), [](double y, const PlacedLine &line) { return y < line.top; });
    const PlacedLine &line = after == begin ? *begin : *(after - 1);
    // Keeps the result inside that line's source span: a point 30 below a 20-high line's top maps
    // to source + 19.99.
    const double offset = std::clamp(point.y() - line.top, 0.0, std::max(0.0, line.height - 0.01));
    return QPointF(point.x(), line.source + offset);
}

// The source span from the earliest line of the listed pages to the bottom of the latest. Pages
// with no lines are skipped, and none at all gives {0, 0}.
std::pair<double, double> ProtectedPages::bounds(const std::vector<int> &pages) const
{
    int first = -1;
    int last = -1;
    for (const int page : pages) {
        const auto [a, b] = page_lines(page);
        if (a == b)
            continue;
        first = first < 0 ? a : std::min(first, a);
        last = std::max(last, b - 1);
    }
    if (first < 0)
        return { 0, 0 };
    const PlacedLine &end = lines_[size_t(last)];
    return { lines_[size_t(first)].source, end.source + end.height };
}

// Merges consecutive lines that share a shift, within 0.1, and touch in source into one band. Each
// band's bottom takes the larger of height and advance, so line spacing is included.
std::vector<PageRegion> ProtectedPages::regions(int page) const
{
    std::vector<PageRegion> bands;
    const auto [first, last] = page_lines(page);
    for (int i = first; i < last; ++i) {
        const PlacedLine &line = lines_[size_t(i)];
        const double shift = line.top - line.source;
        const double bottom = line.source + std::max(line.height, line.advance);
        if (!bands.empty() && std::abs(bands.back().shift - shift) <= 0.1
            && line.source <= bands.back().source_bottom + 0.1) {
            bands.back().source_bottom = std::max(bands.back().source_bottom, bottom);
            continue;
        }
        bands.push_back({ line.source, bottom, shift });
    }
    return bands;
}

} // namespace ombrine
