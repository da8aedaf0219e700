/*
 * Selects, measures, inserts and edits the pictures and text boxes anchored in the manuscript.
 * objects() keeps a per-revision copy of the page layout's anchored objects, and hit tests,
 * geometry, selection and painting all read from it. A selection is kept as a cursor on the anchor
 * character plus that object's id, and resolve() drops it once that character no longer holds the
 * same object. Every change rewrites the anchor character's format in write_image or write_box,
 * then after_change repaginates, repaints and moves the open editor. A TextBoxEditor laid over the
 * page edits a box's text: finishing writes it back into the box record, and cancelling throws it
 * away.
 */
#include "editor/floating_objects.h"

#include "editor/clipboard.h"
#include "editor/editing_commands.h"
#include "editor/paged_editor.h"
#include "editor/text_box_editor.h"
#include "common/errors.h"
#include "common/ids.h"
#include "layout/book_layout.h"
#include "layout/object_scan.h"
#include "model/format_properties.h"
#include "model/mapping.h"
#include "model/pictures.h"
#include "model/text_formats.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace ombrine {
namespace {

const QColor SELECTION_COLOUR("#247a68");
constexpr double MIN_PICTURE = 24;
// The largest displayed size a record can hold (32760 twips).
constexpr double MAX_STORED_PICTURE = 2184;

// Missing, non-numeric, NaN and infinite values all give the fallback, so {"width": "10"} or a
// width of infinity reads as the fallback.
double number(const Json &map, std::string_view key, double fallback)
{
    const Json *value = member_or_null(map, key);
    return value && value->is_number() && std::isfinite(value->get<double>()) ? value->get<double>() : fallback;
}

// Empty when the record has no "id" or its "id" is not a string.
QString box_id(const Json &box)
{
    const Json *id = member_or_null(box, "id");
    return id && id->is_string() ? qstr(id->get<std::string>()) : QString();
}

// Pictures are identified by their image resource name and boxes by their record's "id". resolve()
// compares this value with the id stored at selection time.
QString id_of(const ObjectEntry &entry)
{
    return entry.picture ? entry.image.name() : box_id(entry.box);
}

// Keeps only the horizontal bits and uses AlignLeft when none are set. AlignRight|AlignTop gives
// AlignRight, and AlignVCenter alone gives AlignLeft.
Qt::Alignment horizontal(Qt::Alignment alignment)
{
    const Qt::Alignment value = alignment & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify);
    return value ? value : Qt::AlignLeft;
}

} // namespace

// A text box always floats. A picture floats or not according to its layout property.
bool ObjectEntry::floating() const
{
    return picture ? floating_layout(image.stringProperty(IMAGE_LAYOUT)) : true;
}

// An inline picture reports "inline" whatever its layout property says. A box with no string
// "layout" counts as "front".
QString ObjectEntry::layout() const
{
    if (picture)
        return floating() ? image.stringProperty(IMAGE_LAYOUT) : QStringLiteral("inline");
    const Json *value = member_or_null(box, "layout");
    return value && value->is_string() ? qstr(value->get<std::string>()) : QStringLiteral("front");
}

// A box's z is clamped to ±100000 before the int conversion, so 5e9 reads as 100000. A missing
// value, or one stored as a non-integer such as 3.5, reads as 0.
int ObjectEntry::z() const
{
    if (picture)
        return image.intProperty(IMAGE_Z);
    const Json *value = member_or_null(box, "z");
    return value && value->is_number_integer() ? int(std::clamp<long long>(value->get<long long>(), -100000, 100000))
                                               : 0;
}

// A floating picture keeps its drawn size in the float properties, because its width and height
// are set to the small anchor size. An inline picture uses the format's own width and height.
void set_picture_size(QTextImageFormat &format, double width, double height)
{
    if (floating_layout(format.stringProperty(IMAGE_LAYOUT))) {
        format.setProperty(IMAGE_FLOAT_WIDTH, width);
        format.setProperty(IMAGE_FLOAT_HEIGHT, height);
    } else {
        format.setWidth(width);
        format.setHeight(height);
    }
}

// Caret moves may drop the selection. Visibility changes move the open box editor back over its
// box.
FloatingObjects::FloatingObjects(PagedEditor &editor)
    : editor_(editor)
{
    connect(&editor_, &PagedEditor::positionChanged, this, &FloatingObjects::caret_moved);
    connect(&editor_, &PagedEditor::visibleChanged, this, &FloatingObjects::reposition_editor);
}

FloatingObjects::~FloatingObjects() = default;

// A revision of -1 marks the cache stale, so it is rebuilt on the next objects() call. An open box
// editor is hidden and deleted without its text being written back.
void FloatingObjects::reset()
{
    image_.reset();
    box_.reset();
    cache_revision_ = -1;
    cache_.clear();
    if (TextBoxEditor *open = box_editor_.release()) {
        open->hide();
        open->deleteLater();
    }
}

bool FloatingObjects::editable() const
{
    return !editor_.read_only;
}

// The list is rebuilt only when the document revision changes. entry_at's binary search relies on
// the entries coming in ascending position order.
const std::vector<ObjectEntry> &FloatingObjects::objects()
{
    if (cache_revision_ != editor_.document->revision()) {
        cache_.clear();
        for (const AnchoredObject &object : editor_.page_layout->anchored())
            cache_.push_back({ object.position, object.picture, object.image, object.box });
        cache_revision_ = editor_.document->revision();
    }
    return cache_;
}

std::optional<ObjectEntry> FloatingObjects::entry_at(int position, bool picture) const
{
    // The cache refresh inside objects() mutates members, so this const lookup reaches it through
    // a const_cast.
    auto &self = const_cast<FloatingObjects &>(*this);
    const std::vector<ObjectEntry> &all = self.objects();
    const auto it = std::lower_bound(
        all.begin(), all.end(), position, [](const ObjectEntry &entry, int at) { return entry.position < at; });
    // lower_bound lands on the first entry at or past the position. Only an exact position match
    // of the requested kind counts.
    if (it == all.end() || it->position != position || it->picture != picture)
        return std::nullopt;
    return *it;
}

// A document cursor shifts with edits made before it, so the tracked position keeps following the
// anchor character as text is typed or deleted earlier in the document.
FloatingObjects::Tracked FloatingObjects::track(int position, const QString &id) const
{
    QTextCursor cursor(editor_.document);
    cursor.setPosition(position);
    return { cursor, id };
}

// The entry at the tracked position is looked up again. If the entry is gone, or another object
// now sits there, the selection is cleared, an open box editor is cancelled without saving, and
// the view is repainted.
std::optional<ObjectEntry> FloatingObjects::resolve(std::optional<Tracked> &tracked, bool picture)
{
    if (!tracked)
        return std::nullopt;
    std::optional<ObjectEntry> entry = entry_at(tracked->cursor.position(), picture);
    if (!entry || id_of(*entry) != tracked->id) {
        tracked.reset();
        if (!picture && box_editor_)
            cancel_text_box_edit();
        editor_.viewport()->update();
        return std::nullopt;
    }
    return entry;
}

std::optional<ObjectEntry> FloatingObjects::selected_image()
{
    return resolve(image_, true);
}

std::optional<ObjectEntry> FloatingObjects::selected_text_box()
{
    return resolve(box_, false);
}

void FloatingObjects::select_image(int position)
{
    const std::optional<ObjectEntry> entry = entry_at(position, true);
    if (!entry)
        return;
    // Clearing the box selection also finishes any box edit, so typed text is written back before
    // the picture is selected.
    clear_text_box_selection();
    image_ = track(position, id_of(*entry));
    // The caret goes to the picture's character without scrolling there: a
    // floating picture may stand pages away from it.
    editor_.end_typing_group();
    editor_.cursor.setPosition(position);
    editor_.viewport()->update();
    // Emitting positionChanged runs caret_moved. That handler keeps this picture selected, because
    // the caret now stands on its position and has no selection.
    emit editor_.positionChanged();
}

void FloatingObjects::select_text_box(int position)
{
    const std::optional<ObjectEntry> entry = entry_at(position, false);
    if (!entry)
        return;
    // Switching to another box finishes the edit of the current one first. Reselecting the same
    // box keeps its editor open.
    if (const std::optional<ObjectEntry> current = selected_text_box(); current && current->position != position)
        finish_text_box_edit();
    image_.reset();
    box_ = track(position, id_of(*entry));
    editor_.cursor.clearSelection();
    // Unlike a picture, the caret is not moved to the box's anchor. Its position is recorded so
    // that caret_moved can tell a later move apart from this one.
    box_selected_at_ = editor_.cursor.position();
    editor_.viewport()->update();
    emit editor_.positionChanged();
}

void FloatingObjects::clear_image_selection()
{
    // std::exchange returns the previous value, so the view is repainted only when something had
    // been selected.
    if (std::exchange(image_, std::nullopt))
        editor_.viewport()->update();
}

void FloatingObjects::clear_text_box_selection()
{
    // The edit is finished while box_ still resolves, so the typed text reaches the right record.
    finish_text_box_edit();
    if (std::exchange(box_, std::nullopt))
        editor_.viewport()->update();
}

// A caret moved by keys or commands leaves the selected object behind.
void FloatingObjects::caret_moved()
{
    // The picture is dropped as soon as the caret selects text or stands anywhere but on the
    // picture's own character.
    if (image_ && (editor_.cursor.hasSelection() || editor_.cursor.position() != image_->cursor.position()))
        clear_image_selection();
    // While a box editor is open its cursor and selection signals are forwarded to
    // positionChanged, so the box is kept rather than being cleared by its own typing.
    if (box_ && !box_editor_ && (editor_.cursor.hasSelection() || editor_.cursor.position() != box_selected_at_))
        clear_text_box_selection();
}

// ---- geometry ------------------------------------------------------------

namespace {

// Page-local units are scaled by zoom and offset by the page origin. At zoom 2, the rect (10,10
// 50x50) becomes origin+(20,20) with size 100x100.
QRectF to_screen(const PagedEditor &editor, int page, const QRectF &rect)
{
    return QRectF(editor.page_origin(page) + rect.topLeft() * editor.zoom, rect.size() * editor.zoom);
}

} // namespace

std::optional<QRectF> FloatingObjects::screen_rect(const ObjectEntry &object)
{
    BookLayout &layout = *editor_.page_layout;
    if (!object.picture) {
        const auto [page, rect] = layout.text_box_geometry(object.position, object.box);
        QRectF screen = to_screen(editor_, page, rect);
        // A box is at least 24 by 24 on screen, however small its record says it is.
        screen.setSize(screen.size().expandedTo(QSizeF(24, 24)));
        return screen;
    }
    if (object.floating()) {
        const auto [page, rect] = layout.floating_image_geometry(object.position, object.image);
        return to_screen(editor_, page, rect);
    }
    const QTextBlock block = editor_.document->findBlock(object.position);
    const QTextLayout *text = layout.text_layout(block);
    if (!text)
        return std::nullopt;
    const int offset = object.position - block.position();
    const QTextLine line = text->lineForTextPosition(offset);
    if (!line.isValid())
        return std::nullopt;
    // A missing or zero width or height falls back to the image resource's natural size. If the
    // image has no height either, the line height is used.
    QSizeF size(object.image.width(), object.image.height());
    if (size.width() <= 0 || size.height() <= 0) {
        const QVariant resource = editor_.document->resource(QTextDocument::ImageResource, QUrl(object.image.name()));
        const QSizeF natural = resource.value<QImage>().size();
        if (size.width() <= 0)
            size.setWidth(natural.width());
        if (size.height() <= 0)
            size.setHeight(natural.height() > 0 ? natural.height() : line.height());
    }
    const QRectF body = layout.geometry().block_bounding_rect(block);
    // Qt stands an inline picture on the baseline.
    const QPointF top_left(body.left() + line.cursorToX(offset),
        body.top() + line.y() + std::max(0.0, line.ascent() - size.height()));
    // A point that maps outside the laid-out pages yields no rect.
    const auto [page, local] = layout.body_to_page(top_left);
    if (page < 0 || page >= layout.pages())
        return std::nullopt;
    return to_screen(editor_, page, QRectF(local, size));
}

// Only floating objects count, pictures get 3 px of slack, and candidates are ranked as (layer, z,
// box over picture), compared in that order. A front picture at z 5, ranked (1,5,0), beats a box
// laid behind at z 0, ranked (0,0,1). Two front pictures fall to z.
std::optional<ObjectEntry> FloatingObjects::topmost_floating_at(QPointF point)
{
    std::optional<ObjectEntry> best;
    std::tuple<int, int, int> best_rank;
    for (const ObjectEntry &object : objects()) {
        if (!object.floating())
            continue;
        const std::optional<QRectF> rect = screen_rect(object);
        if (!rect || !(object.picture ? rect->adjusted(-3, -3, 3, 3) : *rect).contains(point))
            continue;
        // A box in front of the text takes the click over any picture there,
        // whatever their z; otherwise the higher z, then the box.
        const int layer = object.layout() == QLatin1String("behind") ? 0 : object.picture ? 1 : 2;
        const std::tuple<int, int, int> rank(layer, object.z(), object.picture ? 0 : 1);
        if (!best || rank > best_rank) {
            best = object;
            best_rank = rank;
        }
    }
    return best;
}

// The first picture in position order whose rect, widened by 3 px, holds the point is returned.
// This includes inline pictures and ignores z.
std::optional<ObjectEntry> FloatingObjects::picture_at(QPointF point)
{
    for (const ObjectEntry &object : objects()) {
        if (!object.picture)
            continue;
        const std::optional<QRectF> rect = screen_rect(object);
        if (rect && rect->adjusted(-3, -3, 3, 3).contains(point))
            return object;
    }
    return std::nullopt;
}

// The box with the highest z wins, and on a tie the earlier one in position order is kept.
std::optional<ObjectEntry> FloatingObjects::text_box_at(QPointF point)
{
    std::optional<ObjectEntry> best;
    for (const ObjectEntry &object : objects()) {
        if (object.picture)
            continue;
        const std::optional<QRectF> rect = screen_rect(object);
        if (rect && rect->contains(point) && (!best || object.z() > best->z()))
            best = object;
    }
    return best;
}

// A 10 px square centred on the rect's bottom-right corner.
QRectF FloatingObjects::image_handle(const QRectF &rect) const
{
    return QRectF(rect.right() - 5, rect.bottom() - 5, 10, 10);
}

// An 18 px square centred on the bottom-right corner. The painted handle is 2 px smaller on each
// side.
QRectF FloatingObjects::box_handle(const QRectF &rect) const
{
    return QRectF(rect.right() - 9, rect.bottom() - 9, 18, 18);
}

bool FloatingObjects::in_box_border(const QRectF &rect, QPointF point) const
{
    // The band is 6 px times the zoom, with zooms under 1 counted as 1, clamped to 5–9. At zoom 1
    // the band is 6 px, and at zoom 2 it is 9 px because 12 is capped. A point counts when it lies
    // within the band on either side of an edge.
    const double band = std::max(5.0, std::min(9.0, 6 * std::max(1.0, editor_.zoom)));
    return rect.adjusted(-band, -band, band, band).contains(point)
        && !rect.adjusted(band, band, -band, -band).contains(point);
}

// ---- writing ---------------------------------------------------------------

void FloatingObjects::write_image(int position, const QTextImageFormat &format, bool join)
{
    // The whole change is replacing the anchor character's format. With join set, it becomes part
    // of the previous undo step instead of a new one.
    QTextCursor cursor(editor_.document);
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    join ? cursor.joinPreviousEditBlock() : cursor.beginEditBlock();
    cursor.setCharFormat(format);
    cursor.endEditBlock();
}

void FloatingObjects::write_box(int position, const Json &box, bool join)
{
    // The box record lives in the anchor character's format under "textBox", so rewriting that
    // format replaces the whole record.
    QTextCursor cursor(editor_.document);
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    join ? cursor.joinPreviousEditBlock() : cursor.beginEditBlock();
    cursor.setCharFormat(text_box_format({ { "textBox", box } }));
    cursor.endEditBlock();
}

void FloatingObjects::after_change(bool repaginate)
{
    // Callers pass false for z changes and for writing back box text, which skips repagination.
    if (repaginate)
        editor_.repaginate();
    editor_.viewport()->update();
    reposition_editor();
}

// ---- inserting -------------------------------------------------------------

void FloatingObjects::insert_picture_paragraph(
    const QTextImageFormat &format, Qt::Alignment alignment, bool fixed_follower)
{
    // The settings supply the fixed follower's line height and the character format of a new empty
    // paragraph.
    const Json settings = editor_.live_settings();
    // Builds a paragraph record with the given id, no indents or spacing, single line spacing and
    // only the horizontal part of the alignment.
    const auto plain = [&](const QString &id) {
        Json paragraph = { { "alignment", int(horizontal(alignment)) }, { "firstLine", 0 }, { "left", 0 },
            { "right", 0 }, { "before", 0 }, { "after", 0 }, { "lineSpacing", 100 } };
        return block_format({ { "id", sstr(id) }, { "type", "paragraph" }, { "paragraph", paragraph } });
    };
    QTextCursor &cursor = editor_.cursor;
    cursor.clearSelection();
    cursor.beginEditBlock();
    // The writer's text after the caret keeps its paragraph's settings; only a
    // fresh paragraph to type into takes the plain ones.
    const QTextBlockFormat original = cursor.blockFormat();
    QTextBlockFormat rest = original;
    // A fresh id keeps block ids unique when the text after the caret moves into its own paragraph
    // with the original's settings.
    rest.setProperty(BLOCK_ID, qstr(uid()));
    const bool text_follows = !cursor.atBlockEnd();
    // At the start of a non-empty paragraph, an empty block is split off before the text and
    // becomes the picture's paragraph with a new id. The text keeps its original format and id,
    // and the caret ends at its start.
    if (cursor.atBlockStart() && text_follows) {
        cursor.insertBlock(original);
        cursor.movePosition(QTextCursor::PreviousBlock);
        cursor.setBlockFormat(plain(qstr(uid())));
        cursor.insertImage(format);
        cursor.movePosition(QTextCursor::NextBlock);
        cursor.endEditBlock();
        editor_.repaginate();
        editor_.cursor_updated();
        return;
    }
    // Text before the caret is split off into its own paragraph, and the picture goes into the new
    // one. An empty paragraph is reused and keeps its id when it has one.
    if (!cursor.block().text().isEmpty())
        cursor.insertBlock(plain(qstr(uid())));
    const QString id = cursor.blockFormat().property(BLOCK_ID).toString();
    cursor.setBlockFormat(plain(id.isEmpty() ? qstr(uid()) : id));
    cursor.insertImage(format);
    // The text after the caret keeps the original settings. Otherwise an inserted file is followed
    // by a plain paragraph, and a pasted picture by the default paragraph.
    QTextBlockFormat follower = text_follows ? rest : fixed_follower ? plain(qstr(uid())) : default_paragraph_format();
    if (fixed_follower && !text_follows) {
        follower.setAlignment(Qt::AlignLeft);
        const double size = number(settings, "fontSize", 12);
        // The font size in points is converted to pixels (×4/3) and then ×1.2. A 12 pt setting
        // gives 16 px, so the line height is fixed at 19.2 px.
        follower.setLineHeight(std::max(1.0, size * 4 / 3 * 1.2), QTextBlockFormat::FixedHeight);
    }
    const QTextCharFormat text = default_char_format(settings);
    // Text after the caret keeps its own character formats. An empty follower gets the default
    // text format both as its block format and as the cursor's current format, so typing uses it.
    if (text_follows) {
        cursor.insertBlock(follower);
    } else {
        cursor.insertBlock(follower, text);
        cursor.setCharFormat(text);
    }
    cursor.endEditBlock();
    editor_.repaginate();
    editor_.cursor_updated();
}

// The PNG bytes are stored in the project extras under a fresh id, and the decoded image is
// registered as a document resource for drawing. The picture is scaled down to the body width,
// never up: a 1000x500 image in a 400 px body becomes 400x200.
bool FloatingObjects::insert_image(const QString &path)
{
    if (!editable())
        return false;
    finish_text_box_edit();
    const QImage image = read_picture_file(path);
    const QByteArray png = png_bytes(image);
    const QString id = qstr(uid());
    editor_.project.extra[image_extra_name(sstr(id))] = png;
    editor_.document->addResource(QTextDocument::ImageResource, QUrl(image_resource_name(id)), image);
    // max(1, width) keeps a zero-width image from dividing by zero.
    const double scale = std::min(1.0, editor_.page_layout->body_width() / std::max(1, image.width()));
    QTextImageFormat format;
    format.setName(image_resource_name(id));
    format.setWidth(std::max(1.0, image.width() * scale));
    format.setHeight(std::max(1.0, image.height() * scale));
    clear_image_selection();
    clear_text_box_selection();
    insert_picture_paragraph(format, Qt::AlignLeft, true);
    return true;
}

bool FloatingObjects::insert_text_box()
{
    if (!editable())
        return false;
    finish_text_box_edit();
    // Pending repagination runs first so that the caret rect and page numbers are current.
    if (editor_.repagination_pending())
        editor_.repaginate();
    const QRectF caret = editor_.caret_rect();
    // The box goes on the page under the caret's centre, falling back to the active page, and the
    // page number is clamped to the pages that exist.
    const int page = std::clamp(editor_.page_at(caret.center()).value_or(editor_.active_page()), 0,
        editor_.page_count() - 1);
    const QPointF local = (caret.topLeft() - editor_.page_origin(page)) / editor_.zoom;
    const BookLayout &layout = *editor_.page_layout;
    // The box's top-left corner starts at the caret, in page units, and is clamped so the
    // default-sized box fits on the page.
    const double x = std::clamp(local.x(), 0.0, std::max(0.0, layout.width() - BOX_WIDTH));
    const double y = std::clamp(local.y(), 0.0, std::max(0.0, layout.height() - BOX_HEIGHT));
    const Json box = { { "id", uid() }, { "text", "" }, { "page", page }, { "x", json_number(std::round(x)) },
        { "y", json_number(std::round(y)) }, { "width", BOX_WIDTH }, { "height", BOX_HEIGHT }, { "z", 0 },
        { "layout", "front" } };
    QTextCursor &cursor = editor_.cursor;
    cursor.clearSelection();
    const int position = cursor.position();
    cursor.beginEditBlock();
    cursor.insertText(QString(TEXT_BOX_ANCHOR), text_box_format({ { "textBox", box } }));
    cursor.endEditBlock();
    editor_.cursor_updated();
    // start_text_box_edit needs a selected box, so the new anchor is selected first.
    select_text_box(position);
    start_text_box_edit();
    return true;
}

// ---- the selected picture --------------------------------------------------

bool FloatingObjects::set_selected_image_layout(const QString &layout)
{
    // There are three paths. Going inline clears every floating property. A floating picture with
    // anchor data changes only its layout name. Any other picture is placed where it now appears
    // on screen.
    static const QStringList LAYOUTS
        = { QStringLiteral("inline"), QStringLiteral("front"), QStringLiteral("behind"), QStringLiteral("topbottom"),
              QStringLiteral("square") };
    const std::optional<ObjectEntry> picture = selected_image();
    if (!picture || !editable() || !LAYOUTS.contains(layout))
        return false;
    QTextImageFormat format = picture->image;
    if (layout == QLatin1String("inline")) {
        if (!picture->floating())
            return true;
        // The stored floating size is used first. After that, the displayed size counts when it is
        // larger than the anchor placeholder, and 96 is the last resort.
        const auto size = [&](int floating, double displayed) {
            const double value = format.doubleProperty(floating);
            return value > 0 ? value : displayed > FLOATING_ANCHOR_SIZE ? displayed : 96.0;
        };
        const double width = size(IMAGE_FLOAT_WIDTH, format.width());
        const double height = size(IMAGE_FLOAT_HEIGHT, format.height());
        for (const int property : { IMAGE_LAYOUT, IMAGE_FLOAT_X, IMAGE_FLOAT_Y, IMAGE_FLOAT_PAGE, IMAGE_FLOAT_WIDTH,
                 IMAGE_FLOAT_HEIGHT, IMAGE_Z, IMAGE_ANCHOR_DATA })
            format.clearProperty(property);
        format.setWidth(width);
        format.setHeight(height);
    } else if (picture->floating() && !image_anchor_data(format).is_null()) {
        // The stored geometry and anchor data are kept, and only the wrap mode changes.
        format.setProperty(IMAGE_LAYOUT, layout);
    } else {
        // Stays where it is on screen.
        int page = editor_.active_page();
        // With no rect known, the picture is placed as a 96x96 square at (24,24) on the active
        // page.
        QRectF place(24, 24, 96, 96);
        if (picture->floating()) {
            // A floating picture keeps its layout geometry. An inline one has its screen rect
            // converted back to page units by dividing by the zoom.
            std::tie(page, place) = editor_.page_layout->floating_image_geometry(picture->position, format);
        } else if (const std::optional<QRectF> rect = screen_rect(*picture)) {
            page = editor_.page_at(rect->center()).value_or(page);
            place = QRectF((rect->topLeft() - editor_.page_origin(page)) / editor_.zoom, rect->size() / editor_.zoom);
        }
        format.setProperty(IMAGE_LAYOUT, layout);
        format.setProperty(IMAGE_FLOAT_PAGE, page);
        format.setProperty(IMAGE_FLOAT_X, place.x());
        format.setProperty(IMAGE_FLOAT_Y, place.y());
        format.setProperty(IMAGE_FLOAT_WIDTH, place.width() > 0 ? place.width() : 96.0);
        format.setProperty(IMAGE_FLOAT_HEIGHT, place.height() > 0 ? place.height() : 96.0);
        // The z value is written explicitly, as 0 when the picture had none.
        format.setProperty(IMAGE_Z, format.intProperty(IMAGE_Z));
        format.clearProperty(IMAGE_ANCHOR_DATA);
        // The inline character shrinks to the anchor size, while the drawn size lives in the float
        // properties.
        format.setWidth(FLOATING_ANCHOR_SIZE);
        format.setHeight(FLOATING_ANCHOR_SIZE);
    }
    write_image(picture->position, format);
    after_change();
    emit editor_.positionChanged();
    return true;
}

bool FloatingObjects::change_selected_image_z(int delta)
{
    const std::optional<ObjectEntry> picture = selected_image();
    // Only floating pictures have a z order. Repagination is skipped.
    if (!picture || !editable() || !picture->floating())
        return false;
    QTextImageFormat format = picture->image;
    format.setProperty(IMAGE_Z, format.intProperty(IMAGE_Z) + delta);
    write_image(picture->position, format);
    after_change(false);
    return true;
}

bool FloatingObjects::align_selected_image(Qt::Alignment alignment)
{
    const std::optional<ObjectEntry> picture = selected_image();
    // Only inline pictures follow their paragraph's alignment, which is merged into the paragraph
    // holding the picture.
    if (!picture || !editable() || picture->floating())
        return false;
    QTextCursor cursor(editor_.document);
    cursor.setPosition(picture->position);
    QTextBlockFormat format;
    format.setAlignment(horizontal(alignment));
    cursor.beginEditBlock();
    cursor.mergeBlockFormat(format);
    cursor.endEditBlock();
    after_change();
    emit editor_.positionChanged();
    return true;
}

bool FloatingObjects::set_selected_image_properties(double width, double height, const QString &alt_text)
{
    const std::optional<ObjectEntry> picture = selected_image();
    // The width and height must be positive, and NaN fails these tests. Both are capped at the
    // largest storable size. Blank alt text leaves any earlier alt text unchanged.
    if (!picture || !editable() || !(width > 0) || !(height > 0))
        return false;
    QTextImageFormat format = picture->image;
    set_picture_size(format, std::min(width, MAX_STORED_PICTURE), std::min(height, MAX_STORED_PICTURE));
    if (!alt_text.trimmed().isEmpty())
        format.setProperty(IMAGE_ALT_TEXT, alt_text);
    write_image(picture->position, format);
    after_change();
    return true;
}

bool FloatingObjects::delete_selected_image()
{
    const std::optional<ObjectEntry> picture = selected_image();
    if (!picture || !editable())
        return false;
    QTextCursor cursor(editor_.document);
    cursor.setPosition(picture->position);
    cursor.setPosition(picture->position + 1, QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.endEditBlock();
    image_.reset();
    // The caret is left where the picture's character stood.
    editor_.cursor.setPosition(picture->position);
    editor_.cursor_updated();
    return true;
}

std::unique_ptr<QMimeData> FloatingObjects::image_mime() const
{
    auto &self = const_cast<FloatingObjects &>(*this);
    const std::optional<ObjectEntry> picture = self.selected_image();
    if (!picture)
        return nullptr;
    // Without stored PNG bytes for the picture's id, nothing is copied.
    const std::optional<QString> id = image_id_from_resource(picture->image.name());
    const auto stored = id ? editor_.project.extra.find(image_extra_name(sstr(*id))) : editor_.project.extra.end();
    if (stored == editor_.project.extra.end() || stored->second.isEmpty())
        return nullptr;
    const QTextImageFormat &format = picture->image;
    // A floating picture's format width and height hold only the anchor size, so only its float
    // properties count. An inline picture uses its format size when positive, and 1 is the
    // fallback.
    const auto size = [&](int floating, double displayed) {
        const double value = picture->floating() ? format.doubleProperty(floating) : 0;
        return value > 0 ? value : displayed > 0 && !picture->floating() ? displayed : 1.0;
    };
    const Qt::Alignment alignment
        = horizontal(editor_.document->findBlock(picture->position).blockFormat().alignment());
    // The payload carries the size, the paragraph alignment and the alt text. The raw bytes go
    // under a second type, plus standard image data when the bytes decode, for other applications.
    const Json payload = { { "version", 1 }, { "width", json_number(size(IMAGE_FLOAT_WIDTH, format.width())) },
        { "height", json_number(size(IMAGE_FLOAT_HEIGHT, format.height())) }, { "alignment", int(alignment) },
        { "altText", sstr(format.stringProperty(IMAGE_ALT_TEXT)) } };
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(IMAGE_MIME), encoded(payload));
    data->setData(QString::fromLatin1(IMAGE_BYTES_MIME), stored->second);
    if (const QImage image = decode_picture(stored->second); !image.isNull())
        data->setImageData(image);
    return data;
}

bool FloatingObjects::copy_selected_image()
{
    std::unique_ptr<QMimeData> data = image_mime();
    if (!data)
        return false;
    // The clipboard takes ownership of the released mime data.
    QGuiApplication::clipboard()->setMimeData(data.release());
    return true;
}

bool FloatingObjects::cut_selected_image()
{
    // The picture is deleted only after the copy succeeds.
    if (!editable() || !selected_image() || !copy_selected_image())
        return false;
    return delete_selected_image();
}

bool FloatingObjects::paste_ombrine_image(const QMimeData &data)
{
    const QString payload_type = QString::fromLatin1(IMAGE_MIME);
    const QString bytes_type = QString::fromLatin1(IMAGE_BYTES_MIME);
    // Both of the program's own formats must be present. With exceptions off, malformed JSON
    // parses to a discarded value that is not an object, and the paste is refused.
    if (!editable() || !data.hasFormat(payload_type) || !data.hasFormat(bytes_type))
        return false;
    const QByteArray text = data.data(payload_type);
    const Json payload = Json::parse(text.begin(), text.end(), nullptr, false);
    if (!payload.is_object())
        return false;
    const QImage image = decode_picture(data.data(bytes_type));
    if (image.isNull())
        return false;
    QByteArray png;
    try {
        png = png_bytes(image); // whatever came in, pictures are kept as PNG
    } catch (const UserError &) {
        return false;
    }
    // Missing or non-positive sizes fall back to the pixel size.
    double width = number(payload, "width", image.width());
    double height = number(payload, "height", image.height());
    width = width > 0 ? width : image.width();
    height = height > 0 ? height : image.height();
    // The larger side is capped at the storable size. A 4368x1000 picture gives shrink 0.5, so it
    // becomes 2184x500.
    const double shrink = std::min(1.0, MAX_STORED_PICTURE / std::max(width, height));
    // Values outside 0–0xffff become AlignLeft. horizontal() later drops any non-horizontal bits.
    const double alignment_value = number(payload, "alignment", Qt::AlignLeft);
    const Qt::Alignment alignment = Qt::Alignment(
        alignment_value >= 0 && alignment_value <= 0xffff ? int(alignment_value) : int(Qt::AlignLeft));
    const Json *alt = member_or_null(payload, "altText");

    // Any open box text is written back before the document changes.
    finish_text_box_edit();
    const QString id = qstr(uid());
    editor_.project.extra[image_extra_name(sstr(id))] = png;
    editor_.document->addResource(QTextDocument::ImageResource, QUrl(image_resource_name(id)), image);
    QTextImageFormat format;
    format.setName(image_resource_name(id));
    format.setWidth(std::max(1.0, width * shrink));
    format.setHeight(std::max(1.0, height * shrink));
    if (alt && alt->is_string() && !alt->get<std::string>().empty())
        format.setProperty(IMAGE_ALT_TEXT, qstr(alt->get<std::string>()));
    clear_image_selection();
    clear_text_box_selection();
    // A pasted picture is followed by the default paragraph rather than the fixed-height one.
    insert_picture_paragraph(format, alignment, false);
    return true;
}

std::optional<ImageState> FloatingObjects::selected_image_state()
{
    const std::optional<ObjectEntry> picture = selected_image();
    if (!picture)
        return std::nullopt;
    return ImageState { picture->position, picture->layout(),
        horizontal(editor_.document->findBlock(picture->position).blockFormat().alignment()) };
}

// The hook is optional, and nothing happens without a selected picture.
void FloatingObjects::image_properties()
{
    if (selected_image() && editor_.menu_hooks.image_properties)
        editor_.menu_hooks.image_properties();
}

// ---- the selected text box -------------------------------------------------

bool FloatingObjects::set_selected_text_box_layout(const QString &layout)
{
    // Boxes always float, so "inline" is refused.
    static const QStringList LAYOUTS = { QStringLiteral("front"), QStringLiteral("behind"), QStringLiteral("square"),
        QStringLiteral("topbottom") };
    const std::optional<ObjectEntry> box = selected_text_box();
    if (!box || !editable() || !LAYOUTS.contains(layout))
        return false;
    Json map = box->box;
    map["layout"] = sstr(layout);
    write_box(box->position, map);
    after_change();
    return true;
}

bool FloatingObjects::change_selected_text_box_z(int delta)
{
    const std::optional<ObjectEntry> box = selected_text_box();
    if (!box || !editable())
        return false;
    Json map = box->box;
    // The sum is stored as is. Reading it back through z() clamps it to ±100000.
    map["z"] = box->z() + delta;
    write_box(box->position, map);
    after_change(false);
    return true;
}

bool FloatingObjects::set_selected_text_box_properties(const Json &changes)
{
    const std::optional<ObjectEntry> box = selected_text_box();
    if (!box || !editable() || !changes.is_object())
        return false;
    Json map = box->box;
    // The changes are merged key by key at the top level only, replacing whole values.
    for (const auto &[key, value] : changes.items())
        map[key] = value;
    const BookLayout &layout = *editor_.page_layout;
    // The width and height are clamped to 24–9600. The x and y values are clamped so the box stays
    // on the page: on a 600-wide page a 200-wide box at x 500 moves to 400, and a box wider than
    // the page goes to x 0.
    const double width = std::clamp(number(map, "width", BOX_WIDTH), 24.0, 9600.0);
    const double height = std::clamp(number(map, "height", BOX_HEIGHT), 24.0, 9600.0);
    map["width"] = json_number(width);
    map["height"] = json_number(height);
    map["x"] = json_number(std::clamp(number(map, "x", 0), 0.0, std::max(0.0, layout.width() - width)));
    map["y"] = json_number(std::clamp(number(map, "y", 0), 0.0, std::max(0.0, layout.height() - height)));
    write_box(box->position, map);
    after_change();
    return true;
}

bool FloatingObjects::delete_selected_text_box()
{
    const std::optional<ObjectEntry> box = selected_text_box();
    if (!box || !editable())
        return false;
    // An open editor is dropped without writing its text back, before its anchor disappears.
    if (TextBoxEditor *open = box_editor_.release()) {
        open->hide();
        open->deleteLater();
    }
    QTextCursor cursor(editor_.document);
    cursor.setPosition(box->position);
    cursor.setPosition(box->position + 1, QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.endEditBlock();
    box_.reset();
    editor_.setFocus();
    editor_.cursor_updated();
    return true;
}

void FloatingObjects::text_box_properties()
{
    if (selected_text_box() && editor_.menu_hooks.text_box_properties)
        editor_.menu_hooks.text_box_properties();
}

// ---- editing a text box on the page ----------------------------------------

bool FloatingObjects::start_text_box_edit(const QString &first_text)
{
    // The editor is created once per edit and laid over the box as a child of the viewport.
    // first_text, the key that started the edit, is typed into it.
    const std::optional<ObjectEntry> box = selected_text_box();
    if (!box || !editable())
        return false;
    if (!box_editor_) {
        box_editor_ = std::make_unique<TextBoxEditor>(box->box, editor_.document->defaultFont(), editor_.viewport());
        TextBoxEditor *field = box_editor_.get();
        // Every keystroke reports both a box edit and a change to the editor.
        connect(field, &QTextEdit::textChanged, this, [this] {
            emit textBoxEdited();
            emit editor_.changed();
        });
        connect(field, &QTextEdit::cursorPositionChanged, &editor_, &PagedEditor::positionChanged);
        connect(field, &QTextEdit::selectionChanged, &editor_, &PagedEditor::positionChanged);
        connect(field, &TextBoxEditor::cancelRequested, this, &FloatingObjects::cancel_text_box_edit);
        reposition_editor();
        field->show();
    }
    box_editor_->setFocus(Qt::OtherFocusReason);
    if (!first_text.isEmpty())
        box_editor_->insertPlainText(first_text);
    editor_.viewport()->update();
    return true;
}

void FloatingObjects::finish_text_box_edit()
{
    // The pointer is released before anything else, so the reposition_editor and resolve calls
    // made while writing back see no open editor and return at once.
    TextBoxEditor *field = box_editor_.release();
    if (!field)
        return;
    field->hide();
    field->deleteLater();
    const std::optional<ObjectEntry> box = selected_text_box();
    // The box record is rewritten only when the field was edited, storing both plain text and
    // HTML.
    if (box && editable() && field->edited()) {
        Json map = box->box;
        map["text"] = sstr(field->toPlainText());
        map["html"] = sstr(field->toHtml());
        write_box(box->position, map);
        after_change(false);
    }
    editor_.setFocus(Qt::OtherFocusReason);
    editor_.viewport()->update();
}

void FloatingObjects::cancel_text_box_edit()
{
    // The typed text is discarded, and changed is still emitted.
    TextBoxEditor *field = box_editor_.release();
    if (!field)
        return;
    field->hide();
    field->deleteLater();
    editor_.setFocus(Qt::OtherFocusReason);
    editor_.viewport()->update();
    emit editor_.changed();
}

bool FloatingObjects::editing_text_box() const
{
    return box_editor_ != nullptr;
}

TextBoxEditor *FloatingObjects::text_box_editor() const
{
    return box_editor_.get();
}

std::optional<BoxEdit> FloatingObjects::open_box_edit() const
{
    // Returns nothing unless an editor is open on a selected box and holds edits.
    if (!box_editor_ || !box_ || !box_editor_->edited())
        return std::nullopt;
    return BoxEdit { box_->id, box_editor_->toPlainText(), box_editor_->toHtml() };
}

void FloatingObjects::reposition_editor()
{
    if (!box_editor_)
        return;
    const std::optional<ObjectEntry> box = selected_text_box();
    if (!box)
        return;
    const std::optional<QRectF> rect = screen_rect(*box);
    if (!rect)
        return;
    // The editor sits 1 px inside the box's screen rect and is at least 24 by 24.
    QRectF inner = rect->adjusted(1, 1, -1, -1);
    inner.setSize(inner.size().expandedTo(QSizeF(24, 24)));
    box_editor_->setGeometry(inner.toRect());
}

// ---- painting, keys, menus ---------------------------------------------------

void FloatingObjects::paint_layer(QPainter &painter, int page, bool behind)
{
    // The page layout draws the objects in front of or behind the text, depending on the behind
    // flag.
    editor_.page_layout->paint_objects(&painter, page, behind, editor_.night_mode);
}

void FloatingObjects::paint_selection(QPainter &painter)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // A picture gets a 1.5 px outline and a box a 2 px one. Resize handles are drawn only when the
    // document is editable.
    if (const std::optional<ObjectEntry> picture = selected_image()) {
        if (const std::optional<QRectF> rect = screen_rect(*picture)) {
            painter.setPen(QPen(SELECTION_COLOUR, 1.5));
            painter.drawRect(*rect);
            if (!editor_.read_only)
                painter.fillRect(image_handle(*rect), SELECTION_COLOUR);
        }
    }
    if (const std::optional<ObjectEntry> box = selected_text_box()) {
        if (const std::optional<QRectF> rect = screen_rect(*box)) {
            painter.setPen(QPen(SELECTION_COLOUR, 2));
            painter.drawRect(*rect);
            if (!editor_.read_only) {
                const QRectF handle = box_handle(*rect).adjusted(2, 2, -2, -2);
                painter.setBrush(Qt::white);
                painter.drawRect(handle);
            }
        }
    }
    painter.restore();
}

bool FloatingObjects::key_press(QKeyEvent *event)
{
    const int key = event->key();
    const bool deleting = key == Qt::Key_Delete || key == Qt::Key_Backspace;
    // Returning false leaves the key to the editor's normal handling.
    if (editor_.read_only)
        return false;
    // With a box selected and no editor open, Delete and Backspace remove the box and Enter opens
    // its editor. Printable text without Ctrl opens the editor starting with that text.
    if (!box_editor_ && selected_text_box()) {
        if (deleting)
            return delete_selected_text_box();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return start_text_box_edit();
        const QString text = event->text();
        if (!(event->modifiers() & Qt::ControlModifier) && !text.isEmpty() && text.front().isPrint())
            return start_text_box_edit(text);
        return false;
    }
    // Selecting a box clears the picture selection, so only a selected picture can be deleted
    // here.
    return deleting && selected_image() && delete_selected_image();
}

bool FloatingObjects::select_for_menu(QPointF point)
{
    // The topmost floating object by rank is chosen first. Failing that, any picture under the
    // point is taken, including inline ones.
    if (const std::optional<ObjectEntry> top = topmost_floating_at(point)) {
        top->picture ? select_image(top->position) : select_text_box(top->position);
        return true;
    }
    if (const std::optional<ObjectEntry> picture = picture_at(point)) {
        select_image(picture->position);
        return true;
    }
    return false;
}

} // namespace ombrine
