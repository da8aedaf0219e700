/*
 * Intercepts mouse release, and Enter, Return or Space, on a qualifying action and triggers it
 * directly so the menu stays open. Every other case goes to QMenu's own handling, which closes the
 * menu as usual.
 */
#include "app/persistent_check_menu.h"

#include <QActionGroup>
#include <QKeyEvent>
#include <QMouseEvent>

namespace ombrine {

bool PersistentCheckMenu::keeps_open(const QAction *action)
{
    // Submenus, separators, disabled actions and exclusive groups fall through to QMenu.
    return action && action->isEnabled() && action->isCheckable() && !action->menu() && !action->isSeparator()
        && !(action->actionGroup() && action->actionGroup()->isExclusive());
}

void PersistentCheckMenu::mouseReleaseEvent(QMouseEvent *event)
{
    QAction *action = actionAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && keeps_open(action)) {
        action->trigger();
        return;
    }
    QMenu::mouseReleaseEvent(event);
}

void PersistentCheckMenu::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    QAction *action = activeAction();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && keeps_open(action)) {
        action->trigger();
        return;
    }
    QMenu::keyPressEvent(event);
}

} // namespace ombrine
