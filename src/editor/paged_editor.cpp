/*
 * Lays a QTextDocument out as a grid of pages through BookLayout and draws it, page by page,
 * inside a scroll area with rulers along the top and left. Screen points, page-local points and
 * body (layout) points are converted through page_origin, zoom and the layout's
 * page_to_body/body_to_page. All of these read the same state: zoom, gap, multiple_pages and the
 * scroll bar values. Edits start a short repagination timer, and caret moves go through
 * cursor_updated. Mouse input is handed to PointerDispatch, while touch, wheel and zoom are
 * handled here. set_project must build page_layout before any geometry or painting call, because
 * several methods use it without a check.
 */
#include "editor/paged_editor.h"

#include "editor/editor_styles.h"
#include "editor/formatting_marks.h"
#include "editor/object_gestures.h"
#include "editor/page_ruler.h"
#include "editor/pointer_dispatch.h"
#include "editor/selection_move.h"
#include "editor/table_resize.h"
#include "common/ids.h"
#include "layout/book_layout.h"
#include "model/format_properties.h"
#include "model/manuscript_hooks.h"
#include "model/mapping.h"
#include "model/package.h"
#include "model/text_formats.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QScroller>
#include <QScrollerProperties>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

namespace ombrine {
namespace {

// After this many milliseconds the single-shot timer clears m_typing_open, which closes the
// current typing burst.
constexpr int TYPING_GROUP_MS = 1250;
// Delay between the first edit of a burst and the layout refresh in repaginate.
constexpr int REPAGINATE_MS = 35;
constexpr int BLINK_MS = 500;
const QColor WORKSPACE_COLOR{"#e4e7e9"};
const QColor NIGHT_FOREGROUND{"#f2ebe5"};

// One shadow pass under a page. The page rect grows by spread on every side, shifts down by
// offset, and is filled with a dark colour of this alpha.
struct ShadowLayer
{
    double spread, offset;
    int alpha;
};

// Prefers a pixel size, then converts points at 96 px per inch (12 pt gives 16 px), and falls back
// to 16 px when the font has neither.
double default_pixel_size(const QTextDocument *document)
{
    const QFont font = document->defaultFont();
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() > 0 ? font.pointSizeF() * 96.0 / 72.0 : 16.0;
}

// Black or white, whichever reads better on `background`.
QColor readable_on(const QColor &background)
{
    // Uses the Rec. 709 luminance weights. Pure yellow gives about 0.93 and so gets dark ink,
    // while pure blue gives about 0.07 and gets light ink.
    const double luminance = 0.2126 * background.redF() + 0.7152 * background.greenF() + 0.0722 * background.blueF();
    return luminance > 0.55 ? QColor("#20251f") : QColor("#f7f4ef");
}

} // namespace

// The overlays object gets a callback that repaints the viewport whenever its selections change.
PagedEditor::PagedEditor(QWidget *parent) : QAbstractScrollArea(parent), overlays([this] { viewport()->update(); })
{
    // Strong focus and input-method support are needed for typing and preedit. Mouse tracking
    // sends moves without a pressed button to PointerDispatch. Opaque painting is correct because
    // paintEvent fills the whole viewport first.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFrameShape(QFrame::NoFrame);

    // Overshoot is turned off in both directions, so kinetic scrolling stops exactly at the scroll
    // range ends.
    QScroller *scroller = QScroller::scroller(viewport());
    QScrollerProperties properties = scroller->scrollerProperties();
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy, QScrollerProperties::OvershootAlwaysOff);
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, QScrollerProperties::OvershootAlwaysOff);
    scroller->setScrollerProperties(properties);

    // The document is parented to the editor. The cursor and every helper below are built after
    // it, because they take the editor and reach the document through it.
    document = new QTextDocument(this);
    cursor = QTextCursor(document);
    m_pointer = std::make_unique<PointerDispatch>(*this);
    m_objects = std::make_unique<FloatingObjects>(*this);
    m_object_gestures = std::make_unique<ObjectGestures>(*this, *m_objects);
    // Object gestures are registered with the pointer dispatcher before table resizing.
    m_pointer->add(m_object_gestures.get());
    m_table_resize = std::make_unique<TableResize>(*this);
    m_pointer->add(m_table_resize.get());
    m_move = std::make_unique<SelectionMove>(*this);
    m_rulers = std::make_unique<PageRulers>(*this);
    // Reserves left and top strips of ruler thickness; set_ruler_visible later changes them.
    setViewportMargins(ruler::THICKNESS, ruler::THICKNESS, 0, 0);
    // The toolbar's image row drives the selected picture through these.
    FloatingObjects *objects = m_objects.get();
    // Returns a null Json when no image is selected. Otherwise it returns the layout name and the
    // alignment flags as an int.
    image_hooks.selected_image_state = [objects]() -> Json {
        const std::optional<ImageState> state = objects->selected_image_state();
        if (!state)
            return nullptr;
        return { { "layout", state->layout.toStdString() }, { "alignment", int(state->alignment) } };
    };
    image_hooks.set_selected_image_layout = [objects](const QString &layout) { objects->set_selected_image_layout(layout); };
    image_hooks.align_selected_image = [objects](Qt::Alignment alignment) { objects->align_selected_image(alignment); };
    image_hooks.change_selected_image_z = [objects](int delta) { objects->change_selected_image_z(delta); };
    image_hooks.image_properties = [objects] { objects->image_properties(); };
    image_hooks.delete_selected_image = [objects] { objects->delete_selected_image(); };

    // Repagination is single-shot, so it runs once for each start. The blink timer repeats for the
    // caret's whole lifetime.
    m_repaginate.setSingleShot(true);
    m_repaginate.setInterval(REPAGINATE_MS);
    connect(&m_repaginate, &QTimer::timeout, this, &PagedEditor::repaginate);
    m_blink.setInterval(BLINK_MS);
    connect(&m_blink, &QTimer::timeout, this, &PagedEditor::blink);
    m_blink.start();
    m_typing_group.setSingleShot(true);
    m_typing_group.setInterval(TYPING_GROUP_MS);
    connect(&m_typing_group, &QTimer::timeout, this, [this] { m_typing_open = false; });

    // Either scroll bar moving repaints the view. Document edits go to contents_changed, and
    // layout size changes go to update_scrollbars.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PagedEditor::scrolled);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &PagedEditor::scrolled);
    connect(document, &QTextDocument::contentsChanged, this, &PagedEditor::contents_changed);
    connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &PagedEditor::update_scrollbars);

    setObjectName(QStringLiteral("manuscriptEditor"));
    setAccessibleName(QStringLiteral("Manuscript"));
    setAccessibleDescription(QStringLiteral(
        "Editable paged manuscript. Arrow keys move the caret; Shift selects text. This custom control does not "
        "expose UI Automation text ranges."));

    // Starts with a fresh book project, so page_layout exists before the first paint or geometry
    // query.
    set_project(new_project("book"));
}

PagedEditor::~PagedEditor()
{
    // The layout is closed before members are destroyed.
    if (page_layout)
        page_layout->close();
}

void PagedEditor::set_project(const Project &next)
{
    // The open typing burst ends first, so one burst never spans two projects.
    end_typing_group();
    // The old layout is closed and dropped before the document is rebuilt under it.
    if (page_layout) {
        page_layout->close();
        page_layout.reset();
    }
    overlays.clear();
    m_objects->reset();
    project = next;
    {
        // Blocking document signals keeps contents_changed from firing for the bulk rebuild. That
        // call would otherwise sync the registry, start repagination and emit changed.
        const QSignalBlocker blocker(document);
        populate(*document, project, manuscript_hooks());
    }
    // The new layout is built over the document as it now stands, so it needs no extra refresh
    // here.
    page_layout = std::make_unique<BookLayout>(document, project);
    cursor = QTextCursor(document);
    cursor.movePosition(QTextCursor::Start);
    // For an empty, unstyled document, the caret gets the project's font and size (EB Garamond 12
    // when unset), so the first typed text uses them.
    if (document->isEmpty() && document->begin().blockFormat().property(PARAGRAPH_STYLE).toString().isEmpty()) {
        Json run{{"text", ""},
                 {"font", value_or(project.settings, "font", Json("EB Garamond"))},
                 {"size", value_or(project.settings, "fontSize", Json(12))}};
        cursor.setCharFormat(char_format(run));
    }
    // Caches and highlights tied to the old text are dropped, the page floor is cleared, and the
    // view returns to the top left.
    synced_registry_text.clear();
    spelling.clear();
    crutch_highlights.clear();
    m_night_key.reset();
    m_page_count_floor = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    update_scrollbars();
    viewport()->update();
}

// Unlike set_project, this keeps the document, caret and layout and only passes the project to the
// layout.
void PagedEditor::set_current_project(const Project &captured)
{
    project = captured;
    if (page_layout)
        page_layout->set_project(project);
}

// ---- geometry ------------------------------------------------------------

int PagedEditor::page_count() const
{
    // Never fewer than one page. m_page_count_floor can raise the count when the caret sits past
    // the last laid-out page (see cursor_updated).
    return std::max({1, page_layout ? page_layout->pages() : 1, m_page_count_floor});
}

QSizeF PagedEditor::layout_size() const
{
    // With no layout, this is a US Letter page at 96 px per inch (8.5 × 11 in), scaled by zoom.
    if (!page_layout)
        return {816 * zoom, 1056 * zoom};
    return {page_layout->width() * zoom, page_layout->height() * zoom};
}

int PagedEditor::page_columns() const
{
    if (!multiple_pages)
        return 1;
    const double w = layout_size().width();
    // Leaves 48 px of margin (24 on each side, matching page_origin). For example, with an 1800 px
    // viewport, 816 px pages and a gap of 20: (1752 + 20) / 836 ≈ 2.1, so 2 columns.
    const double available = std::max(1, viewport()->width() - 48);
    const int columns = int(std::floor((available + gap) / std::max(1.0, w + gap)));
    // Clamped so a two-page document never gets three columns, and at least one column always
    // remains.
    return std::clamp(columns, 1, page_count());
}

int PagedEditor::page_rows() const
{
    const int columns = page_columns();
    // Ceiling division: 5 pages in 2 columns give 3 rows.
    return (page_count() + columns - 1) / columns;
}

double PagedEditor::grid_width() const
{
    const int columns = page_columns();
    return columns * layout_size().width() + (columns - 1) * gap;
}

QPointF PagedEditor::page_origin(int page) const
{
    const int columns = page_columns();
    const QSizeF size = layout_size();
    // Pages fill the grid row by row.
    const int row = page / columns;
    const int column = page % columns;
    // The grid is centred but never placed closer than 24 px to the left edge. Subtracting the
    // scroll values makes the result a viewport coordinate.
    const double x = std::max(24.0, (viewport()->width() - grid_width()) / 2) + column * (size.width() + gap)
                     - horizontalScrollBar()->value();
    // The first row starts one gap below the content top.
    const double y = gap + row * (size.height() + gap) - verticalScrollBar()->value();
    return {x, y};
}

QRectF PagedEditor::page_rect(int page) const
{
    return {page_origin(page), layout_size()};
}

std::vector<int> PagedEditor::visible_pages() const
{
    // Selects whole rows that touch the band from scroll to scroll + viewport height. With stride
    // 1076, gap 20, scroll 1500 and an 800 px viewport: first_row = floor(1480 / 1076) = 1 and
    // end_row = floor(2300 / 1076) + 1 = 3, so rows 1 and 2 are drawn.
    const double stride = layout_size().height() + gap;
    const double scroll = verticalScrollBar()->value();
    const int rows = page_rows();
    const int columns = page_columns();
    const int first_row = std::max(0, int(std::floor((scroll - gap) / stride)));
    const int end_row = std::min(rows, int(std::floor((scroll + viewport()->height()) / stride)) + 1);
    std::vector<int> pages;
    // The last row may be partly filled, so the range stops at page_count.
    for (int page = first_row * columns; page < std::min(page_count(), end_row * columns); ++page)
        pages.push_back(page);
    return pages;
}

std::optional<int> PagedEditor::page_at(QPointF point) const
{
    // Only visible pages are tested. Points in gaps, beside the grid or on off-screen pages give
    // nullopt.
    for (int page : visible_pages()) {
        if (page_rect(page).contains(point))
            return page;
    }
    return std::nullopt;
}

int PagedEditor::active_page()
{
    // The caret's page comes from the top-left of its body rect, clamped into the page range.
    // page_layout must exist.
    const QRectF body = cursor_body_rect(cursor);
    return std::clamp(page_layout->body_to_page(body.topLeft()).first, 0, page_count() - 1);
}

// Returns a 1.2 px wide caret rect in unzoomed body coordinates. The line's own height is used
// when the block has a laid-out line, and otherwise a fallback of at least 12 px (1.2 × the
// default font size).
QRectF PagedEditor::cursor_body_rect(const QTextCursor &at)
{
    const QTextBlock block = at.block();
    const double fallback_height = std::max(12.0, default_pixel_size(document) * 1.2);
    // An invalid block gives a rect at the body origin.
    if (!block.isValid())
        return {0, 0, 1.2, fallback_height};
    const QRectF rect = page_layout->geometry().block_bounding_rect(block);
    const QTextLayout *layout = page_layout->text_layout(block);
    const int offset = at.position() - block.position();
    if (layout) {
        const QTextLine line = layout->lineForTextPosition(offset);
        if (line.isValid())
            return {rect.left() + line.cursorToX(offset), rect.top() + line.y(), 1.2, line.height()};
    }
    return {rect.left(), rect.top(), 1.2, fallback_height};
}

QRectF PagedEditor::caret_rect()
{
    return screen_rect(cursor);
}

QRectF PagedEditor::screen_rect(const QTextCursor &at)
{
    // Goes from body to page-local coordinates, then scales by zoom and adds the page's viewport
    // origin. The width never drops below 1 px.
    const QRectF body = cursor_body_rect(at);
    const auto [page, local] = page_layout->body_to_page(body.topLeft());
    const QPointF origin = page_origin(std::clamp(page, 0, page_count() - 1));
    return {origin + local * zoom, QSizeF(std::max(1.0, zoom), body.height() * zoom)};
}

int PagedEditor::hit(QPointF point)
{
    int page = 0;
    if (const auto under = page_at(point)) {
        page = *under;
    } else {
        // Between or beside pages: the nearest grid cell.
        const QSizeF size = layout_size();
        const QPointF first = page_origin(0);
        const int columns = page_columns();
        const int column = std::clamp(int(std::floor((point.x() - first.x() + gap / 2.0) / (size.width() + gap))), 0,
                                      columns - 1);
        const int row = std::clamp(int(std::floor((point.y() - first.y() + gap / 2.0) / (size.height() + gap))), 0,
                                   std::max(0, page_rows() - 1));
        page = std::clamp(row * columns + column, 0, page_count() - 1);
    }
    // The page-local point is unzoomed and converted to body coordinates. A fuzzy hit test then
    // finds the nearest position, clamped to characterCount − 1, the last valid cursor position.
    const QPointF local = (point - page_origin(page)) / zoom;
    const QPointF body = page_layout->page_to_body(page, local);
    const int position = page_layout->geometry().hit_test(body, Qt::FuzzyHit);
    return std::clamp(position, 0, std::max(0, document->characterCount() - 1));
}

// ---- layout and scrolling ------------------------------------------------

void PagedEditor::contents_changed()
{
    // Restyling and registry sync happen on every edit. Reflow is only flagged, and the caret is
    // revealed after it.
    EditorStyles styles(*this);
    sync_registry(styles);
    m_reveal_after_reflow = true;
    m_night_key.reset();
    // The timer is not restarted while it is running, so it fires 35 ms after the first edit of a
    // burst rather than after the last one.
    if (!m_repaginate.isActive())
        m_repaginate.start();
    viewport()->update();
    emit changed();
}

void PagedEditor::repaginate()
{
    // Stopping the timer matters because the method can also be called directly.
    m_repaginate.stop();
    if (!page_layout)
        return;
    page_layout->refresh();
    // After a refresh the real page count is known, so the caret-driven page floor is dropped.
    m_page_count_floor = 0;
    update_scrollbars();
    // The caret is scrolled into view only when an edit or a deferred caret move asked for it and
    // the editor has focus. A wheel scroll clears the request.
    if (hasFocus() && m_reveal_after_reflow)
        ensure_cursor_visible();
    m_reveal_after_reflow = false;
    viewport()->update();
    emit positionChanged();
    emit visibleChanged();
}

void PagedEditor::update_scrollbars()
{
    const QSizeF size = layout_size();
    // Total height is one gap above the first row plus, for each row, a page and the gap after it.
    // focus_scroll_floor, when set, keeps the range at least that tall.
    const double content_height = gap + page_rows() * (size.height() + gap);
    int maximum = std::max(0, int(std::lround(content_height - viewport()->height())));
    if (focus_scroll_floor)
        maximum = std::max(maximum, *focus_scroll_floor);
    verticalScrollBar()->setRange(0, maximum);
    verticalScrollBar()->setPageStep(viewport()->height());
    // A line step is 1.4 × the default font size at the current zoom, and never less than 12 px.
    verticalScrollBar()->setSingleStep(std::max(12, int(std::lround(default_pixel_size(document) * 1.4 * zoom))));
    horizontalScrollBar()->setRange(0, std::max(0, int(std::lround(grid_width() + 48 - viewport()->width()))));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(std::max(12, int(std::lround(24 * zoom))));
    // The rulers are placed again because the scroll bar ranges can change the viewport's size.
    m_rulers->place();
}

void PagedEditor::ensure_cursor_visible()
{
    // Skipped while hidden or while repagination is pending, because caret geometry is stale until
    // the layout refreshes.
    if (!isVisible() || m_repaginate.isActive())
        return;
    const QRectF caret = caret_rect();
    const QRect view = viewport()->rect();
    QScrollBar *vertical = verticalScrollBar();
    // Scrolls once the caret comes within 20 px of an edge, and leaves it 30 px inside. A caret
    // top at 5 with the view top at 0 scrolls by floor(5 − 30) = −25, which puts the caret at 30.
    if (caret.top() < view.top() + 20)
        vertical->setValue(vertical->value() + int(std::floor(caret.top() - (view.top() + 30))));
    else if (caret.bottom() > view.bottom() - 20)
        vertical->setValue(vertical->value() + int(std::ceil(caret.bottom() - (view.bottom() - 30))));
    QScrollBar *horizontal = horizontalScrollBar();
    if (caret.left() < view.left() + 20)
        horizontal->setValue(horizontal->value() + int(std::floor(caret.left() - (view.left() + 30))));
    else if (caret.right() > view.right() - 20)
        horizontal->setValue(horizontal->value() + int(std::ceil(caret.right() - (view.right() - 30))));
}

void PagedEditor::cursor_updated()
{
    // A collapsed caret on text-box character data gets a plain format in the project font, so
    // typing does not carry the text-box property on.
    if (!cursor.hasSelection() && cursor.charFormat().hasProperty(TEXT_BOX_DATA)) {
        Json run{{"text", ""},
                 {"font", value_or(project.settings, "font", Json("EB Garamond"))},
                 {"size", value_or(project.settings, "fontSize", Json(12))}};
        cursor.setCharFormat(char_format(run));
    }
    // The caret is shown and the blink restarts, so a moving caret never blinks off right away.
    m_caret_visible = true;
    m_blink.start();
    // While reflow is pending, revealing the caret is left to repaginate. Otherwise a caret on a
    // page past the count raises the floor and the scroll range.
    if (m_repaginate.isActive()) {
        m_reveal_after_reflow = true;
    } else {
        const int page = active_page();
        if (page >= page_count()) {
            m_page_count_floor = page + 1;
            update_scrollbars();
        }
        ensure_cursor_visible();
    }
    viewport()->update();
    emit positionChanged();
    // Input method queries are refreshed only while the editor holds focus.
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
}

void PagedEditor::scrolled()
{
    viewport()->update();
    emit visibleChanged();
}

// The deltas are ignored because page_origin reads the scroll values directly, so a repaint is
// enough.
void PagedEditor::scrollContentsBy(int, int)
{
    viewport()->update();
}

void PagedEditor::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    update_scrollbars();
    // While a zoom's deferred pass is pending, a resize keeps the anchored point where it was on
    // screen.
    if (m_zoom_anchor)
        restore_anchor(*m_zoom_anchor);
    emit visibleChanged();
}

// ---- zoom and view modes -------------------------------------------------

PagedEditor::ZoomAnchor PagedEditor::anchor_at(QPointF screen)
{
    // Uses the page under the point. Failing that, it uses the visible page whose rect is nearest,
    // with distance zero inside a rect, and last the caret's page. local is stored unzoomed, so it
    // survives a zoom change.
    std::optional<int> page = page_at(screen);
    if (!page) {
        double best = std::numeric_limits<double>::max();
        for (int candidate : visible_pages()) {
            const QRectF rect = page_rect(candidate);
            const double dx = std::max({rect.left() - screen.x(), 0.0, screen.x() - rect.right()});
            const double dy = std::max({rect.top() - screen.y(), 0.0, screen.y() - rect.bottom()});
            if (dx * dx + dy * dy < best) {
                best = dx * dx + dy * dy;
                page = candidate;
            }
        }
    }
    if (!page)
        page = active_page();
    return {*page, (screen - page_origin(*page)) / zoom, screen};
}

void PagedEditor::restore_anchor(const ZoomAnchor &anchor)
{
    // Scrolls by the distance between where the anchored page point now lands and where it was on
    // screen.
    const QPointF now = page_origin(anchor.page) + anchor.local * zoom;
    const QPointF difference = now - anchor.screen;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + int(std::lround(difference.x())));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + int(std::lround(difference.y())));
}

void PagedEditor::set_zoom(int percent)
{
    // A Ctrl-wheel sets the anchor under the pointer. Any other zoom change keeps the viewport
    // centre fixed. Zoom is held between 50% and 200%.
    const ZoomAnchor anchor = m_pending_wheel_anchor ? *m_pending_wheel_anchor : anchor_at(QRectF(viewport()->rect()).center());
    m_pending_wheel_anchor.reset();
    zoom = std::clamp(percent / 100.0, 0.5, 2.0);
    update_scrollbars();
    restore_anchor(anchor);
    m_zoom_anchor = anchor;
    // The zero-delay pass repeats the fit after pending events, which may include a resize. The
    // serial lets only the latest zoom's pass run, so quick wheel steps do not undo each other.
    const int serial = ++m_zoom_serial;
    QTimer::singleShot(0, this, [this, serial] {
        if (serial != m_zoom_serial || !m_zoom_anchor)
            return;
        update_scrollbars();
        restore_anchor(*m_zoom_anchor);
        m_zoom_anchor.reset();
        viewport()->update();
        emit visibleChanged();
    });
    viewport()->update();
    emit visibleChanged();
}

void PagedEditor::switch_view(const std::function<void()> &change)
{
    // Remembers the caret page's screen y. After the change, the page's new top row is scrolled to
    // the same y, using page_origin's y formula without the scroll term.
    const int page = active_page();
    const double remembered_y = page_origin(page).y();
    change();
    update_scrollbars();
    const int row = page / page_columns();
    const double content_y = gap + row * (layout_size().height() + gap);
    verticalScrollBar()->setValue(int(std::lround(content_y - remembered_y)));
    ensure_cursor_visible();
    scrolled();
}

void PagedEditor::set_writing_view(bool on)
{
    // An unchanged mode still refreshes the scroll bars and view. Writing view forces a single
    // page with WRITING_GAP. Leaving it restores PRINT_GAP but keeps one page.
    if (on == writing_view()) {
        update_scrollbars();
        viewport()->update();
        return;
    }
    switch_view([this, on] {
        if (on) {
            multiple_pages = false;
            gap = WRITING_GAP;
        } else {
            gap = PRINT_GAP;
        }
    });
}

void PagedEditor::set_multiple_pages(bool on)
{
    if (on == multiple_pages) {
        update_scrollbars();
        viewport()->update();
        return;
    }
    switch_view([this, on] {
        // Turning multiple pages on brings back PRINT_GAP. Turning them off keeps the current gap.
        multiple_pages = on;
        if (on)
            gap = PRINT_GAP;
    });
}

void PagedEditor::set_ruler_visible(bool on)
{
    ruler_visible = on;
    // The ruler strips are removed by zeroing the left and top viewport margins.
    const int margin = on ? ruler::THICKNESS : 0;
    setViewportMargins(margin, margin, 0, 0);
    m_rulers->set_visible(on);
    update_scrollbars();
    viewport()->update();
}

// ---- painting ------------------------------------------------------------

Selections PagedEditor::paint_selections()
{
    // Builds every selection for the visible pages in layers: night colour, readable highlight
    // colours, overlays and checks, then the caret selection or the move's faded source.
    Selections selections;
    // Night mode: the whole text in a light colour, rebuilt per revision.
    if (night_mode && !document->isEmpty()) {
        // The whole-document night selection is cached per revision and character count.
        // contents_changed and set_project also reset the key.
        const std::pair<int, int> key{document->revision(), document->characterCount()};
        if (m_night_key != key) {
            QAbstractTextDocumentLayout::Selection all;
            all.cursor = QTextCursor(document);
            all.cursor.select(QTextCursor::Document);
            all.format.setForeground(NIGHT_FOREGROUND);
            m_night_selection = {all};
            m_night_key = key;
        }
        selections += m_night_selection;
    }
    // Highlighted runs without a text colour stay readable.
    const std::vector<int> pages = visible_pages();
    // Scans only the source range under the visible pages. It starts at the block hit at the top
    // bound and stops at the first block whose top reaches the bottom bound.
    if (!pages.empty()) {
        const auto [top, bottom] = page_layout->source_bounds(pages);
        int position = page_layout->geometry().hit_test(QPointF(0, top), Qt::FuzzyHit);
        for (QTextBlock block = document->findBlock(std::max(0, position)); block.isValid(); block = block.next()) {
            if (page_layout->geometry().block_bounding_rect(block).top() >= bottom)
                break;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QTextCharFormat format = fragment.charFormat();
                // Only fragments with a background and no explicit text colour get a readable
                // foreground. In day mode, a colour equal to text_color is skipped.
                if (!format.hasProperty(QTextFormat::BackgroundBrush) || format.hasProperty(QTextFormat::ForegroundBrush))
                    continue;
                const QColor colour = night_mode ? NIGHT_FOREGROUND : readable_on(format.background().color());
                if (!night_mode && colour == text_color)
                    continue; // already drawn in that colour
                QAbstractTextDocumentLayout::Selection readable;
                readable.cursor = QTextCursor(document);
                readable.cursor.setPosition(fragment.position());
                readable.cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                readable.format.setForeground(colour);
                selections.append(readable);
            }
        }
    }
    // Overlays, spelling and crutch highlights get the same readable-foreground rule as the text
    // runs above.
    Selections layered = overlays.selections();
    layered += spelling;
    layered += crutch_highlights;
    for (auto &selection : layered) {
        if (selection.format.hasProperty(QTextFormat::BackgroundBrush)
            && !selection.format.hasProperty(QTextFormat::ForegroundBrush))
            selection.format.setForeground(night_mode ? NIGHT_FOREGROUND
                                                      : readable_on(selection.format.background().color()));
    }
    m_marks.clear();
    if (!pages.empty()) {
        const auto [top, bottom] = page_layout->source_bounds(pages);
        // Marks are taken from the layered selections for the visible range. In night mode the
        // colour passed is an invalid QColor rather than text_color.
        m_marks = take_marks(*page_layout, layered, top, bottom, night_mode ? QColor() : text_color);
    }
    selections += layered;
    // During a selection move, the faded source replaces the usual selection highlight.
    if (const auto faded = m_move->faded_source()) {
        selections.append(*faded);
    } else if (cursor.hasSelection()) {
        QAbstractTextDocumentLayout::Selection own;
        own.cursor = cursor;
        own.format.setBackground(QColor(night_mode ? "#4a6680" : "#bcd9ed"));
        own.format.setForeground(QColor(night_mode ? "#f2ebe5" : "#20251f"));
        selections.append(own);
    }
    return selections;
}

void PagedEditor::paint_page(QPainter &painter, int page, const Selections &selections)
{
    const QRectF rect = page_rect(page);
    // Small multi-page zoom uses tighter corners. paintEvent's shadows use the same rule.
    const double radius = (multiple_pages && zoom <= 0.75) ? 5 : 8;
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.fillPath(shape, paper_color);
    // Objects may reach the paper's rounded corners; text never does, and a
    // rectangular clip spares Qt a path intersection for every marked range.
    const auto on_page = [&](bool rounded, const auto &paint) {
        // Each layer gets its own save/restore and clip, then is translated and scaled so painting
        // happens in unzoomed page-local coordinates.
        painter.save();
        if (rounded)
            painter.setClipPath(shape);
        else
            painter.setClipRect(rect);
        painter.translate(rect.topLeft());
        painter.scale(zoom, zoom);
        paint();
        painter.restore();
    };
    // Drawing order on the paper: objects behind the text, marks under the text, the text, marks
    // over the text, formatting marks (not at small multi-page zoom), then objects in front.
    on_page(true, [&] { m_objects->paint_layer(painter, page, true); });
    on_page(false, [&] {
        paint_marks(painter, page, m_marks, false);
        page_layout->draw_page(&painter, page, selections, text_color, false);
        paint_marks(painter, page, m_marks, true);
        if (markers && !(multiple_pages && zoom <= 0.75))
            draw_formatting_marks(*this, painter, page);
    });
    on_page(true, [&] { m_objects->paint_layer(painter, page, false); });
    // The faint outline is drawn after restore, so it is unclipped and unscaled.
    painter.setPen(QPen(QColor(96, 106, 112, 55), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

void PagedEditor::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    // The workspace_background hook, when set, replaces the flat workspace colour. Without a
    // layout only the background is painted.
    if (workspace_background)
        workspace_background(painter, viewport()->rect());
    else
        painter.fillRect(viewport()->rect(), WORKSPACE_COLOR);
    if (!page_layout)
        return;

    const Selections selections = paint_selections();
    // Pages within 16 px of the damaged area are repainted. When none match, every visible page is
    // painted.
    const QRectF update = QRectF(event->rect()).adjusted(-16, -16, 16, 16);
    std::vector<int> pages;
    const std::vector<int> visible = visible_pages();
    for (int page : visible) {
        if (page_rect(page).intersects(update))
            pages.push_back(page);
    }
    if (pages.empty())
        pages = visible;

    std::vector<ShadowLayer> shadows;
    // Fewer and lighter shadow passes at small multi-page zoom. Corners grow by 0.35 × spread so
    // the shadow follows the rounded paper.
    if (multiple_pages && zoom <= 0.65)
        shadows = {{3, 3, 24}};
    else if (multiple_pages)
        shadows = {{6, 5, 18}, {2, 3, 30}};
    else
        shadows = {{12, 8, 14}, {8, 6, 20}, {4, 4, 28}, {1.5, 2.5, 34}};
    const double radius = (multiple_pages && zoom <= 0.75) ? 5 : 8;
    painter.setPen(Qt::NoPen);
    // All shadows are drawn before any paper, so a page's shadow never covers a neighbouring page.
    for (int page : pages) {
        for (const ShadowLayer &layer : shadows) {
            const QRectF shadow = page_rect(page).adjusted(-layer.spread, -layer.spread, layer.spread, layer.spread)
                                      .translated(0, layer.offset);
            painter.setBrush(QColor(20, 28, 32, layer.alpha));
            painter.drawRoundedRect(shadow, radius + layer.spread * 0.35, radius + layer.spread * 0.35);
        }
    }
    for (int page : pages)
        paint_page(painter, page, selections);

    // The caret is drawn only with focus, no selection, the blink phase on and a writable editor.
    if (hasFocus() && !cursor.hasSelection() && m_caret_visible && !read_only) {
        const QRectF caret = caret_rect();
        painter.fillRect(caret, text_color);
        if (!preedit.isEmpty()) {
            painter.setPen(text_color);
            QFont font = cursor.charFormat().font();
            // The painter is unscaled here. A pixel-sized preedit font is scaled by zoom by hand,
            // while a point-sized font is left as it is.
            if (font.pixelSize() > 0)
                font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * zoom))));
            painter.setFont(font);
            painter.drawText(caret.bottomLeft(), preedit);
        }
    }
    // Object selection handles and move feedback are drawn last, in viewport coordinates, above
    // all pages.
    m_objects->paint_selection(painter);
    m_move->paint(painter);
}

void PagedEditor::blink()
{
    // Each tick flips the phase but repaints only the caret rect padded by 3 px. It skips the
    // repaint without focus or layout, or while a reflow is pending.
    m_caret_visible = !m_caret_visible;
    if (hasFocus() && page_layout && !m_repaginate.isActive())
        viewport()->update(caret_rect().adjusted(-3, -3, 3, 3).toAlignedRect());
}

void PagedEditor::mousePressEvent(QMouseEvent *event)
{
    // PointerDispatch gets the first chance at each event, and the base class sees it only when
    // nothing handled it. Release always goes to both.
    if (!m_pointer->press(event))
        QAbstractScrollArea::mousePressEvent(event);
}

void PagedEditor::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pointer->move(event))
        QAbstractScrollArea::mouseMoveEvent(event);
}

void PagedEditor::mouseReleaseEvent(QMouseEvent *event)
{
    m_pointer->release(event);
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void PagedEditor::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_pointer->double_click(event))
        QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void PagedEditor::wheelEvent(QWheelEvent *event)
{
    // Ctrl-wheel zooms by angle delta, or by pixel delta when there is none. The anchor under the
    // pointer is stored for set_zoom and cleared afterwards, even if step_zoom never used it.
    if (event->modifiers() & Qt::ControlModifier) {
        int delta = event->angleDelta().y();
        if (delta == 0)
            delta = event->pixelDelta().y();
        if (delta != 0) {
            m_pending_wheel_anchor = anchor_at(event->position());
            const int direction = delta > 0 ? 1 : -1;
            if (step_zoom)
                step_zoom(direction);
            else
                set_zoom(std::clamp(zoom_percent() + 10 * direction, 50, 200));
            m_pending_wheel_anchor.reset();
        }
        event->accept();
        return;
    }
    // Any plain scroll stops kinetic motion and cancels the pending caret reveal, so a reflow does
    // not pull the view back.
    QScroller::scroller(viewport())->stop();
    m_reveal_after_reflow = false;
    const QPoint pixels = event->pixelDelta();
    if (!pixels.isNull()) {
        // Shift or a mostly horizontal pixel delta scrolls sideways. With no x delta, y is used,
        // so Shift plus a vertical gesture still moves sideways.
        const bool sideways = (event->modifiers() & Qt::ShiftModifier) || std::abs(pixels.x()) > std::abs(pixels.y());
        if (sideways)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (pixels.x() != 0 ? pixels.x() : pixels.y()));
        else
            verticalScrollBar()->setValue(verticalScrollBar()->value() - pixels.y());
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool PagedEditor::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        // The rulers follow every viewport resize.
        m_rulers->place();
        break;
    case QEvent::ScrollPrepare: {
        auto *prepare = static_cast<QScrollPrepareEvent *>(event);
        // Kinetic scrolling is vertical only: the content range spans 0 to the vertical maximum,
        // and each scroll event sets the vertical bar.
        prepare->setViewportSize(viewport()->size());
        prepare->setContentPosRange(QRectF(0, 0, 0, verticalScrollBar()->maximum()));
        prepare->setContentPos(QPointF(0, verticalScrollBar()->value()));
        prepare->accept();
        return true;
    }
    case QEvent::Scroll: {
        auto *scroll = static_cast<QScrollEvent *>(event);
        verticalScrollBar()->setValue(int(std::lround(scroll->contentPos().y())));
        return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto *touch = static_cast<QTouchEvent *>(event);
        // Only touchscreen events with points are handled here. Everything else goes to the base
        // class.
        if (!touch->device() || touch->device()->type() != QInputDevice::DeviceType::TouchScreen
            || touch->points().isEmpty())
            break;
        // Only the first finger of a touch is followed. An event without that finger is accepted
        // and dropped.
        if (event->type() == QEvent::TouchBegin)
            m_touch_id = touch->points().first().id();
        const QEventPoint *point = nullptr;
        for (const QEventPoint &candidate : touch->points()) {
            if (candidate.id() == m_touch_id)
                point = &candidate;
        }
        if (!point)
            return true;
        QScroller *scroller = QScroller::scroller(viewport());
        const QPointF at = point->position();
        if (event->type() == QEvent::TouchBegin) {
            end_typing_group();
            scroller->stop();
            // The owner is chosen on touch begin. A touch on paper places the caret and drags a
            // selection. A touch on the workspace drives vertical kinetic scrolling with x
            // dropped.
            m_touch_owner = page_at(at) ? QStringLiteral("paper") : QStringLiteral("workspace");
        }
        if (m_touch_owner == QLatin1String("paper")) {
            if (event->type() == QEvent::TouchBegin) {
                setFocus(Qt::OtherFocusReason);
                cursor.setPosition(hit(at));
                cursor_updated();
            } else if (event->type() == QEvent::TouchUpdate) {
                cursor.setPosition(hit(at), QTextCursor::KeepAnchor);
                cursor_updated();
            }
        } else if (m_touch_owner == QLatin1String("workspace")) {
            const QPointF vertical(0, at.y());
            const auto stamp = touch->timestamp();
            if (event->type() == QEvent::TouchBegin)
                scroller->handleInput(QScroller::InputPress, vertical, stamp);
            else if (event->type() == QEvent::TouchUpdate)
                scroller->handleInput(QScroller::InputMove, vertical, stamp);
            else if (event->type() == QEvent::TouchEnd)
                scroller->handleInput(QScroller::InputRelease, vertical, stamp);
        }
        // The gesture state is reset on end or cancel. A cancel also stops any motion already
        // started.
        if (event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel) {
            if (event->type() == QEvent::TouchCancel)
                scroller->stop();
            m_touch_owner.clear();
            m_touch_id = -1;
        }
        event->accept();
        return true;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void PagedEditor::focusInEvent(QFocusEvent *event)
{
    // Showing the caret at once on focus avoids waiting for the next blink tick.
    m_caret_visible = true;
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void PagedEditor::focusOutEvent(QFocusEvent *event)
{
    // Losing focus closes the typing burst.
    end_typing_group();
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

bool PagedEditor::focusNextPrevChild(bool)
{
    // Returning false keeps Tab from moving focus out of the editor.
    return false; // Tab belongs to the text
}

} // namespace ombrine
