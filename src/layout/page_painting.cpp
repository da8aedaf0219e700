#include "layout/page_painting.h"

#include "model/fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>

#include <algorithm>

namespace ombrine {
namespace {

double number_or(const Json &box, std::string_view key, double fallback)
{
    const Json *value = member_or_null(box, key);
    return value && value->is_number() ? value->get<double>() : fallback;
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

void draw_text_box(QPainter *painter, const Json &box, const QFont &font)
{
    const QRectF rect(
        number_or(box, "x", 0), number_or(box, "y", 0), number_or(box, "width", 288), number_or(box, "height", 144));
    painter->save();
    const double border = std::max(0.0, number_or(box, "borderWidth", 1.0));
    if (border > 0)
        painter->setPen(QPen(QColor(text_or(box, "borderColor", QStringLiteral("#4d5559"))), border));
    else
        painter->setPen(Qt::NoPen);
    const Json *fill = member_or_null(box, "fillColor");
    const QString fill_name = !box.contains("fillColor") ? QStringLiteral("#ffffff")
        : fill && fill->is_string()                      ? qstr(fill->get<std::string>())
                                                         : QString();
    painter->setBrush(fill_name.isEmpty() ? QBrush(Qt::transparent) : QBrush(QColor(fill_name)));
    painter->drawRect(rect);

    const double padding = std::max(0.0, number_or(box, "padding", 8.0));
    const QRectF inner = rect.adjusted(padding, padding, -padding, -padding);
    if (inner.width() > 1 && inner.height() > 1) {
        QTextDocument content;
        content.setDefaultFont(font);
        content.setDocumentMargin(0);
        const Json *html = member_or_null(box, "html");
        if (html && html->is_string())
            content.setHtml(qstr(html->get<std::string>()));
        else
            content.setPlainText(text_or(box, "text", QString()));
        content.setTextWidth(inner.width());
        painter->translate(inner.topLeft());
        const QRectF clip(0, 0, inner.width(), inner.height());
        painter->setClipRect(clip, Qt::IntersectClip);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        context.palette.setColor(QPalette::Text, QColor(0x19, 0x19, 0x19));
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
    line.draw(painter, QPointF(x, top - line.y()));
    if (line_index != 0 || !block.textList())
        return;
    const QTextCharFormat format = block.charFormat();
    QFont font = format.hasProperty(QTextFormat::FontPixelSize) ? format.font() : default_font;
    disable_ligatures(font);
    const double right = x + line.x() - 5;
    const double start = std::max(0.0, right - 45);
    painter->save();
    painter->setFont(font);
    painter->drawText(QRectF(start, top, right - start, line.height()), Qt::AlignRight | Qt::AlignVCenter,
        list_label(block));
    painter->restore();
}

Json json_map_property(const QVariant &value)
{
    if (!value.isValid())
        return nullptr;
    const QByteArray bytes = value.toString().toUtf8();
    Json parsed = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    return parsed.is_object() ? parsed : Json(nullptr);
}

} // namespace ombrine
