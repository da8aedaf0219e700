#pragma once

#include <QMenu>

namespace ombrine {

// A menu that stays open when a checkable, non-exclusive action without a
// submenu is chosen, so several toggles can be set in one visit.
class PersistentCheckMenu : public QMenu
{
    Q_OBJECT
public:
    using QMenu::QMenu;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    static bool keeps_open(const QAction *action);
};

} // namespace ombrine
