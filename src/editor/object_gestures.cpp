/*
 * Turns left-button presses, moves and releases on the paged editor into selecting, moving and
 * resizing pictures and text boxes. press picks the drag kind from what lies under the pointer and
 * records, through start, the press point, the pointer's offset from the object's top-left and the
 * object's size in page units. move rebuilds the selected object's image format or box map from
 * those recorded values on every event and passes written_ so that later writes join the first
 * one. release ends the drag and repaginates only when something was written, and shape_at repeats
 * press's hit order to choose the cursor.
 */
#include "editor/object_gestures.h"

#include "editor/floating_objects.h"
#include "editor/paged_editor.h"
#include "layout/book_layout.h"
#include "model/format_properties.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace ombrine {
namespace {

constexpr double MIN_PICTURE = 24;
constexpr double MIN_BOX_WIDTH = 48;
constexpr double MIN_BOX_HEIGHT = 36;

// Enlarges the rectangle by `by` on every side; press and shape_at use 4 pixels so that the small
// resize handles are easier to hit.
QRectF grown(const QRectF &rect, double by)
{
    return rect.adjusted(-by, -by, by, by);
}

} // namespace

ObjectGestures::ObjectGestures(PagedEditor &editor, FloatingObjects &objects)
    : editor_(editor)
    , objects_(objects)
{
}

void ObjectGestures::start(Drag drag, QPointF point, const QRectF &rect)
{
    drag_ = drag;
    start_ = point;
    grab_ = point - rect.topLeft();
    // The rect is in screen pixels, so dividing by zoom gives the size in page units: 200 screen
    // pixels at zoom 2 becomes 100.
    start_size_ = rect.size() / editor_.zoom;
    // A new drag has written nothing yet, so its first write is not joined to an earlier drag's.
    written_ = false;
}

bool ObjectGestures::press(QMouseEvent *event)
{
    const QPointF point = event->position();
    const bool editable = !editor_.read_only;
    const std::optional<ObjectEntry> box = objects_.selected_text_box();
    // Hits are tried in a fixed order: the selected box's resize handle, then its border, then the
    // selected picture's handle, then the topmost floating object, then any picture.
    if (box && editable) {
        if (const std::optional<QRectF> rect = objects_.screen_rect(*box)) {
            if (grown(objects_.box_handle(*rect), 4).contains(point)) {
                start(Drag::BoxResize, point, *rect);
                return true;
            }
            if (objects_.in_box_border(*rect, point)) {
                start(Drag::BoxMove, point, *rect);
                return true;
            }
        }
    }
    const std::optional<ObjectEntry> picture = objects_.selected_image();
    if (picture && editable) {
        const std::optional<QRectF> rect = objects_.screen_rect(*picture);
        if (rect && grown(objects_.image_handle(*rect), 4).contains(point)) {
            start(Drag::PictureResize, point, *rect);
            return true;
        }
    }
    if (const std::optional<ObjectEntry> top = objects_.topmost_floating_at(point)) {
        // A floating text box is selected and put into editing on a single click; no drag starts.
        if (!top->picture) {
            objects_.select_text_box(top->position);
            objects_.start_text_box_edit();
            return true;
        }
        // A floating picture moves only on a second press: `again` is true only when it was
        // already the selected picture, so the first press just selects it.
        const bool again = picture && picture->position == top->position;
        objects_.select_image(top->position);
        const std::optional<QRectF> rect = objects_.screen_rect(*top);
        if (again && editable && rect)
            start(Drag::PictureMove, point, *rect);
        return true;
    }
    // The press hit no floating object, so any text box selection is dropped before inline
    // pictures are tried.
    if (box)
        objects_.clear_text_box_selection();
    if (const std::optional<ObjectEntry> any = objects_.picture_at(point)) {
        const bool again = picture && picture->position == any->position;
        objects_.select_image(any->position);
        const std::optional<QRectF> rect = objects_.screen_rect(*any);
        // Pictures that are not floating can be selected here but never dragged.
        if (again && editable && any->floating() && rect)
            start(Drag::PictureMove, point, *rect);
        return true;
    }
    // Nothing was hit: the picture selection is dropped and false reports the press as not
    // handled.
    objects_.clear_image_selection();
    return false;
}

int ObjectGestures::target_page(QPointF point, int current) const
{
    // Between pages page_at gives nothing and the object stays on its current page; the result is
    // clamped to a valid page index.
    return std::clamp(editor_.page_at(point).value_or(current), 0, editor_.page_count() - 1);
}

void ObjectGestures::move(QMouseEvent *event)
{
    const QPointF point = event->position();
    const double zoom = editor_.zoom;
    const BookLayout &layout = *editor_.page_layout;
    // Gives the object's top-left in page units: pointer minus grab offset minus the page origin,
    // divided by zoom, then clamped so the object stays on the page. With layout width 600 and
    // object width 100, a local x of 550 becomes 500; an object wider than the page is pinned at
    // 0.
    const auto place = [&](int page, QSizeF size) {
        const QPointF local = (point - grab_ - editor_.page_origin(page)) / zoom;
        return QPointF(std::clamp(local.x(), 0.0, std::max(0.0, layout.width() - size.width())),
            std::clamp(local.y(), 0.0, std::max(0.0, layout.height() - size.height())));
    };
    switch (drag_) {
    case Drag::None:
        return;
    case Drag::PictureMove:
    case Drag::PictureResize: {
        const std::optional<ObjectEntry> picture = objects_.selected_image();
        if (!picture)
            return;
        QTextImageFormat format = picture->image;
        if (drag_ == Drag::PictureMove) {
            // The picture's current page, kept when the pointer is over no page.
            const int current = editor_.page_layout->floating_image_geometry(picture->position, format).first;
            const int page = target_page(point, current);
            const QPointF at = place(page, start_size_);
            format.setProperty(IMAGE_FLOAT_PAGE, page);
            format.setProperty(IMAGE_FLOAT_X, at.x());
            format.setProperty(IMAGE_FLOAT_Y, at.y());
            format.clearProperty(IMAGE_ANCHOR_DATA); // now placed by hand
        } else {
            // Only horizontal travel sets the size; the width stays between MIN_PICTURE and the
            // body width, and the height keeps the press-time aspect ratio, so a 200 by 100
            // picture dragged to width 300 becomes 300 by 150.
            const double width = std::clamp(start_size_.width() + (point.x() - start_.x()) / zoom, MIN_PICTURE,
                std::max(MIN_PICTURE, editor_.page_layout->body_width()));
            set_picture_size(
                format, width, std::max(MIN_PICTURE, width * start_size_.height() / start_size_.width()));
        }
        // written_ tells the write whether it follows an earlier write of this same drag.
        objects_.write_image(picture->position, format, written_);
        break;
    }
    case Drag::BoxMove:
    case Drag::BoxResize: {
        const std::optional<ObjectEntry> box = objects_.selected_text_box();
        if (!box)
            return;
        Json map = box->box;
        if (drag_ == Drag::BoxMove) {
            const int current = editor_.page_layout->text_box_geometry(box->position, map).first;
            const int page = target_page(point, current);
            const QPointF at = place(page, start_size_);
            map["page"] = page;
            map["x"] = at.x();
            map["y"] = at.y();
            map.erase("anchor");
        } else {
            // A box may grow only up to the layout's right and bottom edges from its current
            // position; width and height change independently, unlike a picture's.
            const QRectF rect = editor_.page_layout->text_box_geometry(box->position, map).second;
            map["width"] = std::clamp(start_size_.width() + (point.x() - start_.x()) / zoom, MIN_BOX_WIDTH,
                std::max(MIN_BOX_WIDTH, layout.width() - rect.x()));
            map["height"] = std::clamp(start_size_.height() + (point.y() - start_.y()) / zoom, MIN_BOX_HEIGHT,
                std::max(MIN_BOX_HEIGHT, layout.height() - rect.y()));
        }
        objects_.write_box(box->position, map, written_);
        break;
    }
    }
    // Set after either kind of write so that every later move of this drag joins the first.
    written_ = true;
    editor_.viewport()->update();
    emit editor_.visibleChanged(); // an open box editor follows
}

void ObjectGestures::release(QMouseEvent *)
{
    // A press that started a drag but was never followed by a move leaves changed false, so a
    // plain click does not repaginate.
    const bool changed = drag_ != Drag::None && written_;
    drag_ = Drag::None;
    written_ = false;
    if (changed)
        editor_.repaginate();
}

// Any text box under the pointer, selected or not, is selected and opened for editing.
bool ObjectGestures::double_click(QMouseEvent *event)
{
    const std::optional<ObjectEntry> box = objects_.text_box_at(event->position());
    if (!box)
        return false;
    objects_.select_text_box(box->position);
    objects_.start_text_box_edit();
    return true;
}

// Same order as press: handles give a diagonal resize cursor, a box border the move cursor, a box
// interior the text cursor, floating pictures an open hand and inline pictures the arrow; nullopt
// leaves the cursor choice to the caller.
std::optional<Qt::CursorShape> ObjectGestures::shape_at(QPointF point)
{
    if (const std::optional<ObjectEntry> box = objects_.selected_text_box()) {
        if (const std::optional<QRectF> rect = objects_.screen_rect(*box)) {
            if (grown(objects_.box_handle(*rect), 4).contains(point))
                return Qt::SizeFDiagCursor;
            if (objects_.in_box_border(*rect, point))
                return Qt::SizeAllCursor;
        }
    }
    if (const std::optional<ObjectEntry> picture = objects_.selected_image()) {
        const std::optional<QRectF> rect = objects_.screen_rect(*picture);
        if (rect && grown(objects_.image_handle(*rect), 4).contains(point))
            return Qt::SizeFDiagCursor;
    }
    if (objects_.text_box_at(point))
        return Qt::IBeamCursor;
    // Text boxes were caught just above, so only a floating picture on top gives the hand here.
    if (const std::optional<ObjectEntry> top = objects_.topmost_floating_at(point); top && top->picture)
        return Qt::OpenHandCursor;
    if (const std::optional<ObjectEntry> picture = objects_.picture_at(point))
        return picture->floating() ? Qt::OpenHandCursor : Qt::ArrowCursor;
    return std::nullopt;
}

} // namespace ombrine
