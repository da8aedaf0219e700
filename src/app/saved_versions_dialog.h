#pragma once

#include "history/manual_versions.h"

#include <QDialog>

#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace ombrine {

class DocumentSession;
class Prompter;

// "Saved Versions (legacy)": named copies of the manuscript kept inside the
// package. Creating and restoring change the open project only; the file
// changes when the writer saves.
class SavedVersionsDialog : public QDialog
{
    Q_OBJECT
public:
    SavedVersionsDialog(DocumentSession &session, Prompter &prompter, QWidget *parent = nullptr);

    QListWidget *list = nullptr;
    QLineEdit *name = nullptr;
    QLineEdit *description = nullptr;
    QPushButton *save_button = nullptr;
    QPushButton *restore_button = nullptr;
    QPushButton *close_button = nullptr;

    // Newest first, as listed.
    const std::vector<history::manual::Version> &versions() const { return m_versions; }

private:
    void refresh();
    void save_version();
    void restore_selected();

    DocumentSession &m_session;
    Prompter &m_prompter;
    std::vector<history::manual::Version> m_versions;
};

// Opens the dialog for an editable session; an unreadable list of versions is
// reported instead of opening it.
void snapshot_dialog(DocumentSession &session, Prompter &prompter, QWidget *parent);

} // namespace ombrine
