/*
 * Lays the document's body out as one tall strip of pages, each `height_` pixels high, placing
 * every top-level line beside or below the wrap objects and moving Qt-laid-out frames down to free
 * room. The constructor does all the work: it turns each valid WrapObject into an obstacle in body
 * coordinates, then walks the root frame, sending frames to place_frame and blocks to place_block
 * with a running `y` and a pending bottom margin. place_block takes over a block from the previous
 * flow when no recorded change touched it, and shapes it afresh otherwise. The queries answer from
 * these results only while the document is at the revision the flow was built for, and otherwise
 * fall back to Qt's own layout.
 */
#include "layout/image_flow.h"

#include "layout/page_painting.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>

namespace ombrine {
namespace {

// Tolerance in pixels for comparisons against page edges: a `y` within 0.01 of a page top counts
// as being at that top.
constexpr double EDGE = 0.01;
// Caps the retries of a space search, so a search that keeps being sent further down still ends.
constexpr int MAX_SEARCHES = 100000;
// A narrower line can come out taller and need another search; that can swing
// back and forth, so the narrowing stops after a few rounds.
constexpr int MAX_NARROWING = 4;

// A horizontal run of a line that is still free for text, in body pixels.
struct Interval
{
    double left = 0;
    double right = 0;
    double width() const { return right - left; }
};

// A missing horizontal alignment becomes left; a non-absolute left or right is mirrored for
// right-to-left text and marked absolute, so AlignLeft in a right-to-left block becomes
// AlignRight|AlignAbsolute. Centre and justify pass through unchanged.
Qt::Alignment visual_alignment(Qt::LayoutDirection direction, Qt::Alignment alignment)
{
    if (!(alignment & Qt::AlignHorizontal_Mask))
        alignment |= Qt::AlignLeft;
    if (!(alignment & Qt::AlignAbsolute) && (alignment & (Qt::AlignLeft | Qt::AlignRight))) {
        if (direction == Qt::RightToLeft)
            alignment ^= (Qt::AlignLeft | Qt::AlignRight);
        alignment |= Qt::AlignAbsolute;
    }
    return alignment;
}

// The options Qt's own document layout gives the block. Non-breakable lines
// (keep-together) still wrap here: they are about pages, not line breaks.
QTextOption text_option(const QTextDocument &document, const QTextBlock &block)
{
    QTextOption option = document.defaultTextOption();
    const QTextBlockFormat format = block.blockFormat();
    const Qt::LayoutDirection direction = block.textDirection();
    option.setTextDirection(direction);
    option.setTabs(format.tabPositions());
    Qt::Alignment alignment = option.alignment();
    // The block's own alignment wins only when it sets one; otherwise the document's default
    // stays.
    if (format.hasProperty(QTextFormat::BlockAlignment))
        alignment = format.alignment();
    option.setAlignment(visual_alignment(direction, alignment));
    return option;
}

// Qt's list and block indentation on top of the left margin.
double indentation(const QTextDocument &document, const QTextBlock &block)
{
    const QTextBlockFormat format = block.blockFormat();
    double indent = format.indent();
    if (const QTextList *list = block.textList())
        indent += list->format().indent();
    // Both indents count in indentWidth units: a block indent of 1 in a list indented by 2, with
    // an indentWidth of 40, gives 120 pixels.
    return indent * document.indentWidth();
}

double round_64(double value)
{
    // Rounds to the nearest 1/64 pixel: 13.3 becomes 851/64 = 13.296875.
    return std::round(value * 64) / 64;
}

// Clips each selection to the block's [start, end) and makes it block-relative. For a block at 100
// of length 20, a selection 90–110 gives start 0, length 10; selections that miss the block are
// skipped.
QList<QTextLayout::FormatRange> ranges_for(const QTextBlock &block, const TextFlow::Selections &selections)
{
    QList<QTextLayout::FormatRange> ranges;
    const int start = block.position();
    const int end = start + block.length();
    for (const auto &selection : selections) {
        const int from = std::max(selection.cursor.selectionStart(), start);
        const int to = std::min(selection.cursor.selectionEnd(), end);
        if (to <= from)
            continue;
        QTextLayout::FormatRange range;
        range.start = from - start;
        range.length = to - from;
        range.format = selection.format;
        ranges.append(range);
    }
    return ranges;
}

// True when any selection that actually selects something reaches into the block; cursors without
// a selection never count.
bool overlaps(const QTextBlock &block, const TextFlow::Selections &selections)
{
    const int start = block.position();
    const int end = start + block.length();
    return std::any_of(selections.begin(), selections.end(), [&](const auto &selection) {
        return selection.cursor.hasSelection() && selection.cursor.selectionStart() < end
            && selection.cursor.selectionEnd() > start;
    });
}

} // namespace

TextFlowFactory default_flow_factory()
{
    // Every flow the default factory makes is an ImageFlow.
    return [](const TextFlowInput &input) -> std::unique_ptr<TextFlow> { return std::make_unique<ImageFlow>(input); };
}

// A previous flow is used for reuse only when it is an ImageFlow. The height is kept at least 1
// because every page number below is `y / height_`.
ImageFlow::ImageFlow(const TextFlowInput &input)
    : document_(input.document)
    , revision_(input.document->revision())
    , width_(input.body_width)
    , height_(std::max(1.0, input.body_height))
    , objects_(input.objects)
    , previous_(dynamic_cast<ImageFlow *>(input.previous))
    , changes_(input.changes)
    , changed_pages_(input.changed_pages)
{
    // Sorted so page_changed can binary-search it.
    std::sort(changed_pages_.begin(), changed_pages_.end());
    for (const WrapObject &object : objects_) {
        // Objects with no page, no size or non-finite coordinates cannot be placed and are
        // dropped.
        if (object.page < 0 || object.width <= 0 || object.height <= 0 || !std::isfinite(object.x)
            || !std::isfinite(object.y) || !std::isfinite(object.width) || !std::isfinite(object.height))
            continue;
        // Objects on pages far past the text cannot meet a line; cap the table.
        if (object.page > 100000)
            continue;
        if (size_t(object.page) >= obstacles_.size())
            obstacles_.resize(size_t(object.page) + 1);
        // Page coordinates become body coordinates: x loses the page's left edge, and y gains the
        // pages above and loses the top margin. On page 2 with a height of 700, y 150 and top 72,
        // the top is 1400 + 150 − 72 = 1478.
        const double left = object.x - input.page.left(object.page);
        const double top = object.page * height_ + object.y - input.page.top;
        obstacles_[size_t(object.page)].push_back(
            { object.mode == QLatin1String("topbottom"), left, top, left + object.width, top + object.height });
    }

    QTextFrame *root = document_->rootFrame();
    const QTextFrameFormat root_format = root->frameFormat();
    // The root frame's margin, border and padding inset the text column: a width of 500 with
    // margins of 10 gives 10..490.
    frame_left_ = root_format.leftMargin() + root_format.border() + root_format.padding();
    frame_right_ = width_ - root_format.rightMargin() - root_format.border() - root_format.padding();
    if (previous_)
        blocks_.reserve(previous_->blocks_.size() + 16);

    // `previous_bottom` holds the last block's bottom margin until the next block, which collapses
    // it with its own top margin.
    double y = 0;
    double previous_bottom = 0;
    for (QTextFrame::iterator it = root->begin(); !it.atEnd(); ++it) {
        if (QTextFrame *frame = it.currentFrame())
            place_frame(frame, y, previous_bottom);
        else if (it.currentBlock().isValid())
            place_block(it.currentBlock(), y, previous_bottom);
    }
    // Rounds the page count up, ignoring an overhang below EDGE: with y = 1400.005 and a height of
    // 700, (1400.005 − 0.01) / 700 is just under 2, so 2 pages.
    pages_ = std::max(1, int(std::ceil((y - EDGE) / height_)));
    // Entries were taken over from the previous flow during building, and it may be destroyed
    // afterwards, so the pointer is not kept.
    previous_ = nullptr; // only valid while building
}

ImageFlow::~ImageFlow() = default;

bool ImageFlow::current() const
{
    // The results hold only for the revision they were built at; any later edit makes every query
    // fall back to Qt.
    return document_ && document_->revision() == revision_;
}

// Finds room for a line of `height` at `y` between `left` and `right`, or asks the caller to retry
// lower. With `whole`, only the full span will do.
ImageFlow::Space ImageFlow::space(double y, double height, double left, double right, bool whole) const
{
    const int page = std::max(0, int(std::floor(y / height_)));
    const double local = y - page * height_;
    // A line that would run past the page bottom moves to the next page top, unless it already
    // stands at the top (a line taller than a page is then placed anyway). With a height of 700, y
    // = 680 and a height of 30, the retry is at 700.
    if (local + height > height_ + EDGE && local > EDGE)
        return { true, (page + 1) * height_, 0, 0 };

    std::vector<Interval> intervals { { left, right } };
    bool met = false;
    double lowest_bottom = std::numeric_limits<double>::max();
    if (size_t(page) < obstacles_.size()) {
        const double page_end = (page + 1) * height_;
        for (const Obstacle &object : obstacles_[size_t(page)]) {
            // Each obstacle is widened by GAP on every side before testing it against the line's
            // band.
            const double band_top = object.top - GAP;
            const double band_bottom = object.bottom + GAP;
            if (y + height <= band_top || y >= band_bottom)
                continue;
            if (object.right + GAP <= left || object.left - GAP >= right)
                continue;
            met = true;
            // The earliest bottom among the obstacles met, capped at the page end, is where a
            // retry starts.
            lowest_bottom = std::min(lowest_bottom, std::min(band_bottom, page_end));
            // A top-and-bottom object leaves no text beside it, whatever its width.
            if (object.topbottom) {
                intervals.clear();
                break;
            }
            // Cuts the widened obstacle out of every run: 0..500 against an obstacle at 100..200
            // leaves 0..100−GAP and 200+GAP..500.
            const double cut_left = object.left - GAP;
            const double cut_right = object.right + GAP;
            std::vector<Interval> remaining;
            for (const Interval &interval : intervals) {
                if (std::min(interval.right, cut_left) > interval.left)
                    remaining.push_back({ interval.left, std::min(interval.right, cut_left) });
                if (interval.right > std::max(interval.left, cut_right))
                    remaining.push_back({ std::max(interval.left, cut_right), interval.right });
            }
            intervals = std::move(remaining);
        }
    }

    // A run narrower than 180 pixels or 30% of the column is refused: on a column 500 wide the
    // limit is 150.
    const double minimum = std::min(180.0, 0.3 * (right - left));
    if (!intervals.empty()) {
        const Interval *widest = &intervals.front();
        for (const Interval &interval : intervals) {
            if (interval.width() > widest->width())
                widest = &interval;
        }
        // For `whole`, the widest run must still cover the full span, which means no obstacle
        // actually cut it.
        const bool spans = widest->left <= left + EDGE && widest->right >= right - EDGE;
        if (widest->width() >= minimum && (!whole || spans))
            return { false, y, widest->left, widest->right };
    }
    if (!met)
        return { false, y, left, right };
    // The retry is at least EDGE lower, so repeated searches always advance.
    return { true, std::max(y + EDGE, lowest_bottom), 0, 0 };
}

ImageFlow::Space ImageFlow::find_space(double y, double height, double left, double right, bool whole) const
{
    for (int attempt = 0; attempt < MAX_SEARCHES; ++attempt) {
        const Space answer = space(y, height, left, right, whole);
        if (!answer.retry)
            return answer;
        // A retry that does not move down jumps to the next page top instead. When the searches
        // run out, the line takes the full width at the last `y`.
        y = answer.y > y ? answer.y : (std::floor(y / height_) + 1) * height_;
    }
    return { false, y, left, right };
}

bool ImageFlow::page_changed(double top, double bottom) const
{
    // Page numbers cover [top, bottom): with a height of 700, top 650 and bottom 720 span pages 0
    // and 1, while a block ending exactly at 700 touches only page 0.
    if (changed_pages_.empty())
        return false;
    const int first = int(std::floor(top / height_));
    const int last = int(std::floor(std::max(top, bottom - EDGE) / height_));
    const auto it = std::lower_bound(changed_pages_.begin(), changed_pages_.end(), first);
    return it != changed_pages_.end() && *it <= last;
}

void ImageFlow::place_frame(QTextFrame *frame, double &y, double &previous_bottom)
{
    // Frames (tables and the like) keep Qt's layout and are only moved vertically by a shift.
    const QRectF qt_rect = document_->documentLayout()->frameBoundingRect(frame);
    y += previous_bottom;
    double placed = y;
    // Looks for a full-width free spot of the frame's height; a frame taller than a page is not
    // searched for and stays where Qt put it.
    if (qt_rect.height() <= height_) {
        for (int attempt = 0; attempt < MAX_SEARCHES; ++attempt) {
            const Space answer = space(placed, qt_rect.height(), qt_rect.left(), qt_rect.right(), true);
            if (!answer.retry)
                break;
            placed = answer.y > placed ? answer.y : (std::floor(placed / height_) + 1) * height_;
        }
    }
    double shift = placed - qt_rect.top();
    // A frame that Qt already split across a page edge moves by whole pages, keeping its place
    // within each page, so a shift of 130 on pages 700 high becomes 700.
    const bool crosses = std::floor(qt_rect.top() / height_) != std::floor((qt_rect.bottom() - EDGE) / height_);
    if (crosses)
        shift = std::ceil(shift / height_ - 1e-9) * height_;
    frames_.push_back({ frame, qt_rect, shift, frame->firstPosition(), frame->lastPosition() });
    // Text resumes under the table as drawn, also when the shift was rounded.
    y = std::max(y, qt_rect.bottom() + shift);
    // Nothing after a frame collapses against a margin from before it.
    previous_bottom = 0;
}

void ImageFlow::place_block(const QTextBlock &block, double &y, double &previous_bottom)
{
    const int position = block.position();
    // Spacing comes from the previous entry when there is one, since an untouched block kept its
    // format.
    Block *old = previous_ ? previous_entry(position, block.length()) : nullptr;
    Spacing spacing;
    if (old) {
        spacing = old->spacing;
    } else {
        const QTextBlockFormat format = block.blockFormat();
        spacing = { format.topMargin(), format.bottomMargin(), format.textIndent(),
            bool(format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore),
            bool(format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter) };
    }
    const auto at_page_top = [&] {
        // Also counts a `y` just short of the next page's top as being at the top.
        const double local = y - std::floor(y / height_) * height_;
        return local < EDGE || height_ - local < EDGE;
    };
    if (spacing.break_before && !at_page_top())
        y = (std::floor(y / height_) + 1) * height_;
    // Margins collapse to the larger one: a previous bottom of 12 and a top of 8 give 12. At a
    // page top both are dropped.
    if (!at_page_top())
        y += std::max(previous_bottom, spacing.top);
    if (!old || !reuse(*old, position, y))
        shape(block, spacing, y);
    previous_bottom = spacing.bottom;
    if (spacing.break_after)
        y = std::ceil(y / height_ - 1e-9) * height_;
}

// Traces this block's range back through the changes, newest first, to its range in the previous
// flow, and returns that flow's entry only when it matches exactly.
ImageFlow::Block *ImageFlow::previous_entry(int position, int length) const
{
    int start = position;
    int end = start + length;
    for (auto change = changes_.rbegin(); change != changes_.rend(); ++change) {
        // A change that neither removed nor added anything stops all reuse of this block.
        if (change->removed == 0 && change->added == 0)
            return nullptr;
        if (change->position >= end)
            continue;
        // A change wholly before the block shifts it back: a block at 50 of length 10 after a
        // change at 20 that removed 3 and added 5 was at 48..58 before it.
        if (change->position + change->added <= start) {
            start += change->removed - change->added;
            end += change->removed - change->added;
            continue;
        }
        // Any other change touched the block, so it must be shaped anew.
        return nullptr;
    }
    auto &blocks = previous_->blocks_;
    const auto it = std::lower_bound(
        blocks.begin(), blocks.end(), start, [](const Block &entry, int at) { return entry.position < at; });
    if (it == blocks.end() || it->position != start || it->length != end - start || !it->layout)
        return nullptr;
    return &*it;
}

// An untouched block kept its format, so its edges are those it had: anything
// that moves them for the whole body changes the layout's key and no flow is
// reused then.
bool ImageFlow::reuse(Block &old, int position, double &y)
{
    const double height = old.rect.height();
    // Same top and no page with changed objects: the whole entry is taken over as it is.
    if (std::abs(old.rect.top() - y) <= 0.001 && !page_changed(y, y + height)) {
        Block taken = std::move(old);
        taken.position = position;
        record(std::move(taken));
        y += height;
        return true;
    }

    // The block moved or its page's objects changed: its lines keep their
    // shape as long as each still gets the same width.
    const double left = old.rect.left();
    const double right = old.rect.right();
    std::vector<LineMetrics> placed;
    placed.reserve(old.lines.size());
    double line_y = y;
    for (size_t i = 0; i < old.lines.size(); ++i) {
        const LineMetrics &line = old.lines[i];
        const double indent = i == 0 ? old.spacing.indent : 0;
        // Re-searches room for each old line at its new height; a hanging (negative) first indent
        // starts the search further left.
        const Space answer = find_space(line_y, line.height, left + std::min(0.0, indent), right, false);
        const double width = std::max(1.0, answer.right - answer.left - std::max(0.0, indent));
        // A line offered a different width would break differently, so reuse gives up before
        // changing `old` and the block is shaped afresh.
        if (std::abs(width - line.width) > 0.02)
            return false;
        LineMetrics moved = line;
        moved.x = answer.left - left + std::max(0.0, indent);
        moved.y = answer.y - y;
        placed.push_back(moved);
        line_y = answer.y + line.advance;
    }
    for (size_t i = 0; i < placed.size(); ++i) {
        // Only lines whose place really changed are moved in the shared QTextLayout.
        if (std::abs(placed[i].x - old.lines[i].x) > 0.001 || std::abs(placed[i].y - old.lines[i].y) > 0.001)
            old.layout->lineAt(int(i)).setPosition(QPointF(placed[i].x, placed[i].y));
    }
    Block taken = std::move(old);
    taken.position = position;
    taken.lines = std::move(placed);
    taken.rect = QRectF(left, y, right - left, line_y - y);
    record(std::move(taken));
    y = line_y;
    return true;
}

void ImageFlow::shape(const QTextBlock &block, const Spacing &spacing, double &y)
{
    // Counts the blocks that needed a new layout.
    ++reshaped_;
    const QTextBlockFormat format = block.blockFormat();
    const double left = frame_left_ + format.leftMargin() + indentation(*document_, block);
    // The right edge stays at least one pixel past the left, so a line width is never zero or
    // negative.
    const double right = std::max(left + 1, frame_right_ - format.rightMargin());
    auto layout = std::make_shared<QTextLayout>(block);
    layout->setTextOption(text_option(*document_, block));
    layout->setCacheEnabled(true);
    const double top = y;
    std::vector<LineMetrics> lines;
    layout->beginLayout();
    for (int index = 0;; ++index) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        const double indent = index == 0 ? spacing.indent : 0;
        const double search_left = left + std::min(0.0, indent);
        // The line is first set at the full width only to learn its height for the space search.
        line.setLineWidth(std::max(1.0, right - left - indent));
        double height = line.height();
        Space answer = find_space(y, height, search_left, right, false);
        double width = std::max(1.0, answer.right - answer.left - std::max(0.0, indent));
        line.setLineWidth(width);
        // Each round only ever narrows the line, and at most MAX_NARROWING rounds run.
        for (int round = 0; round < MAX_NARROWING && line.height() > height + EDGE; ++round) {
            height = line.height();
            answer = find_space(answer.y, height, search_left, right, false);
            const double narrower = std::max(1.0, answer.right - answer.left - std::max(0.0, indent));
            if (narrower < width) {
                width = narrower;
                line.setLineWidth(width);
            }
        }
        // A picture or word wider than the room beside an object cannot break:
        // it goes down to where the whole width is free, never squeezed.
        const double full = std::max(1.0, right - left - indent);
        if (line.naturalTextWidth() > width + EDGE && width < full - EDGE) {
            line.setLineWidth(full);
            answer = find_space(answer.y, line.height(), search_left, right, true);
            width = std::max(1.0, answer.right - answer.left - std::max(0.0, indent));
            line.setLineWidth(width);
        }
        // A line whose room lies further down keeps that `y`, so the block's rect also spans the
        // gap and any page change.
        height = line.height();
        const double x = answer.left - left + std::max(0.0, indent);
        line.setPosition(QPointF(x, answer.y - top));
        // The advance honours the block's line height and is never below the line's own height.
        const double advance = round_64(std::max(height, format.lineHeight(height, 1.0)));
        lines.push_back({ height, advance, width, x, answer.y - top });
        y = answer.y + advance;
    }
    layout->endLayout();
    Block entry;
    entry.position = block.position();
    entry.length = block.length();
    entry.layout = std::move(layout);
    entry.rect = QRectF(left, top, right - left, y - top);
    entry.spacing = spacing;
    entry.lines = std::move(lines);
    record(std::move(entry));
}

void ImageFlow::record(Block block)
{
    // A block that produced no lines is not recorded, so lookups answer for it from Qt's layout.
    if (block.lines.empty())
        return;
    blocks_.push_back(std::move(block));
}

// Returns the last block whose first line starts at or above `y`, and its last line starting at or
// above `y`; a point above every block gets the first line.
std::pair<size_t, int> ImageFlow::line_at(double y) const
{
    const auto first_top = [](const Block &block) { return block.rect.top() + block.lines.front().y; };
    auto it = std::upper_bound(
        blocks_.begin(), blocks_.end(), y, [&](double at, const Block &block) { return at < first_top(block); });
    if (it == blocks_.begin())
        return { 0, 0 };
    const Block &block = *std::prev(it);
    int line = 0;
    while (line + 1 < int(block.lines.size()) && block.rect.top() + block.lines[size_t(line + 1)].y <= y)
        ++line;
    return { size_t(std::prev(it) - blocks_.begin()), line };
}

const ImageFlow::Block *ImageFlow::block_at(int position) const
{
    // Binary search, valid because blocks_ is recorded in document order.
    const auto it = std::lower_bound(
        blocks_.begin(), blocks_.end(), position, [](const Block &block, int at) { return block.position < at; });
    return it != blocks_.end() && it->position == position ? &*it : nullptr;
}

const ImageFlow::Frame *ImageFlow::frame_of(int position) const
{
    for (const Frame &frame : frames_) {
        // Both ends are inclusive, so the frame's last position still belongs to it.
        if (position >= frame.first && position <= frame.last)
            return &frame;
    }
    return nullptr;
}

QRectF ImageFlow::block_bounding_rect(const QTextBlock &block) const
{
    if (!current() || !block.isValid())
        return {};
    if (const Block *entry = block_at(block.position()))
        return entry->rect;
    // Blocks inside a frame, such as table cells, use Qt's rect moved by the frame's shift. While
    // stale, the result is an empty rect.
    const QRectF rect = document_->documentLayout()->blockBoundingRect(block);
    if (const Frame *frame = frame_of(block.position()))
        return rect.translated(0, frame->shift);
    return rect;
}

QRectF ImageFlow::frame_bounding_rect(QTextFrame *frame) const
{
    if (!frame)
        return {};
    const QRectF rect = document_->documentLayout()->frameBoundingRect(frame);
    // While stale, Qt's unshifted rect is returned.
    if (!current())
        return rect;
    if (const Frame *placed = frame_of(frame->firstPosition()))
        return rect.translated(0, placed->shift);
    return rect;
}

QTextLayout *ImageFlow::text_layout(const QTextBlock &block) const
{
    if (current()) {
        if (const Block *entry = block_at(block.position()))
            return entry->layout.get();
    }
    // Falls back to the block's Qt layout when stale or when the block has no flowed entry.
    return block.layout();
}

int ImageFlow::hit_test(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    // A stale flow reports no hit for an exact test and position 0 otherwise.
    if (!current())
        return accuracy == Qt::ExactHit ? -1 : 0;
    for (const Frame &frame : frames_) {
        if (frame.qt_rect.translated(0, frame.shift).contains(point))
            return document_->documentLayout()->hitTest(point - QPointF(0, frame.shift), accuracy);
    }
    if (blocks_.empty())
        return 0;
    const auto [index, line_number] = line_at(point.y());
    const Block &block = blocks_[index];
    const QTextLine line = block.layout->lineAt(line_number);
    const QPointF local = point - block.rect.topLeft();
    // An exact test fails unless the point lies within the line's own rectangle, measured from the
    // block's top-left.
    if (accuracy == Qt::ExactHit && !QRectF(line.x(), line.y(), line.width(), line.height()).contains(local))
        return -1;
    return block.position + line.xToCursor(local.x());
}

bool ImageFlow::move_cursor(
    QTextCursor &cursor, QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode, int count) const
{
    // Only vertical and line-end moves follow this flow's lines. A false result, also given when
    // stale, in a table or in an unflowed block, leaves the move to the caller.
    if (operation != QTextCursor::Up && operation != QTextCursor::Down && operation != QTextCursor::StartOfLine
        && operation != QTextCursor::EndOfLine)
        return false;
    if (!current() || cursor.currentTable())
        return false;
    const QTextBlock block = cursor.block();
    const Block *entry = block_at(block.position());
    if (!entry || entry->lines.empty())
        return false;
    const int offset = cursor.position() - block.position();
    QTextLine line = entry->layout->lineForTextPosition(offset);
    if (!line.isValid())
        line = entry->layout->lineAt(entry->layout->lineCount() - 1);
    const int index = line.lineNumber();

    if (operation == QTextCursor::StartOfLine) {
        cursor.setPosition(block.position() + line.textStart(), mode);
        return true;
    }
    if (operation == QTextCursor::EndOfLine) {
        int end = line.textStart() + line.textLength();
        // On a line that is not the last, the end stops before its final character: a line
        // starting at 10 with a length of 15 ends at 24. Capping at length − 1 keeps the cursor
        // before the block's separator.
        if (index != entry->layout->lineCount() - 1)
            end = std::max(line.textStart(), end - 1);
        end = std::min(end, block.length() - 1);
        cursor.setPosition(block.position() + end, mode);
        return true;
    }
    // Reuses the x kept by earlier vertical moves, so a run of Up/Down keeps its column; otherwise
    // the cursor's current x in body coordinates.
    const double goal
        = cursor.verticalMovementX() >= 0 ? cursor.verticalMovementX() : entry->rect.left() + line.cursorToX(offset);
    // Walk the lines across blocks, stopping at the first and the last.
    size_t block_index = size_t(entry - blocks_.data());
    int line_index = index;
    // Steps one line at a time across blocks for `count` steps (at least one), stopping at the
    // first and last lines.
    for (int moved = 0; moved < std::max(1, count); ++moved) {
        if (operation == QTextCursor::Up) {
            if (line_index > 0)
                --line_index;
            else if (block_index > 0)
                line_index = int(blocks_[--block_index].lines.size()) - 1;
        } else {
            if (line_index + 1 < int(blocks_[block_index].lines.size()))
                ++line_index;
            else if (block_index + 1 < blocks_.size())
                line_index = 0, ++block_index;
        }
    }
    const Block &destination = blocks_[block_index];
    const QTextLine target_line = destination.layout->lineAt(line_index);
    const int position = destination.position + target_line.xToCursor(goal - destination.rect.left());
    cursor.setPosition(position, mode);
    // Stores the goal so the next vertical move keeps it.
    cursor.setVerticalMovementX(int(std::lround(goal)));
    return true;
}

void ImageFlow::draw_page(QPainter *painter, int page, const Selections &selections, const QColor &text_colour) const
{
    if (!current())
        return;
    const double top = page * height_;
    const double bottom = top + height_;
    painter->save();
    // Shifts so the page's top lands at y = 0 on the painter.
    painter->translate(0, -top);

    for (const Frame &frame : frames_) {
        const QRectF shifted = frame.qt_rect.translated(0, frame.shift);
        if (shifted.bottom() <= top || shifted.top() >= bottom)
            continue;
        // The clip is widened by a pixel on each side so borders on the frame's edge survive, and
        // it is cut to this page.
        const QRectF visible = shifted.adjusted(-1, 0, 1, 0).intersected(QRectF(-1, top, width_ + 2, height_));
        painter->save();
        painter->setClipRect(visible, Qt::IntersectClip);
        painter->translate(0, frame.shift);
        QAbstractTextDocumentLayout::PaintContext context;
        // Qt draws the whole document layout, so the context's clip, moved back to Qt's
        // coordinates, keeps that paint to the frame's part on this page.
        context.clip = visible.translated(0, -frame.shift);
        context.palette.setColor(QPalette::Text, text_colour);
        context.selections = selections;
        document_->documentLayout()->draw(painter, context);
        painter->restore();
    }

    painter->setPen(text_colour);
    // Starts at the first block reaching below the page top and stops at the first one starting at
    // or below its bottom.
    auto it = std::lower_bound(
        blocks_.begin(), blocks_.end(), top, [](const Block &block, double y) { return block.rect.bottom() <= y; });
    for (; it != blocks_.end() && it->rect.top() < bottom; ++it) {
        const Block &entry = *it;
        const QTextBlock block = document_->findBlock(entry.position);
        if (overlaps(block, selections)) {
            entry.layout->draw(painter, entry.rect.topLeft(), ranges_for(block, selections));
        } else {
            // Without selections, only the lines whose top lies on this page are drawn, so a block
            // split across pages shows each line once.
            for (size_t i = 0; i < entry.lines.size(); ++i) {
                const double line_top = entry.rect.top() + entry.lines[i].y;
                if (line_top >= top && line_top < bottom)
                    entry.layout->lineAt(int(i)).draw(painter, entry.rect.topLeft());
            }
        }
        // A list label goes with its block's first line, and only on the page where that line
        // starts.
        if (block.textList() && !entry.lines.empty()) {
            const double line_top = entry.rect.top() + entry.lines.front().y;
            if (line_top >= top && line_top < bottom)
                draw_list_label(painter, block,
                    QRectF(entry.rect.left() + entry.lines.front().x, line_top, 0, entry.lines.front().height),
                    document_->defaultFont());
        }
    }
    painter->restore();
}

} // namespace ombrine
