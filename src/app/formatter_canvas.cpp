/*
 * Draws one page of a PrintLayout scaled by a zoom percentage. show_page and set_zoom store their
 * state, then resize_to_page gives the widget a fixed size equal to the scaled page so an
 * enclosing scroll area can scroll it. While no layout is set, or the layout is not complete, the
 * widget is 0×0 and paints nothing.
 */
#include "app/formatter_canvas.h"

#include "publishing/print_layout.h"

#include <QPainter>

#include <cmath>

namespace ombrine {

FormatterCanvas::FormatterCanvas(QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Chapter preview page"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFixedSize(0, 0);
}

void FormatterCanvas::show_page(const publishing::PrintLayout *layout, int page)
{
    m_layout = layout;
    m_page = page;
    resize_to_page();
    update();
}

void FormatterCanvas::set_zoom(int percent)
{
    m_zoom = percent;
    resize_to_page();
    update();
}

void FormatterCanvas::resize_to_page()
{
    if (!m_layout || !m_layout->complete()) {
        setFixedSize(0, 0);
        return;
    }
    const publishing::PageMeasures &m = m_layout->measures();
    const double scale = m_zoom / 100.0;
    // The scaled size is rounded to whole pixels; at zoom 150 a page_width of 432 gives 648.
    setFixedSize(int(std::lround(m.page_width * scale)), int(std::lround(m.page_height * scale)));
}

void FormatterCanvas::paintEvent(QPaintEvent *)
{
    // A layout still being built has pages that are about to change.
    if (!m_layout || !m_layout->complete())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The painter is scaled by the same factor, so draw_page works in unscaled page units.
    painter.scale(m_zoom / 100.0, m_zoom / 100.0);
    m_layout->draw_page(painter, m_page);
}

} // namespace ombrine
