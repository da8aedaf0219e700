/*
 * Maps a QTextDocument onto book pages and paints, converts coordinates for and prints those
 * pages. Edits reported by the document are queued in `pending_` with the earliest dirty position,
 * and every public query first calls refresh(), which re-lays out only when the layout key
 * (revision, body size, settings generation, widow/orphan flag) or the pending edits call for it.
 * Layout picks one engine: a TextFlow from the factory when wrapping objects exist, ProtectedPages
 * when widow/orphan control is on and there is no flow, top-level table or image, or else Qt's own
 * layout cut into bands one body height tall. Anchored wrapping objects take two passes: they are
 * placed against a base flow built without them, then the final flow includes them at those
 * places. Painting, hit geometry and page conversions all dispatch on whichever engine was built.
 */
#include "layout/book_layout.h"

#include "layout/object_scan.h"
#include "layout/page_painting.h"

#include "common/errors.h"
#include "model/fonts.h"
#include "model/format_properties.h"
#include "model/project.h"
#include "model/text_formats.h"

#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <cmath>

namespace ombrine {
namespace {

// Fallback colours for draw_page when the caller passes an invalid colour: body text and running
// heads differ.
const QColor DEFAULT_TEXT_COLOUR(0x19, 0x19, 0x19);
const QColor DEFAULT_HEAD_COLOUR(0x33, 0x33, 0x33);
// More queued edits than this and the previous flow is not offered for reuse, so the next flow is
// built from scratch.
constexpr int MAX_REUSABLE_CHANGES = 64;
// Half-pixel tolerance at band boundaries: a line whose top lies within it of a band's bottom is
// drawn in the next band, not this one.
constexpr double BAND_EDGE = 0.5;

// Looks only at the root frame's direct child frames, so a table nested inside another frame is
// not seen here.
bool has_table(const QTextDocument &document)
{
    for (QTextFrame *frame : document.rootFrame()->childFrames()) {
        if (qobject_cast<QTextTable *>(frame))
            return true;
    }
    return false;
}

// allFormats() can hold formats no text uses, so an image format there only triggers the fragment
// walk that confirms a real image.
bool has_image(const QTextDocument &document)
{
    const QList<QTextFormat> formats = document.allFormats();
    if (std::none_of(formats.begin(), formats.end(), [](const QTextFormat &format) { return format.isImageFormat(); }))
        return false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                return true;
        }
    }
    return false;
}

// Only these two modes displace text; any other layout value floats over or under the text without
// wrapping.
bool wraps(const QString &mode)
{
    return mode == QLatin1String("square") || mode == QLatin1String("topbottom");
}

// Missing keys, non-numbers and NaN or infinity all give the fallback.
double number_or(const Json &map, std::string_view key, double fallback)
{
    const Json *value = member_or_null(map, key);
    return value && value->is_number() && std::isfinite(value->get<double>()) ? value->get<double>() : fallback;
}

// A box with no string layout counts as "front".
QString box_layout(const Json &box)
{
    const Json *layout = member_or_null(box, "layout");
    return layout && layout->is_string() ? qstr(layout->get<std::string>()) : QStringLiteral("front");
}

// Only an object-valued "anchor" makes a box anchored; null, a string or a number do not.
bool box_anchored(const Json &box)
{
    const Json *anchor = member_or_null(box, "anchor");
    return anchor && anchor->is_object();
}

// Keeps absurd stored geometry (a broken or hostile file) from reaching the
// painter or the flow.
QRectF sane_rect(double x, double y, double width, double height)
{
    constexpr double LIMIT = 32760;
    // Non-finite x and y become 0 and non-finite sizes 96; then, for example, x 1e9 clamps to
    // 32760 and width -5 to 0.
    const auto finite = [](double value, double fallback) { return std::isfinite(value) ? value : fallback; };
    return QRectF(std::clamp(finite(x, 0), -LIMIT, LIMIT), std::clamp(finite(y, 0), -LIMIT, LIMIT),
        std::clamp(finite(width, 96), 0.0, LIMIT), std::clamp(finite(height, 96), 0.0, LIMIT));
}

// Pages where two object lists differ.
std::vector<int> changed_pages(const std::vector<WrapObject> &before, const std::vector<WrapObject> &after)
{
    // Each object with no equal object in the other list contributes its page, from both sides:
    // moving one object from page 2 to page 3 yields {2, 3}. Equality is WrapObject's operator==.
    std::vector<int> pages;
    for (const auto *list : { &before, &after }) {
        const auto &other = list == &before ? after : before;
        for (const WrapObject &object : *list) {
            if (std::find(other.begin(), other.end(), object) == other.end())
                pages.push_back(object.page);
        }
    }
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

// hasProperty separates an absent property from one stored as zero, so absent ones take the
// fallback.
double real_property(const QTextFormat &format, int property, double fallback)
{
    return format.hasProperty(property) ? format.doubleProperty(property) : fallback;
}

// Lower-cased so anchor keywords compare case-insensitively; a missing or non-string value gives
// an empty string, which aligned() treats as "use the offset".
QString lower_text(const Json &map, std::string_view key)
{
    const Json *value = member_or_null(map, key);
    return value && value->is_string() ? qstr(value->get<std::string>()).toLower() : QString();
}

// Position of an object of `size` along a span: alignment wins over the offset.
double aligned(const QString &alignment, double base, double span, double size, double offset)
{
    // Inside and outside are centred here. With base 0, span 600 and size 100: centre gives 250,
    // right or bottom gives 500, left or top gives 0, and any other word gives 0 plus the offset.
    if (alignment == QLatin1String("center") || alignment == QLatin1String("inside")
        || alignment == QLatin1String("outside"))
        return base + (span - size) / 2;
    if (alignment == QLatin1String("right") || alignment == QLatin1String("bottom"))
        return base + span - size;
    if (alignment == QLatin1String("left") || alignment == QLatin1String("top"))
        return base;
    return base + offset;
}

} // namespace

// Each BodyGeometry query goes to the flow when one was built and to Qt's document layout
// otherwise, so callers get one answer whichever engine is active.
QRectF BodyGeometry::block_bounding_rect(const QTextBlock &block) const
{
    return flow_ ? flow_->block_bounding_rect(block) : document_->documentLayout()->blockBoundingRect(block);
}

QRectF BodyGeometry::frame_bounding_rect(QTextFrame *frame) const
{
    return flow_ ? flow_->frame_bounding_rect(frame) : document_->documentLayout()->frameBoundingRect(frame);
}

int BodyGeometry::hit_test(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    return flow_ ? flow_->hit_test(point, accuracy) : document_->documentLayout()->hitTest(point, accuracy);
}

// Compares a copy of `other` whose revision is overwritten with this one, so the result is true
// when the keys differ at most in revision.
bool BookLayout::LayoutKey::same_but_revision(const LayoutKey &other) const
{
    LayoutKey copy = other;
    copy.revision = revision;
    return copy == *this;
}

// Settings are derived before the first refresh() so the first layout key carries the real
// settings generation and widow flag.
BookLayout::BookLayout(QTextDocument *document, const Project &project, TextFlowFactory flow_factory)
    : document_(document)
    , settings_(project.settings)
    , manifest_(project.manifest)
    , flow_factory_(std::move(flow_factory))
{
    derive_from_settings();
    document_->documentLayout(); // the document reports content changes only once it has a layout
    // The document is the context object, so Qt drops this connection if the document is destroyed
    // first.
    connection_ = QObject::connect(document_, &QTextDocument::contentsChange, document_,
        [this](int position, int removed, int added) { changed(position, removed, added); });
    // Qt lays a change out only after announcing it, and says contentsChanged
    // once it has.
    laid_out_connection_ = QObject::connect(
        document_, &QTextDocument::contentsChanged, document_, [this] { qt_layout_behind_ = false; });
    // Lays out once so page_count_ and the engines are valid before any query.
    refresh();
}

BookLayout::~BookLayout()
{
    close();
}

// Disconnects both lambdas that capture `this`; the destructor calls it too, so it may run twice.
void BookLayout::close()
{
    QObject::disconnect(connection_);
    QObject::disconnect(laid_out_connection_);
}

// Does not re-lay out itself: a changed settings generation makes the next refresh() do so.
void BookLayout::set_project(const Project &project)
{
    settings_ = project.settings;
    manifest_ = project.manifest;
    derive_from_settings();
}

// `wanted` gathers only the settings that move text; the generation rises only when that set
// differs, so edits to other settings leave the layout as it is.
void BookLayout::derive_from_settings()
{
    geometry_ = PageGeometry::from_settings(settings_);
    Json wanted { { "font", value_or(settings_, "font", nullptr) }, { "fontSize", value_or(settings_, "fontSize", nullptr) },
        { "tabWidth", value_or(settings_, "tabWidth", 720) },
        { "margins",
            Json::array({ value_or(settings_, "inside", nullptr), value_or(settings_, "outside", nullptr),
                value_or(settings_, "gutter", nullptr), value_or(settings_, "top", nullptr),
                value_or(settings_, "mirrored", nullptr) }) } };
    if (wanted != layout_settings_) {
        layout_settings_ = std::move(wanted);
        ++settings_generation_;
    }
    const Json *widow = member_or_null(settings_, "widowOrphanControl");
    // Widow/orphan control is on unless the setting is present and exactly the boolean false.
    widow_orphan_ = !widow || !widow->is_boolean() || widow->get<bool>();
}

// Keeps the smallest changed position across edits, records every edit for flow reuse and drops
// the object and suppression caches that depended on the old text.
void BookLayout::changed(int position, int removed, int added)
{
    dirty_position_ = dirty_position_ ? std::min(*dirty_position_, position) : position;
    pending_.push_back({ position, removed, added });
    qt_layout_behind_ = true;
    objects_key_.reset();
    suppression_cache_.clear();
}

double BookLayout::width() const
{
    return page_geometry().page_width;
}
double BookLayout::height() const
{
    return page_geometry().page_height;
}

// The document's page size wins when it has a positive width; otherwise the width comes from the
// page geometry.
double BookLayout::body_width() const
{
    const QSizeF size = document_->pageSize();
    return size.width() > 0 ? size.width() : page_geometry().body_width();
}

double BookLayout::body_height() const
{
    const QSizeF size = document_->pageSize();
    return size.height() > 0 ? size.height() : page_geometry().body_height();
}

double BookLayout::left(int page) const
{
    return page_geometry().left(page);
}

// Mirrors the priority of lay_out(): a flow, if built, shadows protected pages, which shadow Qt's
// layout.
BookLayout::Engine BookLayout::engine() const
{
    return flow_ ? Engine::Flow : protected_ ? Engine::Protected : Engine::Native;
}

// Revision plus everything that can move text without a recorded edit; refresh() compares it with
// the last key.
BookLayout::LayoutKey BookLayout::current_key() const
{
    LayoutKey key;
    key.revision = document_->revision();
    key.body_width = body_width();
    key.body_height = body_height();
    key.settings_generation = settings_generation_;
    key.widow_orphan = widow_orphan_;
    return key;
}

// No wrap objects means no flow, and the caller then falls back to protected pages or Qt's layout.
std::unique_ptr<TextFlow> BookLayout::build_flow(const LayoutKey &key, std::vector<WrapObject> objects,
    std::unique_ptr<TextFlow> previous, const std::vector<WrapObject> &previous_objects, bool reusable)
{
    if (objects.empty())
        return nullptr;
    TextFlowInput input { document_, key.body_width, key.body_height, page_geometry(), std::move(objects) };
    // Reuse is offered only with the queued edits and the pages whose objects changed, so the
    // factory can limit what it redoes.
    if (previous && reusable) {
        input.previous = previous.get();
        input.changes = pending_;
        input.changed_pages = changed_pages(previous_objects, input.objects);
    }
    return flow_factory_(input);
}

// Never below one page, even for an empty document or an engine reporting zero.
void BookLayout::count_pages()
{
    if (flow_)
        page_count_ = std::max(1, flow_->page_count());
    else if (protected_)
        page_count_ = std::max(1, protected_->page_count());
    else
        page_count_ = std::max(1, document_->pageCount());
}

// Both caches are cleared up front because the anchored-object placement below queries geometry
// while the engines are being rebuilt.
void BookLayout::lay_out(const LayoutKey &key)
{
    suppression_cache_.clear();
    anchored_places_.clear();
    const bool only_revision = key_ && key_->same_but_revision(key);
    // Reuse needs an unchanged layout apart from revision, at least one recorded edit and no more
    // than MAX_REUSABLE_CHANGES of them.
    const bool reusable = only_revision && !pending_.empty() && pending_.size() <= size_t(MAX_REUSABLE_CHANGES);

    std::vector<WrapObject> placed;
    std::vector<AnchoredObject> anchored_wraps;
    // Without a flow factory no wrap objects are gathered, so no flow can be built.
    if (flow_factory_) {
        for (const AnchoredObject &object : anchored()) {
            if (object.picture) {
                const QTextImageFormat &image = object.image;
                if (!wraps(image.stringProperty(IMAGE_LAYOUT)))
                    continue;
                // Anchored images are held back: their place depends on where the text ends up.
                if (!image_anchor_data(image).is_null()) {
                    anchored_wraps.push_back(object);
                    continue;
                }
                const QRectF rect = sane_rect(real_property(image, IMAGE_FLOAT_X, 0),
                    real_property(image, IMAGE_FLOAT_Y, 0), real_property(image, IMAGE_FLOAT_WIDTH, 96),
                    real_property(image, IMAGE_FLOAT_HEIGHT, 96));
                // A negative stored page becomes page 0.
                placed.push_back({ image.stringProperty(IMAGE_LAYOUT), std::max(0, image.intProperty(IMAGE_FLOAT_PAGE)),
                    rect.x(), rect.y(), rect.width(), rect.height() });
            } else {
                const QString mode = box_layout(object.box);
                if (!wraps(mode))
                    continue;
                // Anchored boxes wait for the second pass like anchored images.
                if (box_anchored(object.box)) {
                    anchored_wraps.push_back(object);
                    continue;
                }
                const QRectF rect = sane_rect(number_or(object.box, "x", 0), number_or(object.box, "y", 0),
                    number_or(object.box, "width", 288), number_or(object.box, "height", 144));
                // Page number clamped before conversion, so -3 gives 0 and 1e9 gives 1e6 rather
                // than overflowing int.
                placed.push_back({ mode, std::max(0, int(std::clamp(number_or(object.box, "page", 0), 0.0, 1e6))),
                    rect.x(), rect.y(), rect.width(), rect.height() });
            }
        }
    }

    // Starts from the fixed objects; anchored objects are appended once placed.
    std::vector<WrapObject> objects = placed;
    // The current engines are moved out so queries during placement see only the base flow, or
    // Qt's layout if that is null.
    std::unique_ptr<TextFlow> previous = std::move(flow_);
    std::unique_ptr<ProtectedPages> previous_protected = std::move(protected_);
    if (!anchored_wraps.empty()) {
        // Place the anchored objects against the layout without them.
        flow_ = build_flow(key, placed, std::move(base_flow_), base_objects_, reusable);
        base_objects_ = placed;
        // Page count of the base layout, which place_image and text_box_geometry clamp against.
        count_pages();
        for (const AnchoredObject &object : anchored_wraps) {
            std::pair<int, QRectF> place;
            if (object.picture) {
                // These calls reach refresh(), which returns at once while `refreshing_` is set,
                // so they read the base flow.
                place = place_image(object.position, object.image);
            } else {
                place = text_box_geometry(object.position, object.box);
            }
            // Stored by document position so later geometry queries return exactly the place the
            // flow used.
            anchored_places_[object.position] = place;
            const QString mode
                = object.picture ? object.image.stringProperty(IMAGE_LAYOUT) : box_layout(object.box);
            objects.push_back({ mode, place.first, place.second.x(), place.second.y(), place.second.width(),
                place.second.height() });
        }
        // Kept for reuse by the next layout's first pass.
        base_flow_ = std::move(flow_);
    } else {
        base_flow_.reset();
        base_objects_.clear();
    }
    // The final flow reuses the previous final flow, diffed against the objects it held.
    flow_ = build_flow(key, objects, std::move(previous), flow_objects_, reusable);
    flow_objects_ = std::move(objects);

    // Protected pages only when widow/orphan control is on, no flow was built and there is no
    // top-level table or image.
    const bool use_protected = key.widow_orphan && !flow_ && !has_table(*document_) && !has_image(*document_);
    if (use_protected) {
        // Rebuilds from the earliest dirty position only when just the revision moved and an edit
        // was recorded; otherwise protected pages start from position 0.
        const bool reuse = previous_protected && only_revision && dirty_position_;
        const int dirty = reuse ? *dirty_position_ : 0;
        protected_ = std::make_unique<ProtectedPages>(
            document_, key.body_height, reuse ? previous_protected.get() : nullptr, dirty);
    }
}

int BookLayout::refresh()
{
    if (refreshing_)
        return page_count_; // geometry asked for while placing anchored objects
    const LayoutKey key = current_key();
    const bool same_settings = key_ && key_->same_but_revision(key);
    // A revision change without a recorded edit means Qt has not announced the change yet.
    const bool new_revision = key_ && key.revision != key_->revision;
    // Listeners of a change may ask before Qt has laid it out, and even before
    // this layout has heard of it: reading Qt's layout then would keep a stale
    // page picture, so the last layout answers until the change has settled.
    const bool qt_behind = qt_layout_behind_ || (new_revision && pending_.empty());
    // Answers from the previous layout until Qt's layout has caught up.
    if (same_settings && qt_behind)
        return page_count_;
    // Formatting alone leaves the revision as it was: a reported change is what counts.
    if (!same_settings || new_revision || !pending_.empty()) {
        // Set around lay_out() so nested refresh() calls from anchored placement do not recurse.
        refreshing_ = true;
        lay_out(key);
        refreshing_ = false;
        // The key, dirty position, queue and object cache are reset only after layout succeeds.
        key_ = key;
        dirty_position_.reset();
        pending_.clear();
        objects_key_.reset();
    }
    // Counted on every call so a settled engine's count is picked up even when no new layout was
    // needed.
    count_pages();
    return page_count_;
}

BodyGeometry BookLayout::geometry()
{
    refresh();
    return BodyGeometry(document_, flow_.get());
}

QTextLayout *BookLayout::text_layout(const QTextBlock &block)
{
    refresh();
    return flow_ ? flow_->text_layout(block) : block.layout();
}

// Returns the body-coordinate span covered by the pages. In Qt's layout pages are equal bands:
// with band 700, pages {4, 2} give (1400, 3500); protected pages have uneven heights and answer
// themselves.
std::pair<double, double> BookLayout::source_bounds(const std::vector<int> &pages)
{
    refresh();
    if (pages.empty())
        return { 0, 0 };
    if (protected_)
        return protected_->bounds(pages);
    const auto [low, high] = std::minmax_element(pages.begin(), pages.end());
    const double band = body_height();
    return { *low * band, (*high + 1) * band };
}

// Qt layout example: band 700, top margin 72, body y 1500 gives page 2 and page y 1500 - 1400 + 72
// = 172, with x shifted by that page's left edge. Negative y stays on page 0.
std::pair<int, QPointF> BookLayout::body_to_page(QPointF body)
{
    refresh();
    const double top = page_geometry().top;
    if (protected_) {
        const auto [page, local] = protected_->to_page(body);
        return { page, local + QPointF(left(page), top) };
    }
    const double band = body_height();
    const int page = std::max(0, int(std::floor(body.y() / band)));
    return { page, QPointF(body.x() + left(page), body.y() - page * band + top) };
}

// The y is clamped just under the band height so a point on the page's bottom edge maps into this
// page, not the next.
QPointF BookLayout::page_to_body(int page, QPointF point)
{
    refresh();
    const double top = page_geometry().top;
    if (protected_)
        return protected_->to_source(page, QPointF(point.x() - left(page), point.y() - top));
    const double band = body_height();
    const double y = std::clamp(point.y() - top, 0.0, band - 0.01);
    return QPointF(point.x() - left(page), y + page * band);
}

// Finds the page position of the character at `position`: the block's rectangle plus the line's
// top and the character's x; an offset outside every line falls back to the first line.
std::pair<int, QPointF> BookLayout::anchor_page_position(int position)
{
    refresh();
    const QTextBlock block = document_->findBlock(std::max(0, position));
    // An invalid block gives the body's top-left on page 0.
    if (!block.isValid())
        return { 0, QPointF(left(0), page_geometry().top) };
    const QRectF rect = geometry().block_bounding_rect(block);
    const QTextLayout *layout = text_layout(block);
    QPointF point = rect.topLeft();
    if (layout && layout->lineCount() > 0) {
        const int offset = std::max(0, position) - block.position();
        QTextLine line = layout->lineForTextPosition(offset);
        if (!line.isValid())
            line = layout->lineAt(0);
        point += QPointF(line.cursorToX(offset), line.y());
    }
    auto [page, local] = body_to_page(point);
    // Clamped so an anchor beyond the last laid-out page lands on the last page.
    return { std::clamp(page, 0, page_count_ - 1), local };
}

std::pair<int, QRectF> BookLayout::floating_image_geometry(
    const QTextFragment *fragment, const QTextImageFormat &format)
{
    // A null fragment becomes position -1, which place_image treats as unanchored.
    return floating_image_geometry(fragment ? fragment->position() : -1, format);
}

std::pair<int, QRectF> BookLayout::floating_image_geometry(int position, const QTextImageFormat &format)
{
    refresh();
    // Only anchored wrapping images are in anchored_places_; all others are computed fresh.
    if (position >= 0 && wraps(format.stringProperty(IMAGE_LAYOUT))) {
        if (const auto placed = anchored_places_.find(position); placed != anchored_places_.end())
            return placed->second;
    }
    return place_image(position, format);
}

// The stored x and y are offsets that aligned() uses only when no alignment applies; an unanchored
// image uses them directly on its stored page.
std::pair<int, QRectF> BookLayout::place_image(int position, const QTextImageFormat &format)
{
    const QRectF size = sane_rect(real_property(format, IMAGE_FLOAT_X, 0), real_property(format, IMAGE_FLOAT_Y, 0),
        real_property(format, IMAGE_FLOAT_WIDTH, 96), real_property(format, IMAGE_FLOAT_HEIGHT, 96));
    const double width = size.width();
    const double height = size.height();
    const double x_offset = size.x();
    const double y_offset = size.y();
    const Json anchor = image_anchor_data(format);
    if (anchor.is_null() || position < 0) {
        // page_count_ is at least 1, so the clamp range is never empty.
        const int page = std::clamp(format.intProperty(IMAGE_FLOAT_PAGE), 0, page_count_ - 1);
        return { page, size };
    }

    const auto [page, point] = anchor_page_position(position);
    const PageGeometry geometry = page_geometry();
    const QRectF body = geometry.body_rect(page);
    // On mirrored layouts odd pages swap the inside and outside margins.
    const bool odd_mirrored = geometry.mirrored && page % 2 != 0;

    double h_base = 0;
    double h_span = geometry.page_width;
    const QString h_relative = anchor.contains("hRelative") ? lower_text(anchor, "hRelative") : QStringLiteral("page");
    if (h_relative == QLatin1String("margin") || h_relative == QLatin1String("column")) {
        h_base = body.left();
        h_span = body.width();
    } else if (h_relative == QLatin1String("character")) {
        h_base = point.x();
        h_span = 0;
    } else if (h_relative == QLatin1String("leftmargin")) {
        // The left margin strip runs from the page edge (base 0) to the body's left side.
        h_span = body.left();
    } else if (h_relative == QLatin1String("rightmargin")) {
        h_base = body.right();
        h_span = std::max(0.0, geometry.page_width - body.right());
    } else if (h_relative == QLatin1String("insidemargin")) {
        // Inside margin is the left strip on even or unmirrored pages and the right strip on odd
        // mirrored pages; outside is the opposite.
        h_base = odd_mirrored ? body.right() : 0;
        h_span = odd_mirrored ? std::max(0.0, geometry.page_width - body.right()) : body.left();
    } else if (h_relative == QLatin1String("outsidemargin")) {
        h_base = odd_mirrored ? 0 : body.right();
        h_span = odd_mirrored ? body.left() : std::max(0.0, geometry.page_width - body.right());
    }

    double v_base = 0;
    double v_span = geometry.page_height;
    const QString v_relative = anchor.contains("vRelative") ? lower_text(anchor, "vRelative") : QStringLiteral("page");
    if (v_relative == QLatin1String("margin")) {
        v_base = body.top();
        v_span = body.height();
    } else if (v_relative == QLatin1String("paragraph") || v_relative == QLatin1String("line")) {
        v_base = point.y();
        v_span = 0;
    } else if (v_relative == QLatin1String("topmargin")) {
        v_span = body.top();
    } else if (v_relative == QLatin1String("bottommargin")) {
        v_base = body.bottom();
        v_span = std::max(0.0, geometry.page_height - body.bottom());
    }

    // Alignment overrides the offset; an empty or unknown alignment keeps base plus offset.
    const double x = aligned(lower_text(anchor, "hAlign"), h_base, h_span, width, x_offset);
    const double y = aligned(lower_text(anchor, "vAlign"), v_base, v_span, height, y_offset);
    return { page, QRectF(x, y, width, height) };
}

std::pair<int, QRectF> BookLayout::text_box_geometry(int position, const Json &box)
{
    refresh();
    // Only anchored wrapping boxes were placed by the flow pass, so only they come from the cache.
    if (box_anchored(box)) {
        if (wraps(box_layout(box))) {
            if (const auto placed = anchored_places_.find(position); placed != anchored_places_.end())
                return placed->second;
        }
    }
    // Box size defaults to 288 by 144 when width or height is missing or not finite.
    const QRectF rect = sane_rect(number_or(box, "x", 0), number_or(box, "y", 0), number_or(box, "width", 288),
        number_or(box, "height", 144));
    // A box from Word stands on the page where its paragraph is.
    const int page = box_anchored(box) ? anchor_page_position(position).first
                                       : int(std::clamp(number_or(box, "page", 0), 0.0, double(page_count_ - 1)));
    return { page, rect };
}

// Returns (suppress header, suppress footer) for a page: true when any block whose first line
// starts on that page carries the flag. Cached until the next layout or edit.
std::pair<bool, bool> BookLayout::suppression(int page)
{
    refresh();
    if (const auto cached = suppression_cache_.find(page); cached != suppression_cache_.end())
        return cached->second;
    const BodyGeometry body = geometry();
    // Page top converted to body coordinates, then probed one unit below it to find the first
    // block near the page start.
    const double page_top = page_to_body(page, QPointF(left(page), page_geometry().top)).y();
    const int position = body.hit_test(QPointF(0, page_top + 1), Qt::FuzzyHit);
    std::pair<bool, bool> result { false, false };
    for (QTextBlock block = document_->findBlock(std::max(0, position)); block.isValid(); block = block.next()) {
        const QRectF rect = body.block_bounding_rect(block);
        const QTextLayout *layout = text_layout(block);
        const double first_line = rect.top() + (layout && layout->lineCount() > 0 ? layout->lineAt(0).y() : 0);
        const int first_page = body_to_page(QPointF(rect.left(), first_line)).first;
        // Blocks are in order, so the first one starting past this page ends the search.
        if (first_page > page)
            break;
        // Blocks carried over from the previous page do not count.
        if (first_page == page) {
            const QTextBlockFormat format = block.blockFormat();
            result.first = result.first || format.boolProperty(SUPPRESS_HEADER);
            result.second = result.second || format.boolProperty(SUPPRESS_FOOTER);
        }
    }
    suppression_cache_[page] = result;
    return result;
}

// Objects grouped by (page, behind), rebuilt only when the revision or layout key differs from the
// last build.
const BookLayout::ObjectGroups &BookLayout::output_objects()
{
    refresh();
    const std::pair<int, LayoutKey> key { document_->revision(), *key_ };
    if (objects_key_ && *objects_key_ == key)
        return objects_;
    objects_.clear();
    for (const AnchoredObject &object : anchored()) {
        if (object.picture) {
            const QString layout = object.image.stringProperty(IMAGE_LAYOUT);
            if (!floating_layout(layout))
                continue;
            // Images whose resource the document cannot supply are left out rather than drawn
            // empty.
            if (!document_->resource(QTextDocument::ImageResource, QUrl(object.image.name())).isValid())
                continue;
            const auto [page, rect] = floating_image_geometry(object.position, object.image);
            objects_[{ page, layout == QLatin1String("behind") }].push_back(
                { true, object.image.intProperty(IMAGE_Z), rect, object.image.name(), nullptr });
        } else {
            const auto [page, rect] = text_box_geometry(object.position, object.box);
            const Json z = value_or(object.box, "z", 0);
            objects_[{ page, box_layout(object.box) == QLatin1String("behind") }].push_back(
                { false, z.is_number_integer() ? int(std::clamp<long long>(z.get<long long>(), INT_MIN, INT_MAX)) : 0,
                    rect, QString(), object.box });
        }
    }
    // Document order breaks ties, so a stable sort by (z, pictures first).
    for (auto &[group, objects] : objects_)
        std::stable_sort(objects.begin(), objects.end(), [](const OutputObject &a, const OutputObject &b) {
            // Lower z first; at equal z pictures come before boxes; paint order puts later entries
            // on top.
            return std::pair(a.z, !a.picture) < std::pair(b.z, !b.picture);
        });
    objects_key_ = key;
    return objects_;
}

// Scanned once per revision and shared by lay_out() and output_objects().
const std::vector<AnchoredObject> &BookLayout::anchored()
{
    if (scan_revision_ != document_->revision()) {
        scan_ = anchored_objects(*document_);
        scan_revision_ = document_->revision();
    }
    return scan_;
}

// Draws one (page, behind) group in its sorted order; draw_page calls it before the text for
// behind objects and after for the rest.
void BookLayout::paint_objects(QPainter *painter, int page, bool behind, bool night)
{
    const ObjectGroups &groups = output_objects();
    const auto group = groups.find({ page, behind });
    if (group == groups.end())
        return;
    for (const OutputObject &object : group->second) {
        if (object.picture) {
            const QVariant resource = document_->resource(QTextDocument::ImageResource, QUrl(object.resource));
            // A resource may be stored as either QImage or QPixmap; a null result is skipped.
            const QImage image
                = resource.canConvert<QImage>() ? resource.value<QImage>() : resource.value<QPixmap>().toImage();
            if (!image.isNull())
                painter->drawImage(object.rect, image);
        } else {
            draw_text_box(painter, object.box, object.rect, document_->defaultFont(), night);
        }
    }
}

// Draws the slice of Qt's layout between `top` and `bottom`, shifted by `shift` onto the page,
// clipped a pixel wider than the body.
void BookLayout::paint_band(QPainter *painter, double top, double bottom, double shift,
    const QList<QAbstractTextDocumentLayout::Selection> &selections, const QColor &colour)
{
    painter->save();
    painter->translate(0, shift);
    const QRectF clip(-1, top, body_width() + 2, bottom - top);
    painter->setClipRect(clip, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, colour);
    context.selections = selections;
    // With selections present Qt draws everything in the clip so highlights appear, accepting the
    // extra line it draws.
    if (!selections.isEmpty()) {
        context.clip = clip;
        document_->documentLayout()->draw(painter, context);
        painter->restore();
        return;
    }
    // Qt also draws the line before the first one in its clip, and a clipped
    // line still lands in a PDF's text layer: outside tables, draw exactly the
    // lines whose top lies in the band (one at the edge belongs below it).
    QAbstractTextDocumentLayout *layout = document_->documentLayout();
    // With top 700 and bottom 1400: a line at 699.6 belongs here and a line at 1399.6 belongs to
    // the next band.
    const auto in_band = [&](double y) { return y >= top - BAND_EDGE && y < bottom - BAND_EDGE; };
    painter->setPen(colour);
    const int start = std::max(0, layout->hitTest(QPointF(0, top), Qt::FuzzyHit));
    QTextTable *drawn_table = nullptr;
    for (QTextBlock block = document_->findBlock(start); block.isValid(); block = block.next()) {
        // A table is drawn whole by Qt, clipped to its rectangle within the band shrunk by
        // BAND_EDGE; its later blocks share the same table and are skipped.
        if (QTextTable *table = QTextCursor(block).currentTable()) {
            if (table == drawn_table)
                continue;
            drawn_table = table;
            const QRectF rect = layout->frameBoundingRect(table);
            if (rect.top() >= bottom - BAND_EDGE)
                break;
            context.clip = rect.intersected(clip.adjusted(0, BAND_EDGE, 0, -BAND_EDGE));
            if (!context.clip.isEmpty())
                layout->draw(painter, context);
            continue;
        }
        const QTextLayout *lines = block.layout();
        const double block_top = lines->position().y();
        // Blocks are in vertical order, so the first block starting below the band ends the loop.
        if (block_top >= bottom - BAND_EDGE)
            break;
        for (int i = 0; i < lines->lineCount(); ++i) {
            const double line_top = block_top + lines->lineAt(i).y();
            if (in_band(line_top))
                draw_block_line(painter, block, i, line_top, document_->defaultFont());
        }
    }
    painter->restore();
}

void BookLayout::paint_text(
    QPainter *painter, int page, const QList<QAbstractTextDocumentLayout::Selection> &selections, const QColor &colour)
{
    if (flow_) {
        flow_->draw_page(painter, page, selections, colour);
        return;
    }
    // Protected pages without selections draw their placed lines one by one; the block is looked
    // up again only when the line's block changes.
    if (protected_ && selections.isEmpty()) {
        painter->setPen(colour);
        const auto [first, last] = protected_->page_lines(page);
        const auto &lines = protected_->lines();
        QTextBlock block;
        for (int i = first; i < last; ++i) {
            const PlacedLine &placed = lines[size_t(i)];
            if (!block.isValid() || block.position() != placed.block_position)
                block = document_->findBlock(placed.block_position);
            draw_block_line(painter, block, placed.line_index, placed.top, document_->defaultFont());
        }
        return;
    }
    // With selections each region of the source is painted as a band shifted onto the page.
    if (protected_) {
        for (const PageRegion &region : protected_->regions(page))
            paint_band(painter, region.source_top, region.source_bottom, region.shift, selections, colour);
        return;
    }
    // Qt layout: page 2 with band 700 draws source 1400 to 2100 moved up by 1400.
    const double band = body_height();
    paint_band(painter, page * band, (page + 1) * band, -page * band, selections, colour);
}

// Up to three strings each from the "header" and "footer" settings, aligned left, centre and right
// in that order; empty or non-string entries are skipped.
void BookLayout::paint_running_heads(QPainter *painter, int page, const QColor &colour)
{
    const auto [no_header, no_footer] = suppression(page);
    const PageGeometry geometry = page_geometry();
    const Json family = value_or(settings_, "font", DEFAULT_FONT);
    QFont font = manuscript_font(family.is_string() ? qstr(family.get<std::string>()) : QString());
    // A fixed pixel size, independent of the manuscript font size.
    font.setPixelSize(13);
    painter->save();
    painter->setFont(font);
    painter->setPen(colour);
    const auto draw_texts = [&](std::string_view key, const QRectF &band) {
        const Json *texts = member_or_null(settings_, key);
        if (!texts || !texts->is_array())
            return;
        static constexpr Qt::Alignment ALIGNMENTS[] = { Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight };
        for (size_t i = 0; i < std::min<size_t>(3, texts->size()); ++i) {
            const Json &text = (*texts)[i];
            if (!text.is_string() || text.get<std::string>().empty())
                continue;
            const QString shown = running_head_text(qstr(text.get<std::string>()), page, page_count_, settings_, manifest_);
            painter->drawText(band, int(ALIGNMENTS[i] | Qt::AlignVCenter), shown);
        }
    };
    if (!no_header)
        draw_texts("header", geometry.header_band(page));
    if (!no_footer)
        draw_texts("footer", geometry.footer_band(page));
    painter->restore();
}

// Layers are drawn behind objects, then text, then front objects, then running heads, each later
// one over the earlier.
void BookLayout::draw_page(QPainter *painter, int page, const QList<QAbstractTextDocumentLayout::Selection> &selections,
    const QColor &text_colour, bool include_floating)
{
    refresh();
    if (include_floating)
        paint_objects(painter, page, true);
    const PageGeometry geometry = page_geometry();
    painter->save();
    // Body text is drawn in body-local coordinates from here on.
    painter->translate(geometry.left(page), geometry.top);
    // A pixel either side: the outer borders of a full-width table straddle the body's edges.
    painter->setClipRect(QRectF(-1, 0, body_width() + 2, body_height()), Qt::IntersectClip);
    // An invalid colour picks separate defaults for body text and running heads.
    paint_text(painter, page, selections, text_colour.isValid() ? text_colour : DEFAULT_TEXT_COLOUR);
    painter->restore();
    if (include_floating)
        paint_objects(painter, page, false);
    paint_running_heads(painter, page, text_colour.isValid() ? text_colour : DEFAULT_HEAD_COLOUR);
}

// Exact twip sizes of the three named papers use Qt's named sizes; any other trim becomes a custom
// size in points (twips / 20), so 8640 by 12960 twips gives 432 by 648 points.
bool BookLayout::configure_device(QPagedPaintDevice *device) const
{
    const TrimSize trim = TrimSize::from_settings(settings_);
    QPageSize size;
    if (trim.width_twips == 12240 && trim.height_twips == 15840)
        size = QPageSize(QPageSize::Letter);
    else if (trim.width_twips == 11906 && trim.height_twips == 16838)
        size = QPageSize(QPageSize::A4);
    else if (trim.width_twips == 12240 && trim.height_twips == 20160)
        size = QPageSize(QPageSize::Legal);
    else
        size = QPageSize(QSizeF(trim.width_twips / 20.0, trim.height_twips / 20.0), QPageSize::Point,
            QStringLiteral("Ombrine trim"), QPageSize::ExactMatch);
    const QPageLayout::Orientation orientation = trim.landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
    // The expected size is transposed for landscape, matching how the device reports its full
    // rectangle.
    const QSizeF expected = trim.landscape ? size.size(QPageSize::Point).transposed() : size.size(QPageSize::Point);

    // A driver may accept a request and still substitute its nearest paper,
    // so success is what the device reports back, never the call's result.
    const auto matches = [&] {
        const QPageLayout current = device->pageLayout();
        const QSizeF full = current.fullRect(QPageLayout::Point).size();
        // Allows one point of rounding in each dimension.
        return current.orientation() == orientation && std::abs(full.width() - expected.width()) <= 1
            && std::abs(full.height() - expected.height()) <= 1;
    };
    // The full layout is tried first; if the device rejects or alters it, the individual setters
    // are tried and the report is checked again.
    if (device->setPageLayout(QPageLayout(size, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Point)) && matches())
        return true;
    device->setPageSize(size);
    device->setPageOrientation(orientation);
    device->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    return matches();
}

// Prints pages from `first` up to but excluding `end`; a negative `end` means through the last
// page.
void BookLayout::output(QPagedPaintDevice *device, int first, int end)
{
    refresh();
    QPainter painter;
    if (!painter.begin(device))
        throw UserError(QStringLiteral("Could not open the output device"));
    const int last = end < 0 ? page_count_ : std::min(page_count_, end);
    try {
        for (int page = std::max(0, first); page < last; ++page) {
            // QPainter::begin already opened the first page, so a new page is requested only
            // before each later one.
            if (page > std::max(0, first) && !device->newPage())
                throw UserError(QStringLiteral("Output device rejected a new page"));
            painter.save();
            // Layout units are taken as 96 per inch and scaled to the device's resolution.
            painter.scale(device->logicalDpiX() / 96.0, device->logicalDpiY() / 96.0);
            draw_page(&painter, page);
            painter.restore();
        }
    } catch (...) {
        painter.end();
        throw;
    }
    painter.end();
}

} // namespace ombrine
