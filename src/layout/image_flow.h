#pragma once

#include "layout/text_flow.h"

#include <memory>
#include <vector>

class QTextDocument;
class QTextFrame;
class QTextLayout;

namespace ombrine {

// Lays the body out a second time, line by line, into its own text layouts,
// each line in the widest free interval beside the wrap objects of its page.
// Qt still shapes the text and the manuscript's formats are never touched:
// the flow only decides where each line goes and how wide it is. Tables keep
// Qt's layout and are moved whole. GUI thread only; the document must not
// change while it is built, and a flow of an older revision answers nothing.
class ImageFlow : public TextFlow
{
public:
    static constexpr double GAP = 12.0; // kept clear around every wrap object

    explicit ImageFlow(const TextFlowInput &input);
    ~ImageFlow() override;

    int page_count() const override { return pages_; }
    QRectF block_bounding_rect(const QTextBlock &block) const override;
    QRectF frame_bounding_rect(QTextFrame *frame) const override;
    int hit_test(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
    QTextLayout *text_layout(const QTextBlock &block) const override;
    bool move_cursor(QTextCursor &cursor, QTextCursor::MoveOperation operation, QTextCursor::MoveMode mode,
        int count) const override;
    void draw_page(QPainter *painter, int page, const Selections &selections, const QColor &text_colour) const override;

    const std::vector<WrapObject> &objects() const { return objects_; }
    // Blocks shaped anew by the construction; the others came from the previous flow.
    int reshaped_blocks() const { return reshaped_; }

private:
    struct LineMetrics
    {
        double height = 0;
        double advance = 0;
        double width = 0;
        double x = 0; // relative to the block's left
        double y = 0; // relative to the block's top
    };

    // What places a block between its neighbours; it cannot change while the
    // block's text and format stay untouched.
    struct Spacing
    {
        double top = 0;
        double bottom = 0;
        double indent = 0; // first line
        bool break_before = false;
        bool break_after = false;
    };

    struct Block
    {
        int position = 0;
        int length = 0;
        std::shared_ptr<QTextLayout> layout; // taken over from the flow it was reused from
        QRectF rect;
        Spacing spacing;
        std::vector<LineMetrics> lines; // never empty
    };

    struct Frame
    {
        QTextFrame *frame = nullptr;
        QRectF qt_rect;
        double shift = 0;
        int first = 0; // document positions the frame covers
        int last = 0;
    };

    // A wrap object in body coordinates.
    struct Obstacle
    {
        bool topbottom = false;
        double left = 0;
        double top = 0;
        double right = 0;
        double bottom = 0;
    };

    // The answer of one free-space search: an interval at y, or a retry at y.
    struct Space
    {
        bool retry = false;
        double y = 0;
        double left = 0;
        double right = 0;
    };

    Space space(double y, double height, double left, double right, bool whole) const;
    // Searches down from y until an interval is found.
    Space find_space(double y, double height, double left, double right, bool whole) const;
    void place_frame(QTextFrame *frame, double &y, double &previous_bottom);
    void place_block(const QTextBlock &block, double &y, double &previous_bottom);
    // The previous flow's entry for an untouched block, or null.
    Block *previous_entry(int position, int length) const;
    bool reuse(Block &old, int position, double &y);
    void shape(const QTextBlock &block, const Spacing &spacing, double &y);
    void record(Block block);
    // The block holding the last line whose top is not below y (the first
    // line when none is), and that line.
    std::pair<size_t, int> line_at(double y) const;
    bool page_changed(double top, double bottom) const;
    bool current() const;
    const Block *block_at(int position) const;
    const Frame *frame_of(int position) const;

    QTextDocument *document_ = nullptr;
    int revision_ = -1;
    double width_ = 0;
    double height_ = 0;
    double frame_left_ = 0;
    double frame_right_ = 0;
    std::vector<WrapObject> objects_;
    std::vector<std::vector<Obstacle>> obstacles_; // by page
    ImageFlow *previous_ = nullptr; // while building only
    std::vector<ContentChange> changes_;
    std::vector<int> changed_pages_;
    std::vector<Block> blocks_; // flowed blocks in document order, so by top too
    std::vector<Frame> frames_;
    int pages_ = 1;
    int reshaped_ = 0;
};

} // namespace ombrine
