#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDockWidget;
class QLabel;
class QPushButton;

namespace ombrine {

class MarginNotes;
class SidePanelTab;

inline constexpr const char *NOTES_DOCK_TITLE = "Manuscript Notes";

// The notes shell on the right of the workspace: a rail with the edge tab,
// then the dock holding the panel's controls and the cards. The window's
// notes controller drives it.
class NotesPanel : public QWidget
{
    Q_OBJECT
public:
    explicit NotesPanel(QWidget *parent = nullptr);

    // The key of the chosen filter ("all", "mine", …).
    QString filter_key() const;

    SidePanelTab *tab = nullptr;
    QDockWidget *dock = nullptr;
    QWidget *panel = nullptr;
    QLabel *hint = nullptr;
    QCheckBox *show_all = nullptr;
    QComboBox *filter = nullptr;
    QPushButton *return_button = nullptr;
    QPushButton *previous = nullptr;
    QPushButton *next = nullptr;
    MarginNotes *margin_notes = nullptr;
    QPushButton *add_button = nullptr;
};

} // namespace ombrine
