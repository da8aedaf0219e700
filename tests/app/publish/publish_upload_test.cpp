/*
 * Drives publish_private against a FakeHttpsServer that plays the account and publication service.
 * The fixture builds a two-paragraph document, stores refresh token "R0" in an AccountVault and
 * scripts a verified, signed-in account. It fills every publishing section with confirmations and
 * check results tied to the document's manuscript fingerprint, so the first call is ready to
 * upload. serve_publications answers token refreshes, lists the last confirmed version on GET, and
 * on POST records baseVersion, validates the uploaded package and echoes its version or a fake
 * one. The ScriptedPrompter collects the titles and texts shown, which tests read to see why
 * publishing stopped.
 */
#include "fake_account_service.h"
#include "support/picture_bytes.h"
#include "../scripted_prompter.h"

#include "app/publish_draft.h"
#include "app/publish_private.h"
#include "app/publish_upload.h"
#include "common/atomic_file.h"
#include "common/hashing.h"
#include "common/ids.h"
#include "model/manuscript_hooks.h"
#include "model/mapping.h"
#include "model/package.h"
#include "publishing/manuscript_fingerprint.h"
#include "publishing/publication_package.h"
#include "publishing/read_edition_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::test;
using namespace std::chrono_literals;

namespace {

const char *PROJECT_ID = "6f0e2c1a-1111-4222-8333-944445555666";

Json paragraph(const std::string &text)
{
    return Json { { "id", uid() }, { "type", "paragraph" }, { "paragraph", Json::object() },
        { "runs", Json::array({ Json { { "text", text } } }) } };
}

class PublishPrivate : public ::testing::Test
{
protected:
    FakeHttpsServer server;
    QTemporaryDir dir;
    // Shared, so the vault saved in SetUp and each vault that make_client creates use the same
    // protector.
    std::shared_ptr<FakeProtector> protector = std::make_shared<FakeProtector>();
    QString vault_file = dir.filePath(QStringLiteral("accounts/vault.dat"));
    QTextDocument document;
    PublishSections sections;
    ScriptedPrompter prompter;
    PublishContext context;
    Json posted_versions = Json::array(); // baseVersion of every upload
    // While this is empty, a GET lists no publication at all.
    std::string reported_version; // what the service lists for the publication
    int hold_ms = 0; // how long the upload's answer is held

    void SetUp() override
    {
        Project project = new_project("book");
        project.manifest["projectId"] = PROJECT_ID;
        project.blocks = { paragraph("It rained on the harbour."), paragraph("The lamps were lit.") };
        populate(document, project, manuscript_hooks());
        // Saved before any client exists; every client from make_client opens this same vault
        // file.
        AccountVault(vault_file, protector).save(std::string("R0"));
        script_signed_in_account(server, verified_account());
        serve_publications(true);

        // Taken after populate, so any later edit to the document gives a different fingerprint
        // from the one stored in both checks.
        const std::string fingerprint = publishing::manuscript_fingerprint(document).toStdString();
        sections.cover_bytes = picture_bytes("PNG", Qt::darkBlue, 160, 240);
        sections.sections = {
            { "authorProfile", { { "name", "Ada Writer" } } },
            { "workDetails", { { "title", "The Harbour Lamps" }, { "blurb", "Lamps at dusk." } } },
            { "contentDeclaration",
                { { "authorConfirmed", true },
                    { "contentCheck", { { "ran", true }, { "manuscriptFingerprint", fingerprint } } } } },
            { "qualityCheck",
                { { "ran", true }, { "errors", Json::array() }, { "authorReviewed", true },
                    { "manuscriptFingerprint", fingerprint } } },
            { "cover",
                { { "rightsConfirmed", true }, { "safetyConfirmed", true }, { "aiDeclaration", "none" },
                    { "sha256", sha256_hex(sections.cover_bytes).toStdString() } } },
            { "rights",
                { { "authorityConfirmed", true }, { "licenseConfirmed", true }, { "accuracyConfirmed", true } } },
            { "readEdition", publishing::theme_settings("Classic") },
        };
        context.document = &document;
        context.project_id = PROJECT_ID;
        context.sections = &sections;
        context.drafts_folder = publishing_drafts_folder(dir.path());
        context.ornaments_directory = QStringLiteral(OMBRINE_SOURCE_DIR "/assets/read_ornaments");
        context.prompter = &prompter;
        context.poll = 10ms;
        // Saves the sections under this project id with the step name and reports success; this is
        // how "final_check" reaches the draft file.
        context.persist = [this](const QString &step) {
            save_publish_draft(context.drafts_folder, PROJECT_ID, sections, step);
            return true;
        };
        // Each call builds a new client over the same server config and vault file.
        context.make_client = [this] {
            return std::make_shared<OmbrineAccountClient>(
                account_config(server), std::make_shared<AccountVault>(vault_file, protector));
        };
    }

    // The service keeps the last confirmed version and lists it; `honest`
    // answers confirm with the package's own version.
    void serve_publications(bool honest)
    {
        // The counter sits in a shared_ptr captured by the handler, so the count persists across
        // requests: the first token exchange answers R1 and ID1, the next R2 and ID2.
        server.set_handler([this, honest, exchanges = std::make_shared<std::atomic_int>(0)](
                               const FakeRequest &request) -> std::optional<FakeResponse> {
            if (request.path == QStringLiteral("/v1/token")) {
                const int n = ++*exchanges;
                return FakeResponse::json(
                    Json { { "refresh_token", "R" + std::to_string(n) }, { "id_token", "ID" + std::to_string(n) } });
            }
            // Any other path, such as /v1/account, gets nullopt from this handler.
            if (request.path != QStringLiteral("/v1/publications"))
                return std::nullopt;
            // The listed and confirmed publication id is derived from PROJECT_ID, the same id the
            // test uses to name the package copy.
            const std::string id = publishing::publication_id(PROJECT_ID);
            if (request.method == "GET") {
                Json list = Json::array();
                if (!reported_version.empty())
                    list.push_back({ { "publicationId", id }, { "version", reported_version } });
                return FakeResponse::json(Json { { "publications", list } });
            }
            const Json body = request.json();
            // Recorded before validation, so even a rejected package leaves its baseVersion here.
            posted_versions.push_back(body["baseVersion"]);
            const Json manifest = publishing::validate_package(
                QByteArray::fromBase64(QByteArray::fromStdString(body["package"].get<std::string>())));
            // A string of 64 'f' characters stands in for a version that does not equal the
            // package's own.
            const std::string version = honest ? manifest["version"].get<std::string>() : std::string(64, 'f');
            // The next GET lists this version, which is what a second upload should send as its
            // base.
            reported_version = version;
            FakeResponse answer = FakeResponse::json(Json { { "publication",
                { { "publicationId", id }, { "version", version }, { "visibility", "test" },
                    { "availability", "private" }, { "packageSha256", "abc" },
                    { "publishedAt", "2026-12-15T18:00:00+00:00" } } } });
            // Holding the answer keeps the upload pending for hold_ms.
            answer.delay_ms = hold_ms;
            return answer;
        });
    }

    // Counts only POSTs to /v1/publications; token and account requests are left out.
    int uploads() const
    {
        int n = 0;
        for (const FakeRequest &request : server.requests())
            n += request.method == "POST" && request.path == QStringLiteral("/v1/publications");
        return n;
    }
};

TEST_F(PublishPrivate, SendsNoBaseVersionFirstThenTheReportedOne)
{
    // On failure the prompter's texts, joined with "|", explain why.
    ASSERT_TRUE(publish_private(context, verified_account(), nullptr)) << prompter.texts.join("|").toStdString();
    // A copy of the package is kept in the drafts folder, named after the publication id with an
    // .omr suffix.
    const QString copy
        = QDir(context.drafts_folder)
              .filePath(QString::fromStdString(publishing::publication_id(PROJECT_ID)) + QStringLiteral(".omr"));
    EXPECT_NO_THROW(publishing::validate_package(read_whole_file(copy)));
    EXPECT_EQ(load_publish_draft(context.drafts_folder, PROJECT_ID)["currentStep"], "final_check");
    const std::string first = reported_version;

    ASSERT_TRUE(publish_private(context, verified_account(), nullptr));
    ASSERT_EQ(posted_versions.size(), 2u);
    // The first upload has no base, because GET listed nothing; the second sends the version
    // confirmed by the first.
    EXPECT_EQ(posted_versions[0], nullptr);
    EXPECT_EQ(posted_versions[1], first);
    EXPECT_EQ(reported_version, first) << "nothing changed, so the version is the same";
    // No prompt titles appear when both uploads succeed.
    EXPECT_TRUE(prompter.titles.isEmpty());
}

TEST_F(PublishPrivate, AnotherVersionInTheAnswerIsNotAConfirmation)
{
    // Replaces the handler, so the token counter starts again and each POST is answered with the
    // fake version.
    serve_publications(false);
    EXPECT_FALSE(publish_private(context, verified_account(), nullptr));
    ASSERT_EQ(prompter.titles, QStringList { QStringLiteral("Publication not completed") });
    EXPECT_EQ(prompter.texts.first(),
        "The server did not confirm this publication. Your draft is retained; retry publishing.\n\n"
        "Your publishing draft is saved. You can retry.");
    // After the refusal, the publishing draft is still on disk.
    EXPECT_FALSE(load_publish_draft(context.drafts_folder, PROJECT_ID).empty());
}

TEST_F(PublishPrivate, AnotherAccountOrAnUnreadyOneIsRefused)
{
    // Three answers: another accountId, an unverified email, and a debugOverride flag; each must
    // be refused the same way.
    for (const Json &answer : { Json { { "accountId", "acct-2" }, { "emailVerified", true } },
             Json { { "accountId", "acct-1" }, { "emailVerified", false } },
             Json { { "accountId", "acct-1" }, { "emailVerified", true }, { "debugOverride", true } } }) {
        server.answer("GET", QStringLiteral("/v1/account"), FakeResponse::json(answer));
        prompter.texts.clear();
        EXPECT_FALSE(publish_private(context, verified_account(), nullptr)) << answer.dump();
        ASSERT_EQ(prompter.texts.size(), 1);
        EXPECT_TRUE(prompter.texts.first().startsWith(
            QLatin1String("Your account changed. Close publishing and sign in again.")));
    }
    // None of the three attempts reaches an upload.
    EXPECT_EQ(uploads(), 0);
}

TEST_F(PublishPrivate, StaleChecksStopBeforeAnyRequest)
{
    // Editing the document changes its fingerprint, so both stored checks no longer match and
    // publishing stops before any request.
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("Edited. "));
    EXPECT_FALSE(publish_private(context, verified_account(), nullptr));
    EXPECT_EQ(prompter.titles, QStringList { QStringLiteral("Final Check") });
    EXPECT_EQ(prompter.texts.first(),
        "The manuscript checks are missing or out of date. Re-run Content Check and Quality Check.");
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(PublishPrivate, ReadinessNamesTheFirstMissingThing)
{
    // Returns the UserError text from check_ready, or "(ready)" when it throws nothing.
    const auto message = [&] {
        try {
            check_ready(document, sections);
        } catch (const UserError &error) {
            return std::string(error.what());
        }
        return std::string("(ready)");
    };
    EXPECT_EQ(message(), "(ready)");
    // A blurb of spaces alone counts as missing.
    sections.sections["workDetails"]["blurb"] = "  ";
    EXPECT_EQ(message(), "Complete the author, title, and description before publishing.");
    sections.sections["rights"]["licenseConfirmed"] = false;
    // With both gaps present, the confirmations message replaces the details one, so it is
    // reported first.
    EXPECT_EQ(message(), "Complete the cover and rights confirmations before publishing.");
    sections.sections["qualityCheck"]["errors"] = Json::array({ "The manuscript is empty." });
    // Check errors outrank both earlier gaps.
    EXPECT_EQ(message(), "The manuscript checks are missing or out of date. Re-run Content Check and Quality Check.");
}

TEST_F(PublishPrivate, AnUnreadyAccountGoesThroughTheAccountDialog)
{
    int asked = 0;
    // Declining the dialog by returning nullopt abandons publishing without sending any request.
    context.authenticate = [&](QWidget *) -> std::optional<Json> {
        ++asked;
        return std::nullopt;
    };
    Json debug = verified_account();
    debug["debugOverride"] = true;
    EXPECT_FALSE(publish_private(context, debug, nullptr));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(PublishPrivate, EscapeAndCloseCannotDismissAPendingUpload)
{
    // Seven hundred ms is long enough for five tries every 20 ms, about 100 ms in all, while the
    // answer is held.
    hold_ms = 700; // the service holds the upload's answer
    int tries = 0;
    bool stayed_open = true;
    // Once the status shows the upload, each tick presses Escape, calls close and reject, and
    // records whether the dialog is still visible; the timer stops after five tries.
    context.on_progress = [&](PublishProgressDialog &dialog) {
        auto *timer = new QTimer(&dialog);
        QObject::connect(timer, &QTimer::timeout, &dialog, [&, timer] {
            if (dialog.status->text() != QStringLiteral("Uploading private test publication…"))
                return;
            QTest::keyClick(&dialog, Qt::Key_Escape);
            dialog.close();
            dialog.reject();
            stayed_open = stayed_open && dialog.isVisible();
            if (++tries == 5)
                timer->stop();
        });
        timer->start(20);
    };
    // The upload still completes once and reports success despite every attempt to dismiss the
    // dialog.
    EXPECT_TRUE(publish_private(context, verified_account(), nullptr));
    EXPECT_EQ(tries, 5);
    EXPECT_TRUE(stayed_open);
    EXPECT_EQ(uploads(), 1);
}

} // namespace
