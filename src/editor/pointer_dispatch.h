#pragma once

#include <QPointF>

#include <optional>
#include <vector>

class QMouseEvent;

namespace ombrine {

class PagedEditor;

// One thing the left button can do on the pages before it reaches the text:
// move or resize an object, drag a table divider. Gestures are offered a
// press in the order they were added; the one that takes it gets the moves
// and the release.
class PointerGesture
{
public:
    virtual ~PointerGesture() = default;
    // True takes the pointer until release. A gesture may also change state
    // (end a selection) and still let the press go on.
    virtual bool press(QMouseEvent *event) = 0;
    virtual void move(QMouseEvent *) { }
    virtual void release(QMouseEvent *) { }
    virtual bool double_click(QMouseEvent *) { return false; }
    // The pointer shape a press at `point` would call for; none when the
    // gesture has nothing there.
    virtual std::optional<Qt::CursorShape> shape_at(QPointF) { return std::nullopt; }
};

// The editor's left-button handling: the gestures in order, then placing the
// caret and dragging a text selection.
class PointerDispatch
{
public:
    explicit PointerDispatch(PagedEditor &editor);

    // Not owned; the gesture must outlive the editor's use of it.
    void add(PointerGesture *gesture);

    // Each returns false when the event is not the left button's.
    bool press(QMouseEvent *event);
    bool move(QMouseEvent *event);
    bool release(QMouseEvent *event);
    bool double_click(QMouseEvent *event);

private:
    PagedEditor &editor_;
    std::vector<PointerGesture *> gestures_;
    PointerGesture *active_ = nullptr;
    bool selecting_ = false;
};

} // namespace ombrine
