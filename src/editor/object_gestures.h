#pragma once

#include "editor/pointer_dispatch.h"

#include "common/json.h"

#include <QPointF>
#include <QTextImageFormat>

namespace ombrine {

class FloatingObjects;
class PagedEditor;

// Selecting, moving and resizing pictures and text boxes with the left
// button. A drag is one undo step from press to release: each update joins
// the step the first one opened, so layout keeps running while it lasts.
class ObjectGestures : public PointerGesture
{
public:
    ObjectGestures(PagedEditor &editor, FloatingObjects &objects);

    bool press(QMouseEvent *event) override;
    void move(QMouseEvent *event) override;
    void release(QMouseEvent *event) override;
    bool double_click(QMouseEvent *event) override;
    std::optional<Qt::CursorShape> shape_at(QPointF point) override;

private:
    enum class Drag { None, PictureMove, PictureResize, BoxMove, BoxResize };

    void start(Drag drag, QPointF point, const QRectF &rect);
    int target_page(QPointF point, int current) const;

    PagedEditor &editor_;
    FloatingObjects &objects_;
    Drag drag_ = Drag::None;
    QPointF start_;
    QPointF grab_; // pointer minus the object's top-left at the press
    QSizeF start_size_; // page pixels
    bool written_ = false;
};

} // namespace ombrine
