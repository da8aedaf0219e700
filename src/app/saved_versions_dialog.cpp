/*
 * Builds the dialog that lists the open project's manual versions and lets the writer save a new
 * named one or restore the selected one through the session. The constructor lays out and wires
 * the widgets, then refresh reads the listing into m_versions, reverses it and rebuilds the list,
 * so list rows and m_versions indexes match one to one. save_version and restore_selected each
 * call the session, report a failure through the prompter and return early, and refresh only after
 * success. snapshot_dialog tests that the listing can be read before building the dialog, so an
 * unreadable listing is reported there, not by refresh.
 */
#include "app/saved_versions_dialog.h"

#include "app/author_dialog_style.h"
#include "app/document_session.h"
#include "app/prompter.h"

#include "common/errors.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ombrine {

SavedVersionsDialog::SavedVersionsDialog(DocumentSession &session, Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("Saved Versions (legacy)"));
    setMinimumSize(560, 430);
    resize(640, 520);
    apply_author_dialog_style(*this);

    auto *title = new QLabel(QStringLiteral("Saved Versions"));
    mark_title(*title);
    auto *hint = new QLabel(QStringLiteral("Manual versions travel with your Ombrine Document after saving. Restoring "
                                           "preserves the current state first; your saved file changes only when you "
                                           "Save."));
    mark_subtitle(*hint);
    list = new QListWidget;
    list->setAccessibleName(QStringLiteral("Saved versions"));
    name = new QLineEdit;
    name->setPlaceholderText(QStringLiteral("Optional version name"));
    description = new QLineEdit;
    description->setPlaceholderText(QStringLiteral("Optional description"));
    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Version name"), name);
    fields->addRow(QStringLiteral("Description"), description);

    save_button = new QPushButton(QStringLiteral("Save Named Version"));
    mark_primary(*save_button);
    // Save is the default button, so Enter in either line edit saves a version; Restore and Close
    // have autoDefault turned off, so a focused Restore never takes Enter.
    save_button->setDefault(true);
    restore_button = new QPushButton(QStringLiteral("Restore selected version…"));
    restore_button->setAutoDefault(false);
    close_button = new QPushButton(QStringLiteral("Close"));
    close_button->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(save_button);
    buttons->addWidget(restore_button);
    buttons->addStretch(1);
    buttons->addWidget(close_button);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addWidget(hint);
    layout->addWidget(list, 1);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    name->setFocus(Qt::OtherFocusReason); // the writer opens this to name a version

    connect(save_button, &QPushButton::clicked, this, &SavedVersionsDialog::save_version);
    connect(restore_button, &QPushButton::clicked, this, &SavedVersionsDialog::restore_selected);
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
    // refresh runs last because it enables or disables restore_button, which must already exist.
    refresh();
}

void SavedVersionsDialog::refresh()
{
    try {
        // Any exception empties the list; no error text is shown from here.
        m_versions = history::manual::listing(m_session.project());
    } catch (const std::exception &) {
        m_versions.clear(); // reported when the dialog opened; the list stays empty
    }
    // Reversed so the rows are newest first, as the header's versions() promises; restore_selected
    // relies on a list row being the same index in m_versions.
    std::reverse(m_versions.begin(), m_versions.end());
    list->clear();
    for (const history::manual::Version &version : m_versions) {
        // substr keeps at most the first 19 characters of the stored timestamp, and a shorter one
        // whole. Each row has two lines: time and name, then the description.
        QString text = qstr(version.timestamp.substr(0, 19)) + QStringLiteral(" UTC · ") + version.name;
        text += QLatin1Char('\n') + version.description;
        list->addItem(text);
    }
    // Selecting row 0 lets Restore act on the newest version without a click; with no versions
    // Restore is disabled instead.
    if (!m_versions.empty())
        list->setCurrentRow(0);
    restore_button->setEnabled(!m_versions.empty());
}

void SavedVersionsDialog::save_version()
{
    try {
        // On failure the fields keep the typed name and description for another try; they are
        // cleared only after a successful save.
        m_session.create_snapshot(name->text(), description->text());
    } catch (const std::exception &error) {
        m_prompter.critical(this, QStringLiteral("Version could not be saved"), error_text(error));
        return;
    }
    name->clear();
    description->clear();
    refresh();
}

void SavedVersionsDialog::restore_selected()
{
    // currentRow is -1 with no selection; the range check also rejects a row past the end of
    // m_versions.
    const int row = list->currentRow();
    if (row < 0 || row >= int(m_versions.size()))
        return;
    // A copy of the chosen version supplies the name and timestamp for the question and the id for
    // the restore.
    const history::manual::Version version = m_versions[std::size_t(row)];
    // Cancel is the default button, and any answer other than Yes returns without touching the
    // writing.
    const auto answer = m_prompter.ask(this, QMessageBox::Question, QStringLiteral("Restore version?"),
        QStringLiteral("Restore '") + version.name + QStringLiteral("' from ") + qstr(version.timestamp)
            + QStringLiteral("?\nA version of your current writing will be preserved first. The restored version "
                             "will remain unsaved until you Save."),
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Yes)
        return;
    try {
        // On failure the message says the writing is retained, and the list is left as it was.
        m_session.restore_snapshot(version.id);
    } catch (const std::exception &error) {
        m_prompter.critical(this, QStringLiteral("Restore failed — writing retained"), error_text(error));
        return;
    }
    // The listing is read again after the restore so the list shows whatever versions the project
    // now holds.
    refresh();
}

void snapshot_dialog(DocumentSession &session, Prompter &prompter, QWidget *parent)
{
    // A read-only or closed session gets no dialog and no message.
    if (session.read_only() || session.closed)
        return;
    try {
        // The listing is read here only to test it; the result is dropped and refresh reads it
        // again.
        history::manual::listing(session.project());
    } catch (const std::exception &error) {
        prompter.critical(parent, QLatin1String(history::CANNOT_READ_VERSIONS), error_text(error));
        return;
    }
    // The dialog is a stack object, destroyed when this function returns.
    SavedVersionsDialog dialog(session, prompter, parent);
    prompter.run(dialog);
}

} // namespace ombrine
