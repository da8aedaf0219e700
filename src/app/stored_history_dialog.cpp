/*
 * A dialog that lists history catalog rows, one list item per row in the same order, each labelled
 * by entry_text. Delete asks for confirmation through the Prompter and then passes the selected
 * row's document id to the forget callback. delete_selected leaves m_rows and the list as they
 * are, so any change after a deletion is up to the callback's owner. Close rejects the dialog.
 */
#include "app/stored_history_dialog.h"

#include "app/prompter.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombrine {

StoredHistoryDialog::StoredHistoryDialog(std::vector<history::CatalogRow> rows, Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_rows(std::move(rows))
    , m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("Stored History"));
    resize(650, 400);
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral("History is kept locally even when a manuscript file is moved or deleted. "
                                           "You can deliberately remove stored history here. This never deletes "
                                           "manuscript files or recovery copies."));
    text->setWordWrap(true);
    layout->addWidget(text);
    // List index i always matches m_rows[i]. delete_selected depends on this to map the current
    // row back to a document.
    list = new QListWidget;
    for (const history::CatalogRow &row : m_rows)
        list->addItem(entry_text(row));
    // Preselecting the first row lets Delete act at once. With no rows, nothing is selected and
    // Delete stays disabled.
    if (!m_rows.empty())
        list->setCurrentRow(0);
    layout->addWidget(list, 1);
    auto *buttons = new QHBoxLayout;
    delete_button = new QPushButton(QStringLiteral("Delete selected history…"));
    delete_button->setEnabled(!m_rows.empty());
    close_button = new QPushButton(QStringLiteral("Close"));
    buttons->addWidget(delete_button);
    buttons->addStretch(1);
    buttons->addWidget(close_button);
    layout->addLayout(buttons);
    connect(delete_button, &QPushButton::clicked, this, &StoredHistoryDialog::delete_selected);
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
}

QString StoredHistoryDialog::entry_text(const history::CatalogRow &row)
{
    // Rows with an empty path read "Untitled manuscript". A non-empty path that no longer exists
    // on disk is flagged as unavailable, but the row is kept.
    QString text = row.path.isEmpty() ? QStringLiteral("Untitled manuscript") : QFileInfo(row.path).fileName();
    if (!row.path.isEmpty() && !QFileInfo::exists(row.path))
        text += QStringLiteral(" · File unavailable");
    // Shown to one decimal: 3,145,728 bytes gives "3.0 MiB".
    const double mebibytes = double(row.payload_bytes) / (1024.0 * 1024.0);
    // newest holds seconds since the epoch as a double, so it is scaled to milliseconds before
    // conversion and shown in local time.
    const QDateTime newest = QDateTime::fromMSecsSinceEpoch(qint64(row.newest * 1000.0)).toLocalTime();
    return text
        + QStringLiteral("\n%1 versions · %2 MiB · Last version %3")
              .arg(row.versions)
              .arg(mebibytes, 0, 'f', 1)
              .arg(newest.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

void StoredHistoryDialog::delete_selected()
{
    const int row = list->currentRow();
    // Returns early when nothing is selected (row -1).
    if (row < 0 || row >= int(m_rows.size()))
        return;
    const auto answer
        = m_prompter.ask(this, QMessageBox::Warning, QStringLiteral("Delete all history for this manuscript?"),
            QStringLiteral("This permanently deletes every historical version and named milestone for this manuscript. "
                           "Manuscript files and recovery copies remain. Continue?"),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    // Only an explicit Yes proceeds, with Cancel as the default. If no forget callback is set, the
    // confirmation does nothing.
    if (answer == QMessageBox::Yes && forget)
        forget(m_rows[std::size_t(row)].document);
}

} // namespace ombrine
