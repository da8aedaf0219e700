/*
 * Draws each template card in the gallery grid with a fixed size. `paint` first has the view's
 * style draw only the item panel, so selection and hover look native. It then draws on top: the
 * thumbnail from the supplied callback (or white while it is missing) with a thin frame, the
 * elided bold name, the wrapped description, and a rounded focus ring. The pixel offsets are fixed
 * constants from the header.
 */
#include "templates/template_card_delegate.h"

#include "templates/thumbnails.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace ombrine {

TemplateCardDelegate::TemplateCardDelegate(std::function<QImage(const std::string &)> thumbnail, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_thumbnail(std::move(thumbnail))
{
}

QSize TemplateCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return { CARD_WIDTH, CARD_HEIGHT };
}

void TemplateCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The copy is filled in for this index, then its text and icon are cleared, so the style
    // paints only the background and selection state.
    QStyleOptionViewItem panel = option;
    initStyleOption(&panel, index);
    panel.text.clear();
    panel.icon = {};
    // The whole card shows the selection, not just a text line it does not have.
    panel.showDecorationSelected = true;
    // The grid leaves no gap between cards; the panel keeps half the spacing free on each side.
    const int gap = SPACING / 2;
    // With SPACING 8 the panel is inset by 4 on every side.
    panel.rect = option.rect.adjusted(gap, gap, -gap, -gap);
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // Saved here and restored at the end, so pen, font and antialiasing changes do not leak into
    // other items painted with this painter.
    painter->save();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);

    const QRect inner = option.rect.adjusted(MARGIN_X, MARGIN_Y, -MARGIN_X, -MARGIN_Y);
    // The thumbnail is centred horizontally within the inner margins and sits at their top edge.
    const QRect frame(
        inner.left() + (inner.width() - THUMBNAIL_WIDTH) / 2, inner.top(), THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
    const QImage image = m_thumbnail(index.data(IdRole).toString().toStdString());
    if (image.isNull())
        painter->fillRect(frame, Qt::white);
    else
        painter->drawImage(frame, image);
    painter->setPen(QPen(QColor(QLatin1String(FRAME_COLOR)), 1));
    painter->setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1-pixel pen on pixel centres just inside the image, so the
    // line is crisp.
    painter->drawRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5));

    const bool selected = option.state & QStyle::State_Selected;
    // Selected cards switch to the highlighted text colour so the text stays readable on the
    // selection panel.
    const QColor text = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    painter->setPen(text);
    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    const QRect name_row(inner.left(), inner.top() + NAME_TOP, inner.width(), NAME_HEIGHT);
    const QString name = index.data(NameRole).toString();
    painter->drawText(name_row, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetrics(bold).elidedText(name, Qt::ElideRight, name_row.width()));
    painter->setFont(option.font);
    // The description runs from DESCRIPTION_TOP to the inner bottom. For a 390-high rect that is
    // (top+379) − (top+212) = 167 pixels.
    const QRect description(
        inner.left(), inner.top() + DESCRIPTION_TOP, inner.width(), inner.bottom() - (inner.top() + DESCRIPTION_TOP));
    painter->drawText(
        description, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, index.data(DescriptionRole).toString());

    if (option.state & QStyle::State_HasFocus) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(option.palette.color(QPalette::Highlight), 1.5));
        // The ring follows the panel rect, inset by 1 so its 1.5 pen is not clipped at the panel
        // edge.
        painter->drawRoundedRect(QRectF(panel.rect).adjusted(1, 1, -1, -1), FOCUS_RADIUS, FOCUS_RADIUS);
    }
    painter->restore();
}

} // namespace ombrine
