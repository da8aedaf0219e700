/*
 * Imports a Word file into the session, running import_docx on the session's io worker while a
 * modal busy dialog is shown. A 30 ms timer closes the dialog as soon as the task is ready, and
 * task.get() then returns the result or rethrows the worker's exception. A failed import is logged
 * and reported, and leaves the current document in place. A successful one is installed with
 * repaints suspended, marked unsaved, recorded in history and followed by a non-modal notice. The
 * function returns true only when the project was installed.
 */
#include "app/word_import.h"

#include "app/document_session.h"
#include "app/error_reporter.h"
#include "app/prompter.h"
#include "editor/paged_editor.h"
#include "history/revision_history.h"
#include "importers/docx_import.h"

#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTextDocument>
#include <QTimer>

namespace ombrine {

bool open_word(DocumentSession &session, Prompter &prompter, const QString &file_name)
{
    QWidget *parent = session.editor ? session.editor->window() : nullptr;
    // A 0–0 range shows a busy indicator, and removing the cancel button means the import cannot
    // be abandoned from this dialog.
    QProgressDialog progress(QStringLiteral("Importing Word document…"), QString(), 0, 0, parent);
    progress.setWindowTitle(QStringLiteral("Import Word document"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setCancelButton(nullptr);
    progress.setMinimumDuration(0);

    Task<ImportResult> task = session.io->submit([file_name] { return import_docx(file_name); });
    QTimer poll;
    poll.setInterval(30);
    QObject::connect(&poll, &QTimer::timeout, &progress, [&] {
        if (task.ready())
            progress.accept();
    });
    poll.start();
    // exec is skipped when the task already finished; otherwise the timer's accept ends the
    // dialog's event loop once the result is ready.
    if (!task.ready())
        progress.exec();
    poll.stop();

    ImportResult result;
    try {
        result = task.get();
    } catch (const std::exception &error) {
        append_error_log(QLatin1String(APPLICATION_ERROR_LOG),
                         QStringLiteral("Word import failed: %1").arg(file_name), error_text(error));
        prompter.critical(parent, QStringLiteral("Unable to import Word document"),
                          QStringLiteral("Ombrine couldn't import this Word document. The original file has not "
                                         "been changed."));
        return false;
    }

    // The earlier updates state is put back afterwards rather than forcing updates on.
    const bool updates = parent ? parent->updatesEnabled() : true;
    if (parent)
        parent->setUpdatesEnabled(false);
    const bool installed = session.install_project(result.project, std::nullopt);
    if (installed) {
        // The import has no .omd file yet, so clearing the saved revision and setting modified
        // make it count as unsaved work.
        session.saved_revision.reset();
        session.editor->document->setModified(true);
        session.on_change();
        if (session.history)
            session.history->record(result.project);
        session.save_status.setText(QStringLiteral("Word imported · save as .omd"));
    }
    if (parent)
        parent->setUpdatesEnabled(updates);
    if (!installed)
        return false;

    if (parent) {
        // Any notice left from an earlier import is closed first, so only one is shown.
        // WA_DeleteOnClose frees each notice when it closes.
        if (auto *previous = parent->findChild<QMessageBox *>(QStringLiteral("wordImportNotice")))
            previous->close();
        auto *notice = new QMessageBox(QMessageBox::Information, QStringLiteral("Word document imported"),
                                       result.message(), QMessageBox::Ok, parent);
        notice->setObjectName(QStringLiteral("wordImportNotice"));
        notice->setTextFormat(Qt::PlainText);
        notice->setAttribute(Qt::WA_DeleteOnClose);
        notice->setModal(false);
        // show() rather than exec() lets the function return while the notice stays open.
        notice->show();
    }
    session.update_status();
    return true;
}

} // namespace ombrine
