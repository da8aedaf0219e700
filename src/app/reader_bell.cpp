/*
 * Draws a toolbar bell button with a badge. When inbox::bell_count gives non-empty text for the
 * unread count, that text is painted on an accent disc over the top right corner. set_unread
 * stores the count, rebuilds the tooltip and accessible name, and schedules a repaint, so each
 * paint reads the latest count.
 */
#include "app/reader_bell.h"

#include "app/icons.h"
#include "app/reader_inbox_model.h"

#include <QPainter>

namespace ombrine {

ReaderBell::ReaderBell(QWidget *parent)
    : QToolButton(parent)
{
    setObjectName(QStringLiteral("readerBell"));
    setIcon(ombrine::icon(QStringLiteral("bell")));
    setIconSize(QSize(20, 20));
    setFixedSize(38, 30);
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setProperty("face", 0); // an icon whatever the window's width
    setCursor(Qt::PointingHandCursor);
    // Runs the count setup once for zero, so the tooltip and accessible name are filled in before
    // the first refresh.
    set_unread(0);
}

void ReaderBell::set_unread(int unread)
{
    // Negative counts are clamped, e.g. -3 is stored as 0.
    m_unread = std::max(0, unread);
    const QString tip = inbox::bell_tooltip(m_unread);
    // The tooltip is HTML-escaped because Qt may render tooltip text as rich text; the accessible
    // name keeps the plain string.
    setToolTip(tip.toHtmlEscaped());
    setAccessibleName(tip);
    update();
}

QString ReaderBell::badge() const
{
    return inbox::bell_count(m_unread);
}

void ReaderBell::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    const QString text = badge();
    if (text.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 16-pixel disc sits 1 pixel below the top, and its left edge is 17 pixels in from the
    // right edge; on the fixed 38-pixel-wide button it spans x 21 to 37.
    const QRectF disc(width() - 17, 1, 16, 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(QLatin1String(inbox::ACCENT)));
    painter.drawEllipse(disc);
    QFont font = painter.font();
    font.setPointSizeF(7);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(disc, Qt::AlignCenter, text);
}

} // namespace ombrine
