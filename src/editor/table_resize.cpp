/*
 * Lets the user resize a table by dragging one of its column dividers or its right edge. Pointer
 * positions are turned into page-body coordinates and checked against the drawn table frames.
 * press records the target table, its column weights and the current undo depth. Each move
 * recomputes the widths from those press-time values, writes them through a private cursor and
 * joins them into one edit block. release folds any extra undo steps into one, then repaginates.
 * shape_at uses the same hit test to show a horizontal resize cursor.
 */
#include "editor/table_resize.h"

#include "editor/paged_editor.h"
#include "layout/book_layout.h"
#include "model/tables.h"

#include <QMouseEvent>
#include <QScroller>
#include <QTextDocument>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ombrine {

TableResize::TableResize(PagedEditor &editor)
    : editor_(editor)
{
}

// Returns empty when no page lies under the point or there is no page layout. Otherwise it
// subtracts the page origin, divides by the zoom and lets the layout map the page point into the
// body. Passing the press page keeps a drag measured against that page even after the pointer
// leaves it.
std::optional<QPointF> TableResize::body_point(QPointF point, std::optional<int> page) const
{
    if (!page)
        page = editor_.page_at(point);
    if (!page || !editor_.page_layout)
        return std::nullopt;
    return editor_.page_layout->page_to_body(*page, (point - editor_.page_origin(*page)) / editor_.zoom);
}

std::optional<TableResize::Target> TableResize::target_at(QPointF point)
{
    if (editor_.read_only || !editor_.page_layout)
        return std::nullopt;
    const std::optional<QPointF> body = body_point(point);
    if (!body)
        return std::nullopt;
    // The tolerance is 10 screen pixels expressed in body units, but never below 4: at zoom 1 it
    // is 10, and at zoom 4 it would be 2.5, so it becomes 4.
    const double tolerance = std::max(4.0, 10.0 / editor_.zoom);
    BodyGeometry geometry = editor_.page_layout->geometry();
    const auto near = [&](QTextTable *candidate) {
        const QRectF frame = candidate ? geometry.frame_bounding_rect(candidate) : QRectF();
        return frame.width() > 0 && frame.adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(*body);
    };
    // Beside a table's right edge the hit lands outside it; the table drawn
    // there is still the one meant.
    QTextCursor under(editor_.document);
    under.setPosition(editor_.hit(point));
    QTextTable *table = under.currentTable();
    // If the table under the hit is not near the point, the text cursor's table is tried next.
    // After that, every table is scanned and the first whose padded frame contains the point is
    // taken.
    if (!near(table))
        table = editor_.cursor.currentTable();
    if (!near(table)) {
        const std::vector<QTextTable *> all = tables(editor_.document);
        const auto found = std::find_if(all.begin(), all.end(), near);
        table = found == all.end() ? nullptr : *found;
    }
    if (!table)
        return std::nullopt;
    const QRectF frame = geometry.frame_bounding_rect(table);
    // The index starts at -1, so that if no boundary lies within the tolerance the result is
    // empty.
    Target target { table, false, -1, frame, column_weights(table) };
    const double total = std::accumulate(target.weights.begin(), target.weights.end(), 0.0);
    double sum = 0;
    double nearest = tolerance;
    // Each running sum gives the right side of column i as a share of the frame. For weights 1, 1,
    // 2 in a 400-wide frame at left 0, the boundaries are 100, 200 and 400. The closest boundary
    // wins, and a tie goes to the later one because the test is <=.
    for (std::size_t i = 0; i < target.weights.size(); ++i) {
        sum += target.weights[i];
        const double distance = std::abs(body->x() - (frame.left() + frame.width() * sum / total));
        if (distance <= nearest) {
            nearest = distance;
            target.index = int(i);
        }
    }
    if (target.index < 0)
        return std::nullopt;
    // The last boundary is the table's right edge rather than a divider between two columns.
    target.edge = target.index == int(target.weights.size()) - 1;
    return target;
}

bool TableResize::press(QMouseEvent *event)
{
    std::optional<Target> target = target_at(event->position());
    if (!target)
        return false;
    // Stops any kinetic scroll, so the drag does not also move the view.
    QScroller::scroller(editor_.viewport())->stop();
    page_ = *editor_.page_at(event->position());
    // Later moves measure on this same page, so the delta stays continuous while the pointer
    // crosses pages.
    start_x_ = body_point(event->position(), page_)->x();
    drag_ = std::move(target);
    cursor_ = editor_.cursor;
    written_ = false;
    // release compares against this count to tell which undo steps the drag made.
    steps_at_press_ = editor_.document->availableUndoSteps();
    return true;
}

void TableResize::move(QMouseEvent *event)
{
    if (!drag_)
        return;
    // Each move works from the press position and the press-time weights, so deltas never
    // accumulate rounding from earlier moves.
    const double delta = body_point(event->position(), page_)->x() - start_x_;
    const double frame_width = drag_->frame.width();
    QTextTable *table = drag_->table;
    // The first write opens an edit block and every later one joins it, so a single undo restores
    // the table as it was at press.
    const auto write = [&](const std::function<void()> &change) {
        if (written_)
            cursor_.joinPreviousEditBlock();
        else
            cursor_.beginEditBlock();
        change();
        cursor_.endEditBlock();
        written_ = true;
        editor_.viewport()->update();
    };
    if (drag_->edge) {
        const double body_width = editor_.page_layout->body_width();
        if (body_width <= 0)
            return;
        // For example, a frame 300 wide, a delta of 60 and a body 600 wide give 60 percent. The
        // result is clamped to between 10 and 100.
        const double percent = std::clamp((frame_width + delta) / body_width * 100, MIN_TABLE_PERCENT, 100.0);
        write([&] {
            QTextTableFormat format = table->format();
            format.setWidth(QTextLength(QTextLength::PercentageLength, percent));
            table->setFormat(format);
        });
        return;
    }
    // In percentages, so that the minimum means the same 24 px whatever the raw weights.
    std::vector<double> percents = drag_->weights;
    const double total = std::accumulate(percents.begin(), percents.end(), 0.0);
    for (double &each : percents)
        each = each / total * 100;
    const std::size_t i = std::size_t(drag_->index);
    // With a 480-wide frame, the 24-pixel minimum is 5 percent; the floor of 0.5 applies only to
    // frames wider than 4800.
    const double minimum = std::max(0.5, 100 * MIN_COLUMN_PIXELS / frame_width);
    const double pair = percents[i] + percents[i + 1];
    // Only the two columns beside the divider change, and their sum stays fixed. For example, 30
    // and 20 percent in a 480-wide frame with a delta of 48 gives left 40 and right 10, and left
    // could go no higher than 45.
    double left = std::clamp(percents[i] + delta * 100 / frame_width, minimum, std::max(minimum, pair - minimum));
    double right = pair - left;
    if (right < minimum) {
        right = minimum;
        left = pair - right;
    }
    if (left <= 0 || right <= 0)
        return;
    percents[i] = left;
    percents[i + 1] = right;
    write([&] { set_widths(table, percents); });
}

void TableResize::release(QMouseEvent *)
{
    const bool changed = drag_ && written_;
    // Relayouts between updates can keep them from joining; the pointer was
    // held, so every step since the press is the drag's: fold them into one.
    QTextDocument *document = editor_.document;
    if (changed && document->availableUndoSteps() - steps_at_press_ > 1) {
        QTextTable *table = drag_->table;
        const QTextTableFormat final_format = table->format();
        // The format and start position are read before undoing, because undoing may replace the
        // table object that drag_ points to.
        const int table_start = table->firstPosition();
        while (document->availableUndoSteps() > steps_at_press_)
            document->undo();
        QTextCursor at(document);
        at.setPosition(table_start);
        // The table is found again by position after the undo. If none is there, nothing is
        // reapplied.
        if (QTextTable *restored = at.currentTable()) {
            at.beginEditBlock();
            restored->setFormat(final_format);
            at.endEditBlock();
        }
    }
    drag_.reset();
    written_ = false;
    // Repaginating and updating the cursor happen only when the drag actually wrote something.
    if (changed) {
        editor_.repaginate();
        editor_.cursor_updated();
    }
}

std::optional<Qt::CursorShape> TableResize::shape_at(QPointF point)
{
    if (target_at(point))
        return Qt::SizeHorCursor;
    return std::nullopt;
}

} // namespace ombrine
