#include "app/side_panel_tab.h"

#include "app/visual_style.h"

namespace ombrine {

SidePanelTab::SidePanelTab(Side side, const QString &name, QWidget *parent)
    : QToolButton(parent)
    , m_side(side)
{
    setCheckable(true);
    setFixedSize(WIDTH, HEIGHT);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(name + QStringLiteral(" panel tab"));
    setToolTip(QStringLiteral("Show or hide ") + name);
    setObjectName(side == Side::Left ? QStringLiteral("leftSidePanelTab") : QStringLiteral("rightSidePanelTab"));
    setStyleSheet(QLatin1String(SIDE_PANEL_TAB_STYLE));
    update_arrow();
}

void SidePanelTab::update_arrow()
{
    const bool points_left = (m_side == Side::Left) == isChecked();
    setText(points_left ? QStringLiteral("‹") : QStringLiteral("›"));
}

} // namespace ombrine
