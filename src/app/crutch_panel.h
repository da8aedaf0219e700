#pragma once

#include <QMenu>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace ombrine {

class MainWindow;

// The crutch-word options: a master switch and ten coloured rows, saved into
// the active manuscript's settings on every edit. Shown as a menu so that the
// toolbar button and the Author Tools submenu open the same panel.
class CrutchPanel : public QMenu
{
    Q_OBJECT
public:
    static inline const QString NORMAL_MESSAGE
        = QStringLiteral("Uncheck a word to hide its highlights. Clear a row to remove it.");

    CrutchPanel(MainWindow &window, const QString &title, QWidget *parent = nullptr);

    // Fills the panel from the active manuscript without saving.
    void load_options();
    // False (with the reason on the message line) when a row is refused.
    bool save_options();
    // Called after every successful save (the Author Tools menu re-syncs).
    std::function<void()> saved;

    QCheckBox *master = nullptr;
    std::vector<QCheckBox *> checks;
    std::vector<QLineEdit *> words;
    QLabel *message = nullptr;

private:
    MainWindow &m_window;
    bool m_loading = false;
};

} // namespace ombrine
