#pragma once

#include "common/json.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTextCursor>
#include <QTextImageFormat>

#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QMimeData;
class QPainter;

namespace ombrine {

class PagedEditor;
class TextBoxEditor;

// What the toolbar shows for the selected picture.
struct ImageState
{
    int position = 0;
    QString layout; // "inline" or a floating layout
    Qt::Alignment alignment;
};

// A picture or text box of the live document, with its place in the text.
struct ObjectEntry
{
    int position = 0;
    bool picture = true;
    QTextImageFormat image;
    Json box;
    bool floating() const;
    QString layout() const;
    int z() const;
};

// Sets a picture's size in page pixels: the floating size of a floating
// picture, the displayed size of an inline one.
void set_picture_size(QTextImageFormat &format, double width, double height);

// The text of a text box being edited in place, for a snapshot to store.
struct BoxEdit
{
    QString id;
    QString text;
    QString html;
};

// The editor's pictures and text boxes: the selection, the commands that
// insert, place, resize, layer and delete them, the picture clipboard and the
// on-page text box editor. Every change is one undo step of the editor's
// document; commands return false and change nothing without a selected
// object of their kind or in read-only mode. GUI thread only.
class FloatingObjects : public QObject
{
    Q_OBJECT
public:
    static constexpr int BOX_WIDTH = 288;
    static constexpr int BOX_HEIGHT = 144;

    explicit FloatingObjects(PagedEditor &editor);
    ~FloatingObjects() override;

    // Forgets selections, caches and any open box editor (a new project).
    void reset();

    // Inserting. insert_image throws UserError with the writer's sentence.
    bool insert_image(const QString &path);
    bool insert_text_box();

    // The selected picture.
    bool set_selected_image_layout(const QString &layout);
    bool change_selected_image_z(int delta);
    bool align_selected_image(Qt::Alignment alignment);
    // Size in page pixels (the displayed size of an inline picture, the
    // floating size otherwise); a blank alt text keeps the stored one.
    bool set_selected_image_properties(double width, double height, const QString &alt_text);
    bool delete_selected_image();
    bool copy_selected_image();
    bool cut_selected_image();
    std::unique_ptr<QMimeData> image_mime() const;
    bool paste_ombrine_image(const QMimeData &data);
    std::optional<ImageState> selected_image_state();
    // Opens the window's properties dialog through the editor's hooks.
    void image_properties();

    // The selected text box.
    bool set_selected_text_box_layout(const QString &layout);
    bool change_selected_text_box_z(int delta);
    // Merges `changes` (size, border, fill, padding) into the box and keeps
    // it on its page.
    bool set_selected_text_box_properties(const Json &changes);
    bool delete_selected_text_box();
    void text_box_properties();
    bool start_text_box_edit(const QString &first_text = {});
    void finish_text_box_edit();
    void cancel_text_box_edit();
    bool editing_text_box() const;
    TextBoxEditor *text_box_editor() const;
    std::optional<BoxEdit> open_box_edit() const;

    // Selection; positions are checked against the object's id, so an object
    // gone by undo clears its selection instead of naming its neighbour.
    std::optional<ObjectEntry> selected_image();
    std::optional<ObjectEntry> selected_text_box();
    void select_image(int position);
    void select_text_box(int position);
    void clear_image_selection();
    void clear_text_box_selection();

    // All objects of the current document revision.
    const std::vector<ObjectEntry> &objects();
    // Screen rectangles in viewport pixels; none when the page is not there.
    std::optional<QRectF> screen_rect(const ObjectEntry &object);
    std::optional<ObjectEntry> topmost_floating_at(QPointF point);
    std::optional<ObjectEntry> picture_at(QPointF point);
    std::optional<ObjectEntry> text_box_at(QPointF point);
    QRectF image_handle(const QRectF &rect) const;
    QRectF box_handle(const QRectF &rect) const;
    bool in_box_border(const QRectF &rect, QPointF point) const;

    // Writes a new format or box map on the object's character; `join` adds it
    // to the previous undo step (a drag in progress).
    void write_image(int position, const QTextImageFormat &format, bool join = false);
    void write_box(int position, const Json &box, bool join = false);

    // Painting, in page pixels: one layer of a page. Then, in viewport
    // pixels, the selection frames and handles.
    void paint_layer(QPainter &painter, int page, bool behind);
    void paint_selection(QPainter &painter);

    // Key map entries for a selected object; true when the key was used.
    bool key_press(QKeyEvent *event);
    // Selects the object under a context-menu click; true when one was hit.
    bool select_for_menu(QPointF point);

signals:
    // A text box's content changed in its open editor.
    void textBoxEdited();

private:
    struct Tracked
    {
        QTextCursor cursor;
        QString id;
    };

    std::optional<ObjectEntry> resolve(std::optional<Tracked> &tracked, bool picture);
    std::optional<ObjectEntry> entry_at(int position, bool picture) const;
    Tracked track(int position, const QString &id) const;
    void insert_picture_paragraph(const QTextImageFormat &format, Qt::Alignment alignment, bool fixed_follower);
    bool editable() const;
    void after_change(bool repaginate = true);
    void caret_moved();
    void reposition_editor();

    PagedEditor &editor_;
    std::optional<Tracked> image_;
    std::optional<Tracked> box_;
    int box_selected_at_ = -1; // caret position when the box was selected
    std::unique_ptr<TextBoxEditor> box_editor_;
    int cache_revision_ = -1;
    std::vector<ObjectEntry> cache_;
};

} // namespace ombrine
