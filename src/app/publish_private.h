#pragma once

#include "common/json.h"

#include <QDialog>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QTextDocument;

namespace ombrine {

class OmbrineAccountClient;
class Prompter;
struct PublishSections;

// The modal progress of a private publication. While active it ignores
// Escape and close requests: the upload cannot be abandoned half way.
class PublishProgressDialog : public QDialog
{
public:
    explicit PublishProgressDialog(QWidget *parent = nullptr);

    void set_status(const QString &text);
    void set_active(bool active) { m_active = active; }
    bool active() const { return m_active; }
    void reject() override;

    QLabel *status = nullptr;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_active = true;
};

// What publishing needs from the window and the wizard.
struct PublishContext
{
    const QTextDocument *document = nullptr; // the active manuscript
    std::string project_id;
    PublishSections *sections = nullptr;
    QString drafts_folder;
    QString ornaments_directory;
    Prompter *prompter = nullptr;
    // The account dialog in its return-authenticated mode.
    std::function<std::optional<Json>(QWidget *parent)> authenticate;
    // Saves the wizard draft at a step; false when it failed (and said why).
    std::function<bool(const QString &step)> persist;
    // A fresh client for the worker; called on the worker thread.
    std::function<std::shared_ptr<OmbrineAccountClient>()> make_client;
    std::chrono::milliseconds poll { 100 };
    // Called with the dialog once it is shown, for tests and screenshots.
    std::function<void(PublishProgressDialog &)> on_progress;
};

// Publishes the reading edition privately for the signed-in account: checks,
// builds on this (GUI) thread, keeps the local .omr copy and uploads on a
// worker. True when the service confirmed the publication; every failure is
// shown and keeps the draft.
bool publish_private(PublishContext &context, const Json &account, QWidget *parent);

} // namespace ombrine
