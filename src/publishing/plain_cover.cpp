/*
 * Paints a fixed cover on a 1600 × 2400 cream canvas and returns it as PNG bytes. The canvas
 * carries a double inset frame, a centred title in a bottom-aligned box, a diamond ornament
 * between two short rules, and the author in capitals below. Only the title's size adapts to its
 * text; every other position is a fixed pixel coordinate on the canvas.
 */
#include "publishing/plain_cover.h"

#include "publishing/semantic_blocks.h"

#include <QFont>
#include <QImage>
#include <QPainter>

namespace ombrine::publishing {

QByteArray plain_cover(const QString &title, const QString &author)
{
    constexpr int WIDTH = 1600;
    constexpr int HEIGHT = 2400;
    QImage image(WIDTH, HEIGHT, QImage::Format_RGB32);
    image.fill(QColor("#f3ede3"));
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QColor ink("#2f2a26");
    const QColor accent("#8a6a4a");

    // A double rule inset from the edge, as on a cloth binding.
    painter.setPen(QPen(accent, 6));
    painter.drawRect(QRectF(90, 90, WIDTH - 180, HEIGHT - 180));
    painter.setPen(QPen(accent, 2));
    painter.drawRect(QRectF(120, 120, WIDTH - 240, HEIGHT - 240));

    QFont title_font(QStringLiteral("EB Garamond"));
    title_font.setPixelSize(150);
    title_font.setWeight(QFont::DemiBold);
    const QRectF title_box(200, 520, WIDTH - 400, 900);
    const int flags = Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap;
    // A title that is blank after trimming is shown as "Untitled", so the box is never empty.
    const QString shown_title = title.trimmed().isEmpty() ? QStringLiteral("Untitled") : title.trimmed();
    // Long titles step down until they fit the box.
    for (int size = 150; size >= 60; size -= 10) {
        title_font.setPixelSize(size);
        painter.setFont(title_font);
        if (painter.boundingRect(title_box, flags, shown_title).height() <= title_box.height())
            break;
    }
    painter.setPen(ink);
    painter.drawText(title_box, flags, shown_title);

    // The ornament sits at y = 1530, just below the title box, which ends at 520 + 900 = 1420. It
    // has two 220 px rules that stop 40 px short of the centre and a 40 × 50 diamond filling that
    // gap.
    painter.setPen(QPen(accent, 3));
    const qreal middle = WIDTH / 2.0;
    painter.drawLine(QPointF(middle - 260, 1530), QPointF(middle - 40, 1530));
    painter.drawLine(QPointF(middle + 40, 1530), QPointF(middle + 260, 1530));
    painter.setBrush(accent);
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygonF(
        { QPointF(middle, 1505), QPointF(middle + 20, 1530), QPointF(middle, 1555), QPointF(middle - 20, 1530) }));

    // The author line is left out entirely when blank. Otherwise it is drawn trimmed, upper-cased
    // and spaced at 108 %, starting at the top of a box at y = 1640.
    if (!author.trimmed().isEmpty()) {
        QFont author_font(QStringLiteral("EB Garamond"));
        author_font.setPixelSize(90);
        author_font.setLetterSpacing(QFont::PercentageSpacing, 108);
        painter.setFont(author_font);
        painter.setPen(ink);
        painter.drawText(QRectF(200, 1640, WIDTH - 400, 400), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
            author.trimmed().toUpper());
    }
    // Painting is ended before encoding so that the image is no longer in use by the painter.
    painter.end();
    return png_bytes(image);
}

} // namespace ombrine::publishing
