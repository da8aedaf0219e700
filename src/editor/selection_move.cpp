/*
 * Moves the selected text to another spot picked by pointer or keys. start() records the source
 * range, copies the selection into a detached preview document, and saves the note cursors lying
 * inside it as offsets from the source start. From then on, pointer moves, scroll-bar changes and
 * autoscroll all go through update_target(), which hit-tests the pointer again and accepts only
 * targets outside the source. finish() removes the source and reinserts it at the target in one
 * edit block, then rebuilds the note cursors from the saved offsets. cancel() resets all move
 * state, and finish() calls it whenever it ends the move.
 */
#include "editor/selection_move.h"

#include "editor/clipboard.h"
#include "editor/paged_editor.h"
#include "layout/book_layout.h"
#include "model/tables.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QScroller>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>

#include <algorithm>

namespace ombrine {
namespace {

const QColor DROP_MARKER { "#247a68" };

// Pastes the fragment into a throwaway document so that tables() can inspect it; returns true when
// the fragment contains at least one table.
bool holds_table(const QTextDocumentFragment &fragment)
{
    QTextDocument scratch;
    QTextCursor(&scratch).insertFragment(fragment);
    return !tables(&scratch).empty();
}

} // namespace

SelectionMove::SelectionMove(PagedEditor &editor)
    : editor_(editor)
{
    timer_.setInterval(AUTOSCROLL_MS);
    // While the pointer is in an edge band, this timer calls autoscroll() every AUTOSCROLL_MS (40
    // ms).
    QObject::connect(&timer_, &QTimer::timeout, &editor, [this] { autoscroll(); });
    // Wheel and autoscroll both move the page under a still pointer.
    QObject::connect(editor.verticalScrollBar(), &QScrollBar::valueChanged, &editor, [this] {
        if (active_)
            update_target();
    });
    // The text menu starts a move at the point that was clicked.
    editor.menu_hooks.move_selection = [this](QPoint click) { start(QPointF(click)); };
}

SelectionMove::~SelectionMove() = default;

bool SelectionMove::start(std::optional<QPointF> point)
{
    QTextCursor &cursor = editor_.cursor;
    // Refuses a second move, an empty selection, a read-only editor or an editor without a page
    // layout; returning false tells the caller nothing started.
    if (active_ || !cursor.hasSelection() || editor_.read_only || !editor_.page_layout)
        return false;
    QScroller::scroller(editor_.viewport())->stop();
    editor_.end_typing_group();
    source_start_ = cursor.selectionStart();
    source_end_ = cursor.selectionEnd();

    preview_ = std::make_unique<QTextDocument>();
    preview_->setUndoRedoEnabled(false);
    preview_->setDefaultFont(editor_.document->defaultFont());
    preview_->setDocumentMargin(0);
    const double body = editor_.page_layout->body_width();
    // The preview wraps at the page body width so its lines break as they do on the page. Without
    // a positive body width it uses 0.82 of the unzoomed viewport width, with a minimum of 240;
    // for example, 1000 px at zoom 2 gives 500 × 0.82 = 410.
    preview_->setTextWidth(body > 0 ? body : std::max(240.0, editor_.viewport()->width() / editor_.zoom * 0.82));
    QTextCursor(preview_.get()).insertFragment(cursor.selection());

    notes_.clear();
    if (NoteCursors *notes = hooks.note_cursors ? hooks.note_cursors() : nullptr) {
        for (const auto &[id, note] : *notes) {
            // Only notes lying wholly inside the source are carried; null cursors are skipped. For
            // a source of 100..150, a note at 110..120 is stored as {10, 20, true}.
            if (note.isNull() || note.selectionStart() < source_start_ || note.selectionEnd() > source_end_)
                continue;
            notes_[id]
                = { note.selectionStart() - source_start_, note.selectionEnd() - source_start_, note.hasSelection() };
        }
    }
    active_ = true;
    target_.reset();
    valid_ = false;
    pointer_ = point.value_or(QRectF(editor_.viewport()->rect()).center());
    QTextCursor source(editor_.document);
    source.setPosition(source_start_);
    // `grab_` is the pointer's offset from the first source character's screen rect; paint()
    // subtracts it so the preview stays at the same place relative to the pointer.
    grab_ = pointer_ - editor_.screen_rect(source).topLeft();
    editor_.viewport()->setCursor(Qt::SizeAllCursor);
    editor_.setFocus(Qt::OtherFocusReason);
    update_target();
    return true;
}

// Uses a band of EDGE_BAND (46) px at each end; in a 600 px tall viewport, y = 570 is past 554 and
// returns 1.
int SelectionMove::band() const
{
    if (pointer_.y() < EDGE_BAND)
        return -1;
    if (pointer_.y() > editor_.viewport()->height() - EDGE_BAND)
        return 1;
    return 0;
}

void SelectionMove::update_target()
{
    if (!active_)
        return;
    target_ = editor_.hit(pointer_);
    // Only targets strictly outside the source are valid. With a source of 100..150, targets 100
    // and 150 are rejected, while 99 and 151 are accepted.
    valid_ = *target_ < source_start_ || *target_ > source_end_;
    if (band() == 0)
        timer_.stop();
    else if (!timer_.isActive())
        timer_.start();
    editor_.viewport()->update();
}

void SelectionMove::autoscroll()
{
    const int direction = band();
    if (!active_ || direction == 0) {
        timer_.stop();
        return;
    }
    QScrollBar *bar = editor_.verticalScrollBar();
    const int before = bar->value();
    // Scrolls by two single steps, with a minimum of 18 px; once the value stops changing, the bar
    // is at its end and scrolling stops.
    bar->setValue(before + direction * std::max(18, 2 * bar->singleStep()));
    if (bar->value() == before)
        timer_.stop();
    update_target();
}

bool SelectionMove::finish()
{
    // On an invalid target the move stays active, so the user can point somewhere else.
    if (!active_ || !valid_ || !target_) {
        QApplication::beep();
        return false;
    }
    if (source_start_ == source_end_) {
        cancel();
        return false;
    }
    QTextDocument *document = editor_.document;
    QTextCursor work(document);
    work.setPosition(source_start_);
    work.setPosition(source_end_, QTextCursor::KeepAnchor);
    const QTextDocumentFragment fragment = work.selection();
    QTextCursor at(document);
    at.setPosition(*target_);
    // Dropping a table inside a table is refused: the move ends and the document is left
    // untouched.
    if (at.currentTable() && holds_table(fragment)) {
        cancel();
        if (editor_.inform)
            editor_.inform(QStringLiteral("Paste Table"), QString::fromLatin1(TABLE_IN_TABLE_PASTE));
        return false;
    }
    const int length = source_end_ - source_start_;
    // A target after the source shifts left by the source length once the source is removed. With
    // source 100..150 (length 50), target 200 becomes 150, while target 40 stays 40.
    const int insertion = *target_ > source_end_ ? *target_ - length : *target_;
    work.beginEditBlock();
    work.removeSelectedText();
    // The clamp keeps the position between 0 and characterCount() - 1, the last position a cursor
    // can take.
    work.setPosition(std::clamp(insertion, 0, std::max(0, document->characterCount() - 1)));
    const int begin = work.position();
    work.insertFragment(fragment);
    const int end = work.position();
    // Runs before endEditBlock so that any edits it makes belong to the same undo step as the
    // move.
    normalize_ids(*document);
    work.endEditBlock();

    editor_.cursor.setPosition(begin);
    editor_.cursor.setPosition(end, QTextCursor::KeepAnchor);
    if (NoteCursors *notes = hooks.note_cursors ? hooks.note_cursors() : nullptr) {
        const int last = document->characterCount() - 1;
        for (const auto &[id, offsets] : notes_) {
            QTextCursor note(document);
            // Notes are placed relative to `begin`. With begin 150 and offsets {10, 20}, the note
            // becomes 160..170; a collapsed note gets only its start position.
            note.setPosition(std::clamp(begin + offsets.start, 0, last));
            if (offsets.selection && offsets.end > offsets.start)
                note.setPosition(std::clamp(begin + offsets.end, 0, last), QTextCursor::KeepAnchor);
            (*notes)[id] = note;
        }
    }
    // This must come after the note loop, because cancel() clears `notes_`.
    cancel();
    editor_.cursor_updated();
    if (hooks.refresh_notes)
        hooks.refresh_notes();
    editor_.setFocus(Qt::OtherFocusReason);
    return true;
}

void SelectionMove::cancel()
{
    timer_.stop();
    active_ = false;
    target_.reset();
    valid_ = false;
    notes_.clear();
    preview_.reset();
    editor_.viewport()->setCursor(Qt::IBeamCursor);
    editor_.viewport()->update();
}

bool SelectionMove::press(QMouseEvent *event)
{
    if (!active_)
        return false;
    // During a move only a left press tries to drop; other buttons are consumed and do nothing.
    if (event->button() == Qt::LeftButton) {
        pointer_ = event->position();
        update_target();
        finish();
    }
    return true;
}

bool SelectionMove::move(QMouseEvent *event)
{
    if (!active_)
        return false;
    pointer_ = event->position();
    update_target();
    return true;
}

bool SelectionMove::release(QMouseEvent *)
{
    // While a move is active, releases and double clicks are consumed so the ordinary handling
    // never sees them.
    return active_;
}

bool SelectionMove::double_click(QMouseEvent *)
{
    return active_;
}

bool SelectionMove::key(QKeyEvent *event)
{
    if (!active_)
        return false;
    // Escape cancels and Return or Enter drops; every other key is consumed.
    if (event->key() == Qt::Key_Escape)
        cancel();
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        finish();
    return true;
}

std::optional<QAbstractTextDocumentLayout::Selection> SelectionMove::faded_source() const
{
    if (!active_)
        return std::nullopt;
    QAbstractTextDocumentLayout::Selection faded;
    faded.cursor = QTextCursor(editor_.document);
    faded.cursor.setPosition(source_start_);
    faded.cursor.setPosition(source_end_, QTextCursor::KeepAnchor);
    QColor ink = editor_.text_color;
    // The source is drawn at 35% of the text colour's opacity over a translucent tint.
    ink.setAlphaF(0.35);
    faded.format.setForeground(ink);
    faded.format.setBackground(QColor(36, 122, 104, 28));
    return faded;
}

void SelectionMove::paint(QPainter &painter)
{
    if (!active_ || !preview_)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The drop marker is a vertical line through the caret's centre, extended 2 px past its top
    // and bottom, with a dot at each end.
    if (valid_ && target_) {
        QTextCursor at(editor_.document);
        at.setPosition(*target_);
        const QRectF caret = editor_.screen_rect(at);
        const double x = caret.center().x();
        const QPointF top(x, caret.top() - 2), bottom(x, caret.bottom() + 2);
        painter.setPen(QPen(DROP_MARKER, 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(top, bottom);
        painter.setPen(Qt::NoPen);
        painter.setBrush(DROP_MARKER);
        painter.drawEllipse(top, 2.8, 2.8);
        painter.drawEllipse(bottom, 2.8, 2.8);
    }
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, editor_.text_color);
    // Places the preview at the pointer minus the grab offset, then scales it by the zoom so it
    // matches the size of the page text.
    painter.translate(pointer_ - grab_);
    painter.scale(editor_.zoom, editor_.zoom);
    painter.save();
    // First draws a shadow offset by (2, 3) at 14% opacity, then the preview itself, at 0.98 when
    // the target is valid and 0.82 when it is not.
    painter.translate(2, 3);
    painter.setOpacity(0.14);
    preview_->documentLayout()->draw(&painter, context);
    painter.restore();
    painter.setOpacity(valid_ ? 0.98 : 0.82);
    preview_->documentLayout()->draw(&painter, context);
    painter.restore();
}

} // namespace ombrine
