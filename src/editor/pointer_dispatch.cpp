/*
 * Routes the editor's mouse events in a fixed order. An active selection move gets the first
 * chance at each event, then the registered gestures in the order they were added, and finally
 * plain caret placement and drag selection. A gesture that accepts a press becomes `active_` and
 * receives every move until a left-button release clears it. A plain press sets `selecting_`
 * instead, so later left-button moves extend the selection. When no button is held, a move only
 * picks the pointer shape.
 */
#include "editor/pointer_dispatch.h"

#include "editor/paged_editor.h"
#include "editor/selection_move.h"

#include <QMouseEvent>
#include <QTextCursor>
#include <QTextTable>

namespace ombrine {

PointerDispatch::PointerDispatch(PagedEditor &editor)
    : editor_(editor)
{
}

void PointerDispatch::add(PointerGesture *gesture)
{
    gestures_.push_back(gesture);
}

bool PointerDispatch::press(QMouseEvent *event)
{
    // The move mode sees every button, so during a move a right or middle press is consumed here,
    // before the left-button test.
    if (editor_.selection_move().press(event))
        return true;
    if (event->button() != Qt::LeftButton)
        return false;
    editor_.setFocus(Qt::MouseFocusReason);
    editor_.end_typing_group();
    // Brings the layout up to date before the gestures and hit() read positions from it.
    if (editor_.repagination_pending())
        editor_.repaginate();
    for (PointerGesture *gesture : gestures_) {
        if (gesture->press(event)) {
            active_ = gesture;
            return true;
        }
    }
    const int position = editor_.hit(event->position());
    editor_.cursor.setPosition(
        position, (event->modifiers() & Qt::ShiftModifier) ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    selecting_ = true;
    editor_.cursor_updated();
    return true;
}

bool PointerDispatch::move(QMouseEvent *event)
{
    if (editor_.selection_move().move(event))
        return true;
    if (active_) {
        active_->move(event);
        return true;
    }
    // `selecting_` stays set until a left release reaches release(), so the held-button test is
    // also required.
    if (selecting_ && (event->buttons() & Qt::LeftButton)) {
        editor_.cursor.setPosition(editor_.hit(event->position()), QTextCursor::KeepAnchor);
        editor_.cursor_updated();
        return true;
    }
    if (event->buttons() != Qt::NoButton)
        return false;
    std::optional<Qt::CursorShape> shape;
    // The first gesture, in add order, that reports a shape wins; the I-beam is the fallback.
    for (PointerGesture *gesture : gestures_) {
        if ((shape = gesture->shape_at(event->position())))
            break;
    }
    editor_.viewport()->setCursor(shape.value_or(Qt::IBeamCursor));
    return true;
}

bool PointerDispatch::release(QMouseEvent *event)
{
    if (editor_.selection_move().release(event))
        return true;
    if (event->button() != Qt::LeftButton)
        return false;
    // Clears `active_` and hands the release to the gesture that held the press, if there was one.
    if (PointerGesture *gesture = std::exchange(active_, nullptr))
        gesture->release(event);
    selecting_ = false;
    return true;
}

bool PointerDispatch::double_click(QMouseEvent *event)
{
    if (editor_.selection_move().double_click(event))
        return true;
    if (event->button() != Qt::LeftButton)
        return false;
    editor_.end_typing_group();
    for (PointerGesture *gesture : gestures_) {
        if (gesture->double_click(event))
            return true;
    }
    // A double click off every page is consumed without moving the caret.
    if (!editor_.page_at(event->position()))
        return true;
    editor_.cursor.setPosition(editor_.hit(event->position()));
    // Inside a table a double click selects the whole table rather than a word.
    if (const QTextTable *table = editor_.cursor.currentTable()) {
        editor_.cursor.setPosition(table->firstPosition());
        editor_.cursor.setPosition(table->lastPosition(), QTextCursor::KeepAnchor);
    } else {
        editor_.cursor.select(QTextCursor::WordUnderCursor);
    }
    editor_.cursor_updated();
    return true;
}

} // namespace ombrine
