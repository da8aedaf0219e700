/*
 * Implements the side panel's edge tab, a checkable arrow button, and the narrow rail holding it.
 * The constructor styles the button by side and sets its arrow; make_rail places the tab near the
 * top of a new fixed-width column widget.
 */
#include "app/side_panel_tab.h"

#include "app/visual_style.h"

#include <QVBoxLayout>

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

QWidget *SidePanelTab::make_rail()
{
    auto *rail = new QWidget;
    rail->setObjectName(m_side == Side::Left ? QStringLiteral("leftSidePanelRail") : QStringLiteral("rightSidePanelRail"));
    rail->setAttribute(Qt::WA_StyledBackground);
    rail->setStyleSheet(QLatin1String(SIDE_PANEL_RAIL_STYLE));
    rail->setFixedWidth(WIDTH);
    auto *column = new QVBoxLayout(rail);
    column->setContentsMargins(0, TOP_OFFSET, 0, 0);
    column->setSpacing(0);
    // Adding the tab to the rail's layout makes the rail its parent.
    column->addWidget(this);
    column->addStretch(1);
    return rail;
}

void SidePanelTab::update_arrow()
{
    // The arrow points left when a left tab is checked or a right tab unchecked; a checked right
    // tab shows "›".
    const bool points_left = (m_side == Side::Left) == isChecked();
    setText(points_left ? QStringLiteral("‹") : QStringLiteral("›"));
}

} // namespace ombrine
