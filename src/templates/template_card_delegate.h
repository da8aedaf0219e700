#pragma once

#include <QStyledItemDelegate>

#include <functional>
#include <string>

namespace ombrine {

// Paints a template card: thumbnail framed at the top, the name in bold, the
// description wrapped below it.
class TemplateCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int CARD_WIDTH = 270;
    static constexpr int CARD_HEIGHT = 390;
    static constexpr int SPACING = 8;
    static constexpr int MARGIN_X = 12;
    static constexpr int MARGIN_Y = 10;
    static constexpr int NAME_TOP = 170;
    static constexpr int NAME_HEIGHT = 28;
    static constexpr int DESCRIPTION_TOP = 202;
    static constexpr int FOCUS_RADIUS = 6;
    static constexpr const char *FRAME_COLOR = "#b8c3c1";

    enum Role { IdRole = Qt::UserRole + 1, NameRole, DescriptionRole };

    // `thumbnail` gives the card's image, or a null image while it is being
    // drawn; the card shows a blank page meanwhile.
    TemplateCardDelegate(std::function<QImage(const std::string &id)> thumbnail, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    std::function<QImage(const std::string &)> m_thumbnail;
};

} // namespace ombrine
