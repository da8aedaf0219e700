/*
 * Paints the backdrop behind the toolbar's command rows, using an etched image loaded once from
 * the application's assets folder. Each paint rebuilds the whole picture in layers: a flat fill,
 * the artwork at low opacity, a translucent vertical veil, three filled ribbon bands, two thin
 * highlight strokes and a bottom hairline. Light or dark colours are chosen on every paint from
 * the palette's Window lightness, so a repaint picks up an appearance change. All ribbon geometry
 * is relative to the widget's height and width, so it stretches with resizing.
 */
#include "app/toolbar_panel.h"

#include "app/app_paths.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace ombrine {

namespace {

// `edge` and `centre` are the fractions of the height passed to curve; `top` and `bottom` are the
// band's gradient colours.
struct Ribbon
{
    double edge, centre;
    QColor top, bottom;
};

// From the left edge at `edge`, through the centre at `centre`, back to `edge`
// at the right edge; both given as fractions of the height.
QPainterPath curve(double width, double height, double edge, double centre)
{
    // Worked example with height 100, edge 0.6 and centre 0.935: the path starts at y 60, dips to
    // y 93.5 at mid-width, and returns to y 60. Both outer control points sit at y 66, so the ends
    // start shallow. The curve is mirror-symmetric about the centre.
    const double e = edge * height;
    const double c = centre * height;
    QPainterPath path(QPointF(0, e));
    path.cubicTo(QPointF(width * 0.17, e + 0.06 * height), QPointF(width * 0.28, c), QPointF(width / 2, c));
    path.cubicTo(QPointF(width * 0.72, c), QPointF(width * 0.83, e + 0.06 * height), QPointF(width, e));
    return path;
}

} // namespace

ToolbarPanel::ToolbarPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("toolbarPanel"));
    m_artwork = QPixmap(application_root() + QStringLiteral("/assets/toolbar_etched.png"));
}

void ToolbarPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    // A Window colour with lightness below 110 (out of 255) counts as a dark appearance.
    const bool dark = palette().color(QPalette::Window).lightness() < 110;

    painter.fillRect(rect(), dark ? QColor(0x24, 0x1f, 0x1c) : QColor(0xf4, 0xf1, 0xed));
    if (!m_artwork.isNull()) {
        // Expanding keeps the aspect ratio while covering the whole widget. The negative offsets
        // centre the overflow, so it is clipped equally on both sides.
        const QPixmap scaled = m_artwork.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        painter.setOpacity(dark ? 0.08 : 0.1);
        painter.drawPixmap(QPointF((w - scaled.width()) / 2, (h - scaled.height()) / 2), scaled);
        painter.setOpacity(1);
    }

    QLinearGradient veil(0, 0, 0, h);
    if (dark) {
        veil.setColorAt(0, QColor(36, 31, 28, 226));
        veil.setColorAt(0.55, QColor(39, 34, 31, 232));
        veil.setColorAt(1, QColor(43, 37, 33, 238));
    } else {
        veil.setColorAt(0, QColor(255, 253, 250, 224));
        veil.setColorAt(0.55, QColor(250, 247, 242, 230));
        veil.setColorAt(1, QColor(244, 239, 233, 236));
    }
    painter.fillRect(rect(), veil);

    const Ribbon light[] = { { 0.49, 0.89, QColor(255, 199, 68, 42), QColor(255, 199, 68, 12) },
        { 0.6, 0.935, QColor(255, 143, 22, 35), QColor(255, 143, 22, 10) },
        { 0.71, 0.972, QColor(216, 67, 0, 24), QColor(216, 67, 0, 7) } };
    const Ribbon night[] = { { 0.5, 0.9, QColor(255, 205, 91, 24), QColor(255, 205, 91, 9) },
        { 0.61, 0.94, QColor(246, 133, 24, 22), QColor(246, 133, 24, 8) },
        { 0.72, 0.975, QColor(219, 73, 0, 17), QColor(219, 73, 0, 6) } };
    // Each band runs from its curve down to the bottom corners. Its gradient spans from the
    // ribbon's edge height to the bottom, so the alpha fades downward.
    for (const Ribbon &ribbon : dark ? night : light) {
        QPainterPath band = curve(w, h, ribbon.edge, ribbon.centre);
        band.lineTo(w, h);
        band.lineTo(0, h);
        band.closeSubpath();
        QLinearGradient fill(0, ribbon.edge * h, 0, h);
        fill.setColorAt(0, ribbon.top);
        fill.setColorAt(1, ribbon.bottom);
        painter.fillPath(band, fill);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(dark ? QColor(255, 224, 160, 38) : QColor(255, 240, 205, 95), 1));
    // These strokes use the geometry of the light set's second and third ribbons in both
    // appearances.
    painter.drawPath(curve(w, h, 0.6, 0.935));
    painter.drawPath(curve(w, h, 0.71, 0.972));

    QColor line = palette().color(QPalette::Midlight);
    line.setAlpha(115);
    painter.setPen(QPen(line, 1));
    // At y = h - 0.5 a 1-px pen covers exactly the last pixel row instead of blending across two
    // rows.
    painter.drawLine(QPointF(0, h - 0.5), QPointF(w, h - 0.5));
}

} // namespace ombrine
