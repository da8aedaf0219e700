/*
 * Draws the horizontal and vertical page rulers along the editor's viewport and turns drags on
 * them into margin and paragraph-indent changes. RulerBase holds what both share: colors blended
 * from the palette and paper, the font, the background and the press check. Each ruler recomputes
 * its screen geometry from the project settings, active page and zoom on every paint and mouse
 * event. Margin handles on both rulers are driven through MarginDrag; the horizontal ruler also
 * reads indent markers across the selected blocks with indent_markers and writes dragged values,
 * computed by dragged_indent, as one undo step per drag. PageRulers creates both widgets and lays
 * them over the viewport's top and left edges.
 */
#include "editor/page_ruler.h"

#include "editor/paged_editor.h"
#include "layout/page_geometry.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <cmath>

namespace ombrine {

namespace {

// An eighth of an inch is 180 twips (1440 / 8), the step used to count ticks below.
constexpr double EIGHTH_INCH = 12; // document pixels
// Values within 0.05 pixels of the first block's count as equal.
constexpr double MIXED_TOLERANCE = 0.05;
// Ruler y of each marker: first-line, hanging, left, right.
constexpr double MARKER_Y[] = { 6, 29, 39, 29 };

// Mixes each channel as share_of_a of `a` plus the rest of `b`, rounded, and sets alpha directly:
// red 200 and 100 at 0.82 gives 182.
QColor blend(const QColor &a, const QColor &b, double share_of_a, int alpha)
{
    auto mix = [&](double x, double y) { return int(std::lround(x * share_of_a + y * (1 - share_of_a))); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), alpha);
}

// Whole inches (every 8th tick) get 9 pixels, half inches 6, other eighths 3.
int tick_length(int index)
{
    return index % 8 == 0 ? 9 : index % 4 == 0 ? 6 : 3;
}

// An 11-pixel-wide triangle at `at`; with `down` the apex points down and lies 4.5 below,
// otherwise it points up.
QPolygonF triangle(QPointF at, bool down)
{
    const double base = down ? at.y() - 3.5 : at.y() + 3.5;
    const double apex = down ? at.y() + 4.5 : at.y() - 4.5;
    return QPolygonF({ QPointF(at.x() - 5.5, base), QPointF(at.x() + 5.5, base), QPointF(at.x(), apex) });
}

PageGeometry page_geometry_of(const PagedEditor &editor)
{
    return PageGeometry::from_settings(editor.project.settings);
}

// Trim sizes are stored portrait, so the horizontal ruler spans the width unless the page is
// landscape, and the vertical ruler the reverse.
int displayed_twips(const Json &settings, bool horizontal)
{
    const TrimSize trim = TrimSize::from_settings(settings);
    return horizontal == !trim.landscape ? trim.width_twips : trim.height_twips;
}

} // namespace

// Marker values are in document pixels: first-line is left margin plus list offset plus text
// indent, hanging and left both equal left margin plus list offset, right is the right margin; the
// list offset is the list's indent level times the document's indent width. The first block sets
// each value and a later block that differs only sets `mixed`, so the shown value stays the first
// block's; an empty block list leaves the defaults.
IndentMarkers indent_markers(const QTextDocument &document, const std::vector<QTextBlock> &blocks)
{
    IndentMarkers markers;
    bool first_block = true;
    for (const QTextBlock &block : blocks) {
        const QTextBlockFormat format = block.blockFormat();
        const double offset = block.textList() ? block.textList()->format().indent() * document.indentWidth() : 0;
        const double values[4] = { format.leftMargin() + offset + format.textIndent(), format.leftMargin() + offset,
            format.leftMargin() + offset, format.rightMargin() };
        for (int i = 0; i < 4; ++i) {
            if (first_block)
                markers.value[i] = values[i];
            else if (std::abs(values[i] - markers.value[i]) > MIXED_TOLERANCE)
                markers.mixed[i] = true;
        }
        first_block = false;
    }
    return markers;
}

// Always works from the press-time format with the whole travel so far, so repeated moves do not
// accumulate. Every bound keeps at least MIN_BODY_PIXELS of text width, and the right marker
// subtracts travel because moving it right narrows the right margin.
QTextBlockFormat dragged_indent(
    const QTextBlockFormat &original, IndentMarkers::Marker marker, double travel, double body_width)
{
    const double left = original.leftMargin();
    const double first = original.textIndent();
    const double right = original.rightMargin();
    const double room = ruler::MIN_BODY_PIXELS;
    // Raises `high` to `low` when the body is too narrow, keeping std::clamp's requirement that
    // low not exceed high.
    auto clamp = [](double value, double low, double high) { return std::clamp(value, low, std::max(low, high)); };
    QTextBlockFormat format = original;
    switch (marker) {
    case IndentMarkers::First:
        // The first line may move left only to the body edge, hence the lower bound of -left.
        format.setTextIndent(clamp(first + travel, -left, body_width - left - right - room));
        break;
    case IndentMarkers::Left:
        format.setLeftMargin(clamp(left + travel, 0, body_width - right - room));
        break;
    case IndentMarkers::Hanging: {
        const double moved = clamp(left + travel, 0, body_width - right - room);
        format.setLeftMargin(moved);
        // Example: left 36, indent -18, travel 12 gives left 48 and indent -30, so the first line
        // still starts at 18.
        format.setTextIndent(first + left - moved); // the first line stays where it was
        break;
    }
    case IndentMarkers::Right:
        format.setRightMargin(clamp(right - travel, 0, body_width - left - room));
        break;
    }
    return format;
}

// ---- shared ----------------------------------------------------------------

RulerBase::RulerBase(PagedEditor &editor, const QString &name, const QString &tooltip)
    : QWidget(&editor)
    , m_editor(editor)
    , m_margin(editor)
{
    setAccessibleName(name);
    setToolTip(tooltip);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    // The ruler geometry depends on scrolling and the active page, so both signals trigger a
    // repaint.
    connect(&editor, &PagedEditor::visibleChanged, this, qOverload<>(&QWidget::update));
    connect(&editor, &PagedEditor::positionChanged, this, qOverload<>(&QWidget::update));
}

QFont RulerBase::ruler_font(int pixels) const
{
    // One fixed stand-in where the system font is missing keeps the ruler the same everywhere.
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("Segoe UI")) ? QStringLiteral("Segoe UI")
                                                                                       : QStringLiteral("DejaVu Sans");
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

QColor RulerBase::outline() const
{
    // The outline uses more highlight and more opacity than the fill below.
    return blend(palette().color(QPalette::Highlight), m_editor.paper_color, 0.82, 220);
}

QColor RulerBase::fill() const
{
    return blend(palette().color(QPalette::Highlight), m_editor.paper_color, 0.66, 188);
}

void RulerBase::paint_background(QPainter &painter, const QRectF &page, const QRectF &body, bool horizontal)
{
    // Window color outside the page, the alternate base over the margins and the paper color over
    // the text body.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.fillRect(page, palette().color(QPalette::AlternateBase));
    painter.fillRect(body, m_editor.paper_color);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(page);
    if (horizontal) {
        painter.drawLine(QPointF(body.left(), page.top()), QPointF(body.left(), page.bottom()));
        painter.drawLine(QPointF(body.right(), page.top()), QPointF(body.right(), page.bottom()));
    } else {
        painter.drawLine(QPointF(page.left(), body.top()), QPointF(page.right(), body.top()));
        painter.drawLine(QPointF(page.left(), body.bottom()), QPointF(page.right(), body.bottom()));
    }
}

// Returns false in read-only mode so no drag starts; otherwise the editor's typing group is ended
// and the editor takes focus before any drag writes.
bool RulerBase::begin_press()
{
    if (m_editor.read_only)
        return false;
    m_editor.end_typing_group();
    m_editor.setFocus(Qt::MouseFocusReason);
    return true;
}

// ---- horizontal --------------------------------------------------------------

PageRuler::PageRuler(PagedEditor &editor)
    : RulerBase(editor, QStringLiteral("Horizontal page ruler in inches"),
        QStringLiteral("Drag the page-edge handles for left/right (or inside/outside) margins. Drag the upper "
                       "triangle for first-line indent, lower triangle for hanging indent, rectangle for left "
                       "indent, or right triangle for right indent. Hold Shift for precise movement. Hollow "
                       "paragraph markers indicate mixed paragraphs."))
{
    setObjectName(QStringLiteral("horizontalPageRuler"));
}

PageRuler::Geometry PageRuler::span() const
{
    Geometry geometry;
    const PageGeometry page = page_geometry_of(m_editor);
    geometry.page = m_editor.active_page();
    const double zoom = m_editor.zoom;
    geometry.page_left = m_editor.page_origin(geometry.page).x();
    geometry.page_width = page.page_width * zoom;
    // page.left takes the page index, so the left margin can differ from page to page.
    geometry.body_left = geometry.page_left + page.left(geometry.page) * zoom;
    geometry.body_right = geometry.body_left + page.body_width() * zoom;
    return geometry;
}

QPointF PageRuler::marker_point(IndentMarkers::Marker marker) const
{
    const Geometry at = span();
    const IndentMarkers markers = indent_markers(*m_editor.document, m_editor.selected_blocks());
    const double value = markers.value[marker] * m_editor.zoom;
    // The right marker is measured inward from the body's right edge, the others outward from its
    // left edge.
    const double x = marker == IndentMarkers::Right ? at.body_right - value : at.body_left + value;
    return { x, MARKER_Y[marker] };
}

void PageRuler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Geometry at = span();
    const double zoom = m_editor.zoom;
    paint_background(painter, QRectF(at.page_left, 2, at.page_width, 40),
        QRectF(at.body_left, 2, at.body_right - at.body_left, 40), true);

    painter.setPen(QPen(m_editor.marker_color, 1));
    painter.setFont(ruler_font(11));
    // A 6-inch-wide trim is 8640 twips, giving 49 ticks and labels 1 to 6.
    const int ticks = displayed_twips(m_editor.project.settings, true) / 180 + 1;
    const double bottom = height() - 3;
    for (int i = 0; i < ticks; ++i) {
        const double x = at.page_left + i * EIGHTH_INCH * zoom;
        painter.drawLine(QPointF(x, bottom), QPointF(x, bottom - tick_length(i)));
        // Tick 0 gets no number; the unit label "in" sits near the page's left edge instead.
        if (i > 0 && i % 8 == 0)
            painter.drawText(QRectF(x - 12, 3, 24, 16), Qt::AlignCenter, QString::number(i / 8));
    }
    painter.drawText(QRectF(at.page_left + 4, 3, 24, 16), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("in"));

    painter.setPen(QPen(outline(), 1));
    painter.setBrush(fill());
    for (double x : { at.body_left, at.body_right })
        painter.drawRoundedRect(QRectF(x - 4.5, ruler::HANDLE_LINE - 3.5, 9, 7), 2, 2);
    const IndentMarkers markers = indent_markers(*m_editor.document, m_editor.selected_blocks());
    for (int i = 0; i < 4; ++i) {
        const auto marker = IndentMarkers::Marker(i);
        const double value = markers.value[i] * zoom;
        const QPointF point(marker == IndentMarkers::Right ? at.body_right - value : at.body_left + value, MARKER_Y[i]);
        // Markers whose value differs across the selection are drawn hollow in the paper color.
        painter.setBrush(markers.mixed[i] ? QBrush(m_editor.paper_color) : QBrush(fill()));
        if (marker == IndentMarkers::Left)
            painter.drawRoundedRect(QRectF(point.x() - 5.5, point.y() - 2.5, 11, 5), 1, 1);
        else
            painter.drawPolygon(triangle(point, marker == IndentMarkers::First));
    }
}

void PageRuler::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !begin_press())
        return;
    const QPointF at = event->position();
    const Geometry geometry = span();
    const Json &settings = m_editor.project.settings;
    // Margin handles win over indent markers; among hits the nearest wins.
    std::optional<std::pair<double, bool>> handle; // distance, left
    for (bool left : { true, false }) {
        // A handle counts within 12 pixels across and 4 down of its spot; when both are in reach,
        // the smaller dx + dy wins.
        const double dx = std::abs(at.x() - (left ? geometry.body_left : geometry.body_right));
        const double dy = std::abs(at.y() - ruler::HANDLE_LINE);
        if (dx <= 12 && dy <= 4 && (!handle || dx + dy < handle->first))
            handle = std::make_pair(dx + dy, left);
    }
    if (handle) {
        const bool left = handle->second;
        // Moving the pointer right widens the left margin but narrows the right one, hence the
        // signs.
        m_margin.start(ruler::horizontal_margin_key(settings, geometry.page, left), at.x(), left ? 1 : -1);
        return;
    }
    std::optional<std::pair<double, IndentMarkers::Marker>> hit;
    for (int i = 0; i < 4; ++i) {
        const auto marker = IndentMarkers::Marker(i);
        const QPointF point = marker_point(marker);
        const double dx = std::abs(at.x() - point.x());
        const double dy = std::abs(at.y() - point.y());
        // Hanging and left markers share an x, so the nearer y separates them.
        if (dx <= 11 && dy <= 8 && (!hit || dx + dy < hit->first))
            hit = std::make_pair(dx + dy, marker);
    }
    if (!hit)
        return;
    IndentDrag drag;
    drag.marker = hit->second;
    drag.start = at.x();
    // Each selected block is kept as a cursor at its start plus its press-time format; the cursors
    // follow the blocks as the document changes, and the formats are the base for every move.
    for (const QTextBlock &block : m_editor.selected_blocks()) {
        QTextCursor cursor(m_editor.document);
        cursor.setPosition(block.position());
        drag.blocks.emplace_back(cursor, block.blockFormat());
    }
    m_indent = std::move(drag);
}

void PageRuler::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    const bool precise = event->modifiers() & Qt::ShiftModifier;
    if (m_margin.active()) {
        if (m_margin.move(at.x(), precise))
            update();
        return;
    }
    if (m_indent) {
        move_indent(at.x(), precise);
        return;
    }
    const Geometry geometry = span();
    // Hover feedback tests only the horizontal distance, so the resize cursor shows at any height.
    bool near = std::abs(at.x() - geometry.body_left) <= 10 || std::abs(at.x() - geometry.body_right) <= 10;
    for (int i = 0; i < 4 && !near; ++i)
        near = std::abs(at.x() - marker_point(IndentMarkers::Marker(i)).x()) <= 11;
    setCursor(near ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void PageRuler::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_margin.active())
        m_margin.finish();
    if (m_indent)
        finish_indent();
    update();
}

void PageRuler::move_indent(double x, bool precise)
{
    // Travel in document pixels; at zoom 0 it is 0. Without Shift it snaps to the nearest multiple
    // of INDENT_SNAP.
    double travel = m_editor.zoom > 0 ? (x - m_indent->start) / m_editor.zoom : 0;
    if (!precise)
        travel = std::round(travel / ruler::INDENT_SNAP) * ruler::INDENT_SNAP;
    const double body_width = page_geometry_of(m_editor).body_width();
    std::vector<QTextBlockFormat> formats;
    bool differs = false;
    for (auto &[cursor, original] : m_indent->blocks) {
        formats.push_back(dragged_indent(original, m_indent->marker, travel, body_width));
        // If no block would change, nothing is written and no undo step is opened.
        differs = differs || formats.back() != cursor.block().blockFormat();
    }
    if (!differs)
        return;
    // One undo step for the whole drag, closed after every move so that the
    // text re-wraps while dragging.
    QTextCursor &first = m_indent->blocks.front().first;
    // The edit block is opened on the first block's cursor; the other cursors write to the same
    // document, so their changes fall inside it.
    if (m_indent->written)
        first.joinPreviousEditBlock();
    else
        first.beginEditBlock();
    for (size_t i = 0; i < formats.size(); ++i)
        m_indent->blocks[i].first.setBlockFormat(formats[i]);
    first.endEditBlock();
    m_indent->written = true;
    m_editor.viewport()->update();
    update();
}

void PageRuler::finish_indent()
{
    // Read before reset destroys the drag; repagination and the cursor update happen only when
    // something was written.
    const bool written = m_indent->written;
    m_indent.reset();
    if (!written)
        return;
    m_editor.repaginate();
    m_editor.cursor_updated();
}

// ---- vertical ----------------------------------------------------------------

VerticalPageRuler::VerticalPageRuler(PagedEditor &editor)
    : RulerBase(editor, QStringLiteral("Vertical page ruler in inches"),
        QStringLiteral("Drag the top or bottom page-margin handle. Hold Shift for precise movement."))
{
    setObjectName(QStringLiteral("verticalPageRuler"));
}

VerticalPageRuler::Geometry VerticalPageRuler::span() const
{
    Geometry geometry;
    const PageGeometry page = page_geometry_of(m_editor);
    geometry.page = m_editor.active_page();
    const double zoom = m_editor.zoom;
    geometry.page_top = m_editor.page_origin(geometry.page).y();
    geometry.page_height = page.page_height * zoom;
    geometry.body_top = geometry.page_top + page.top * zoom;
    // The body bottom is measured up from the page bottom by the bottom margin.
    geometry.body_bottom = geometry.page_top + geometry.page_height - page.bottom * zoom;
    return geometry;
}

void VerticalPageRuler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Geometry at = span();
    const double zoom = m_editor.zoom;
    paint_background(painter, QRectF(2, at.page_top, 40, at.page_height),
        QRectF(2, at.body_top, 40, at.body_bottom - at.body_top), false);

    painter.setPen(QPen(m_editor.marker_color, 1));
    painter.setFont(ruler_font(10));
    const int ticks = displayed_twips(m_editor.project.settings, false) / 180 + 1;
    const double right = width() - 3;
    for (int i = 0; i < ticks; ++i) {
        const double y = at.page_top + i * EIGHTH_INCH * zoom;
        // The page can be far taller than the widget, so ticks more than 20 pixels outside it are
        // skipped.
        if (y < -20 || y > height() + 20)
            continue;
        painter.drawLine(QPointF(right, y), QPointF(right - tick_length(i), y));
        if (i > 0 && i % 8 == 0) {
            painter.save();
            // Labels are rotated a quarter turn and shifted so the number sits beside its tick
            // reading bottom to top.
            painter.translate(4, y + 12);
            painter.rotate(-90);
            painter.drawText(QRectF(0, 0, 24, 14), Qt::AlignCenter, QString::number(i / 8));
            painter.restore();
        }
    }

    painter.setPen(QPen(outline(), 1));
    painter.setBrush(fill());
    for (double y : { at.body_top, at.body_bottom })
        painter.drawRoundedRect(QRectF(22 - 8, y - 3.5, 16, 7), 2, 2);
}

void VerticalPageRuler::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !begin_press())
        return;
    const QPointF at = event->position();
    const Geometry geometry = span();
    std::optional<std::pair<double, bool>> handle; // distance, top
    for (bool top : { true, false }) {
        // Both handles sit at x 22; a hit is within 14 pixels across and 10 along, the nearer one
        // winning.
        const double dx = std::abs(at.x() - 22);
        const double dy = std::abs(at.y() - (top ? geometry.body_top : geometry.body_bottom));
        if (dx <= 14 && dy <= 10 && (!handle || dx + dy < handle->first))
            handle = std::make_pair(dx + dy, top);
    }
    if (handle)
        m_margin.start(
            handle->second ? QStringLiteral("top") : QStringLiteral("bottom"), at.y(), handle->second ? 1 : -1);
}

void VerticalPageRuler::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    if (m_margin.active()) {
        if (m_margin.move(at.y(), event->modifiers() & Qt::ShiftModifier))
            update();
        return;
    }
    const Geometry geometry = span();
    const bool near = std::abs(at.y() - geometry.body_top) <= 10 || std::abs(at.y() - geometry.body_bottom) <= 10;
    setCursor(near ? Qt::SizeVerCursor : Qt::ArrowCursor);
}

void VerticalPageRuler::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_margin.active())
        m_margin.finish();
    update();
}

// ---- both ----------------------------------------------------------------------

PageRulers::PageRulers(PagedEditor &editor)
    : m_editor(editor)
    , m_horizontal(new PageRuler(editor))
    , m_vertical(new VerticalPageRuler(editor))
{
}

void PageRulers::place()
{
    if (!m_horizontal || !m_vertical)
        return;
    const QRect viewport = m_editor.viewport()->geometry();
    const int frame = m_editor.frameWidth();
    // The horizontal ruler starts at the viewport's left and the vertical one at its top, each
    // THICKNESS wide, leaving the corner between them uncovered.
    m_horizontal->setGeometry(viewport.left(), frame, viewport.width(), ruler::THICKNESS);
    m_vertical->setGeometry(frame, viewport.top(), ruler::THICKNESS, viewport.height());
}

void PageRulers::set_visible(bool on)
{
    if (!m_horizontal || !m_vertical)
        return;
    m_horizontal->setVisible(on);
    m_vertical->setVisible(on);
    // Placed after the visibility change so the rulers take the current viewport geometry.
    place();
}

void PageRulers::update()
{
    if (m_horizontal)
        m_horizontal->update();
    if (m_vertical)
        m_vertical->update();
}

} // namespace ombrine
