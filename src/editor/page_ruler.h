#pragma once

#include "editor/margin_drag.h"

#include <QPointer>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QWidget>

#include <optional>
#include <vector>

class QTextBlock;
class QTextDocument;

namespace ombrine {

class PagedEditor;

namespace ruler {
inline constexpr int THICKNESS = 44;
inline constexpr int HANDLE_LINE = 18;
inline constexpr double INDENT_SNAP = 6;
inline constexpr double MIN_BODY_PIXELS = 24;
} // namespace ruler

// The paragraph markers of a set of blocks in document pixels; a marker is
// mixed when another block differs from the first by more than 0.05 px.
struct IndentMarkers
{
    enum Marker { First, Hanging, Left, Right };
    double value[4] = { 0, 0, 0, 0 };
    bool mixed[4] = { false, false, false, false };
};
IndentMarkers indent_markers(const QTextDocument &document, const std::vector<QTextBlock> &blocks);

// What one indent drag does to a block format: `travel` in document pixels,
// `body_width` the text body width. Clamped so that 24 px of text remain.
QTextBlockFormat dragged_indent(
    const QTextBlockFormat &original, IndentMarkers::Marker marker, double travel, double body_width);

// Shared by both rulers: the editor, the margin drag and the look.
class RulerBase : public QWidget
{
    Q_OBJECT
public:
    RulerBase(PagedEditor &editor, const QString &name, const QString &tooltip);

protected:
    void paint_background(QPainter &painter, const QRectF &page, const QRectF &body, bool horizontal);
    QFont ruler_font(int pixels) const;
    QColor outline() const;
    QColor fill() const;
    // Ends the typing burst and takes the focus back to the text; false on a
    // read-only editor, which shows rulers but ignores drags.
    bool begin_press();

    PagedEditor &m_editor;
    MarginDrag m_margin;
};

// The inch ruler above the pages: margin handles of the caret's page and the
// indent markers of the selected paragraphs.
class PageRuler : public RulerBase
{
    Q_OBJECT
public:
    explicit PageRuler(PagedEditor &editor);

    struct Geometry
    {
        int page = 0;
        double page_left = 0, page_width = 0, body_left = 0, body_right = 0;
    };
    Geometry span() const;
    // Viewport x and ruler y of a marker on the caret's page.
    QPointF marker_point(IndentMarkers::Marker marker) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct IndentDrag
    {
        IndentMarkers::Marker marker = IndentMarkers::First;
        double start = 0;
        std::vector<std::pair<QTextCursor, QTextBlockFormat>> blocks;
        bool written = false;
    };
    void move_indent(double x, bool precise);
    void finish_indent();

    std::optional<IndentDrag> m_indent;
};

// The inch ruler beside the pages: top and bottom margin handles.
class VerticalPageRuler : public RulerBase
{
    Q_OBJECT
public:
    explicit VerticalPageRuler(PagedEditor &editor);

    struct Geometry
    {
        int page = 0;
        double page_top = 0, page_height = 0, body_top = 0, body_bottom = 0;
    };
    Geometry span() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// Both rulers of one editor, placed along its viewport.
class PageRulers
{
public:
    explicit PageRulers(PagedEditor &editor);

    PageRuler *horizontal() const { return m_horizontal; }
    VerticalPageRuler *vertical() const { return m_vertical; }
    void place();
    void set_visible(bool on);
    void update();

private:
    PagedEditor &m_editor;
    QPointer<PageRuler> m_horizontal;
    QPointer<VerticalPageRuler> m_vertical;
};

} // namespace ombrine
