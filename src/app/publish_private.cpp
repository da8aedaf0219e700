/*
 * Runs a private publication from the GUI thread inside a modal progress dialog whose own event
 * loop drives the work. Account readiness and the manuscript checks come first, before any dialog
 * is shown. A zero-delay timer then starts preparation: rebuild the package, recheck the
 * fingerprint, write a local copy and submit the upload to a SerialWorker. A polling timer watches
 * that task. Both success and failure clear the dialog's active flag, because while it is active
 * the dialog refuses Escape, close requests and reject().
 */
#include "app/publish_private.h"

#include "app/author_dialog_style.h"
#include "app/prompter.h"
#include "app/publish_draft.h"
#include "app/publish_upload.h"

#include "accounts/account_client.h"
#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/serial_worker.h"
#include "publishing/publication_package.h"

#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace ombrine {

PublishProgressDialog::PublishProgressDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Private test publication"));
    setModal(true);
    setMinimumWidth(390);
    // Removing the close button works together with the closeEvent and reject overrides to keep
    // the dialog open while active.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    status = new QLabel(this);
    status->setWordWrap(true);
    layout->addWidget(status);
    auto *bar = new QProgressBar(this);
    bar->setRange(0, 0); // how long the service takes is unknown
    bar->setTextVisible(false);
    layout->addWidget(bar);
}

void PublishProgressDialog::set_status(const QString &text)
{
    status->setText(text);
}

void PublishProgressDialog::reject()
{
    // A rejection goes through only once the dialog is inactive, so any path that wants to close
    // it must call set_active(false) first, as fail() does.
    if (!m_active)
        QDialog::reject();
}

void PublishProgressDialog::keyPressEvent(QKeyEvent *event)
{
    // Accepting the event stops Escape from reaching QDialog, which would otherwise reject the
    // dialog.
    if (m_active && event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void PublishProgressDialog::closeEvent(QCloseEvent *event)
{
    if (m_active)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

namespace {

// Uses a nested "account" object when one is present, otherwise the top level. A non-string id is
// dumped as JSON text, so 42 becomes "42", and a missing id gives an empty string.
std::string account_id_of(const Json &account)
{
    const Json *record = member_or_null(account, "account");
    const Json &inner = record && record->is_object() ? *record : account;
    const Json id = value_or(inner, "accountId", "");
    return id.is_string() ? id.get<std::string>() : id.dump();
}

} // namespace

bool publish_private(PublishContext &context, const Json &given_account, QWidget *parent)
{
    Prompter &prompter = context.prompter ? *context.prompter : default_prompter();
    Json account = given_account;
    // An unready account gets one authentication attempt; a missing callback or an unready result
    // returns false without a message from this function.
    if (!publishing_account_ready(account)) {
        const std::optional<Json> returned = context.authenticate ? context.authenticate(parent) : std::nullopt;
        if (!returned || !publishing_account_ready(*returned))
            return false;
        account = *returned;
    }
    const std::string account_id = account_id_of(account);

    QByteArray fingerprint;
    try {
        // This fingerprint is the baseline that preparation compares against twice, so edits made
        // after this point abort the publication.
        fingerprint = check_ready(*context.document, *context.sections);
    } catch (const std::exception &error) {
        prompter.warning(parent, QStringLiteral("Final Check"), error_text(error));
        return false;
    }
    if (context.persist && !context.persist(QStringLiteral("final_check")))
        return false;

    PublishProgressDialog dialog(parent);
    apply_author_dialog_style(dialog);
    dialog.set_status(QStringLiteral("Preparing Read Edition…"));
    // These locals are captured by reference in the lambdas below and stay alive until exec()
    // returns.
    std::unique_ptr<SerialWorker> worker;
    Task<Json> upload;
    QTimer poll;
    bool confirmed = false;

    // Clearing the active flag comes first so the reject() at the end is not ignored, and stopping
    // the poll keeps the timeout handler from running again.
    const auto fail = [&](const QString &message) {
        dialog.set_active(false);
        poll.stop();
        prompter.warning(&dialog, QStringLiteral("Publication not completed"),
            message + QStringLiteral("\n\nYour publishing draft is saved. You can retry."));
        dialog.reject();
    };
    const auto prepare = [&] {
        try {
            // Comparing again before and after the build catches manuscript changes since the
            // initial check.
            if (check_ready(*context.document, *context.sections) != fingerprint)
                throw UserError("The manuscript changed. Re-run the checks.");
            dialog.set_status(QStringLiteral("Building publication…"));
            publishing::PackageSource source;
            source.document = context.document;
            source.project_id = context.project_id;
            source.draft = publish_draft_payload(*context.sections,
                load_publish_draft(context.drafts_folder, context.project_id), context.project_id,
                QStringLiteral("final_check"));
            source.cover = context.sections->cover_bytes;
            source.fingerprint = fingerprint;
            source.ornaments_directory = context.ornaments_directory;
            publishing::BuiltPackage built = publishing::build_package(source);
            if (check_ready(*context.document, *context.sections) != fingerprint)
                throw UserError("The manuscript changed while preparing the edition.");
            QDir().mkpath(context.drafts_folder);
            const QString copy = QDir(context.drafts_folder)
                                     .filePath(QString::fromStdString(publishing::publication_id(context.project_id))
                                         + QStringLiteral(".omr"));
            // The local copy is written before built.bytes is moved into the worker lambda below,
            // so this order must be kept.
            write_file_atomically(copy, built.bytes);

            dialog.set_status(QStringLiteral("Uploading private test publication…"));
            worker = std::make_unique<SerialWorker>();
            // The task captures copies of the client factory and account id and takes ownership of
            // the package, so it refers to none of this function's locals.
            upload = worker->submit([make_client = context.make_client, account_id, bytes = std::move(built.bytes),
                                        manifest = std::move(built.manifest)] {
                const std::shared_ptr<OmbrineAccountClient> client = make_client();
                return upload_package(*client, account_id, bytes, manifest);
            });
            // Polling starts only after a successful submit; any exception earlier goes to fail()
            // instead.
            poll.start(int(context.poll.count()));
        } catch (const std::exception &error) {
            fail(error_text(error));
        }
    };
    // Each tick returns until the task is ready; a failed task is reported through fail(), while
    // success sets confirmed and accepts the dialog.
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        if (!upload.ready())
            return;
        poll.stop();
        if (upload.failed()) {
            fail(upload.error());
            return;
        }
        dialog.set_status(QStringLiteral("Finalizing…"));
        dialog.set_active(false);
        confirmed = true;
        dialog.accept();
    });
    // A zero-delay shot runs once exec() has started its event loop, so the dialog is showing
    // before the synchronous build begins.
    QTimer::singleShot(0, &dialog, [&] {
        if (context.on_progress)
            context.on_progress(dialog);
        prepare();
    });
    dialog.exec();
    poll.stop();
    // The worker exists only if preparation reached the submit step.
    if (worker)
        SerialWorker::release_without_waiting(std::move(worker));
    // Only the poll handler's success path sets this, so every failure, refusal or abandoned
    // dialog returns false.
    return confirmed;
}

} // namespace ombrine
