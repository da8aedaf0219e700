/*
 * Paints the parts of a page that are drawn outside Qt's document layout: list labels, single
 * lines of a block and text boxes. draw_block_line draws one laid-out line of a block at a chosen
 * top and passes its first line to draw_list_label. draw_list_label prints the label from
 * list_label right-aligned in a slot of up to 45 pixels that ends 5 pixels left of the line.
 * draw_text_box builds a throwaway document from the box's map and draws it inside the padded
 * rectangle, keeping its painter changes between save and restore.
 */
#include "layout/page_painting.h"

#include "layout/sealed_text_document.h"
#include "model/fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>

#include <algorithm>
#include <cmath>

namespace ombrine {
namespace {

constexpr const char *NIGHT_BOX_FILL = "#303633";
constexpr const char *NIGHT_BOX_TEXT = "#f2ebe5";

double number_or(const Json &box, std::string_view key, double fallback)
{
    const Json *value = member_or_null(box, key);
    // Non-finite numbers fall back too, so NaN or infinity never reaches the clamps or the pen.
    return value && value->is_number() && std::isfinite(value->get<double>()) ? value->get<double>() : fallback;
}

QString text_or(const Json &box, std::string_view key, const QString &fallback)
{
    const Json *value = member_or_null(box, key);
    return value && value->is_string() ? qstr(value->get<std::string>()) : fallback;
}

} // namespace

QString list_label(const QTextBlock &block)
{
    QTextList *list = block.textList();
    if (!list)
        return {};
    switch (list->format().style()) {
    case QTextListFormat::ListDisc:
        return QStringLiteral("\u2022");
    case QTextListFormat::ListCircle:
        return QStringLiteral("\u25E6");
    case QTextListFormat::ListSquare:
        return QStringLiteral("\u25AA");
    default:
        return list->itemText(block);
    }
}

void draw_text_box(QPainter *painter, const Json &box, const QRectF &rect, const QFont &font, bool night)
{
    painter->save();
    // The width is kept within 0 to 96; a width of zero draws no border at all.
    const double border = std::clamp(number_or(box, "borderWidth", 1.0), 0.0, 96.0);
    if (border > 0)
        painter->setPen(QPen(QColor(text_or(box, "borderColor", QStringLiteral("#4d5559"))), border));
    else
        painter->setPen(Qt::NoPen);
    const Json *fill = member_or_null(box, "fillColor");
    // A missing key gives a white fill. A present key that is not a string gives an empty name,
    // and so a transparent fill, as does a string QColor cannot parse.
    const QString fill_name = !box.contains("fillColor") ? QStringLiteral("#ffffff")
        : fill && fill->is_string()                      ? qstr(fill->get<std::string>())
                                                         : QString();
    QColor fill_colour(fill_name);
    // At night only a visible fill lighter than lightness 180 is swapped for the dark fill; darker
    // or fully transparent fills are kept.
    if (night && fill_colour.isValid() && fill_colour.alpha() > 0 && fill_colour.lightness() > 180)
        fill_colour = QColor(NIGHT_BOX_FILL);
    painter->setBrush(fill_name.isEmpty() || !fill_colour.isValid() ? QBrush(Qt::transparent) : QBrush(fill_colour));
    painter->drawRect(rect);

    const double padding = std::clamp(number_or(box, "padding", 8.0), 0.0, 9600.0);
    const QRectF inner = rect.adjusted(padding, padding, -padding, -padding);
    // Padding that leaves one pixel or less in either direction skips the content, though the
    // border and fill are still drawn.
    if (inner.width() > 1 && inner.height() > 1) {
        SealedTextDocument content;
        content.setDefaultFont(font);
        content.setDocumentMargin(0);
        const Json *html = member_or_null(box, "html");
        if (html && html->is_string())
            content.setHtml(qstr(html->get<std::string>()));
        else
            content.setPlainText(text_or(box, "text", QString()));
        if (night) {
            // The light foreground is merged over the whole content, so colours set in the box's
            // HTML are overridden at night.
            QTextCursor all(&content);
            all.select(QTextCursor::Document);
            QTextCharFormat light;
            light.setForeground(QColor(NIGHT_BOX_TEXT));
            all.mergeCharFormat(light);
        }
        // The width is set before drawing so the content wraps to the padded width. The
        // translation puts its origin at the padded top-left, and the clip cuts off text that
        // overflows the box.
        content.setTextWidth(inner.width());
        painter->translate(inner.topLeft());
        const QRectF clip(0, 0, inner.width(), inner.height());
        painter->setClipRect(clip, Qt::IntersectClip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        context.palette.setColor(QPalette::Text, night ? QColor(NIGHT_BOX_TEXT) : QColor(0x19, 0x19, 0x19));
        content.documentLayout()->draw(painter, context);
    }
    painter->restore();
}

void draw_block_line(QPainter *painter, const QTextBlock &block, int line_index, double top, const QFont &default_font)
{
    const QTextLayout *layout = block.layout();
    const QTextLine line = layout->lineAt(line_index);
    if (!line.isValid())
        return;
    const double x = layout->position().x();
    // line.y() is the line's offset inside its layout, so subtracting it puts this line's top at
    // `top` whatever its index.
    line.draw(painter, QPointF(x, top - line.y()));
    if (line_index == 0)
        draw_list_label(painter, block, QRectF(x + line.x(), top, line.width(), line.height()), default_font);
}

void draw_list_label(QPainter *painter, const QTextBlock &block, const QRectF &line, const QFont &default_font)
{
    if (!block.textList())
        return;
    const QTextCharFormat format = block.charFormat();
    // The block's character font is used only when it sets a pixel size; otherwise the caller's
    // default font is used.
    QFont font = format.hasProperty(QTextFormat::FontPixelSize) ? format.font() : default_font;
    disable_ligatures(font);
    const double right = line.left() - 5;
    // For a line starting at x = 100, the slot runs from 50 to 95. Near the left edge the start is
    // clamped to 0, so the slot narrows.
    const double start = std::max(0.0, right - 45);
    painter->save();
    painter->setFont(font);
    painter->drawText(QRectF(start, line.top(), right - start, line.height()), Qt::AlignRight | Qt::AlignVCenter,
        list_label(block));
    painter->restore();
}

} // namespace ombrine
