/*
 * Drives the bug report dialog against a local fake HTTPS server whose default handler confirms
 * each report under the id it was sent. One group of tests covers what is sent: nothing goes out
 * without a click on Submit, each description must be 3 to 4000 characters once trimmed, and the
 * sent JSON matches the preview. Others cover the report id, which is kept on retries and renewed
 * after an edit, and drafts, corrupt drafts, closing during a submission and oversized reports.
 * Each dialog() call builds a new dialog on the fixture's server and directory, so a reopened
 * dialog reads the draft the previous one saved.
 */
#include "common/ids.h"
#include "fake_https_server.h"
#include "help/bug_report_dialog.h"
#include "help/feedback_config.h"
#include "help/feedback_sender.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::test;

namespace {

// Polls the condition and runs the event loop for 10 ms between checks, so network replies and
// timers are processed. It returns false once more than the limit, 10 seconds by default, has
// passed.
bool wait_until(const std::function<bool()> &done, int milliseconds = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Status shown when either field is outside 3 to 4000 characters; the typed text stays in the
// fields.
const QString LENGTH_MESSAGE = QStringLiteral(
    "Describe what you tried and what happened using 3–4000 characters in each field. Your writing is kept.");

class BugReportTest : public ::testing::Test
{
protected:
    FakeHttpsServer server;
    QTemporaryDir dir;
    // Draft path inside the temporary directory, where the dialog saves and reads back its draft.
    // It can use dir because dir is declared, and so built, before it.
    QString draft = dir.filePath("feedback/draft.json");

    void SetUp() override
    {
        // The service confirms every report it receives under the reference it was sent.
        server.set_handler([](const FakeRequest &request) -> std::optional<FakeResponse> {
            return FakeResponse::json(Json { { "ok", true }, { "id", request.json()["id"] } }, 201);
        });
    }

    // Builds the feedback config from encoded JSON pointing at the fake server's /reports endpoint
    // and its CA file. It then creates and shows a dialog on the fixture's draft path, with a
    // sender that logs under feedback/.
    std::unique_ptr<BugReportDialog> dialog()
    {
        const FeedbackConfig config = parse_feedback_config(
            encoded(Json { { "endpoint", server.url().toStdString() + "/reports" },
                { "supportEmail", "help@ombrine.example" }, { "caCertificates", server.ca_file().toStdString() } }),
            {});
        auto made = std::make_unique<BugReportDialog>(nullptr, QStringLiteral("Light"), false, draft,
            new FeedbackSender(config, dir.filePath("feedback/feedback-submission.log")));
        made->show();
        return made;
    }

    static void describe(BugReportDialog &report, const QString &trying, const QString &happened)
    {
        report.trying->setText(trying);
        report.happened->setPlainText(happened);
    }

    // Clicks Submit Report and waits for the answer; returns the status.
    QString submit(BugReportDialog &report, int expected_requests)
    {
        // The wait also needs busy() to be false, so the status read afterwards is the final
        // answer. expected_requests counts every request the server has seen in this test, not
        // just those from this click.
        QTest::mouseClick(report.submit_button, Qt::LeftButton);
        EXPECT_TRUE(wait_until([&] { return server.requests().size() >= expected_requests && !report.busy(); }));
        return report.status->text();
    }

    // Returns an empty array when the file cannot be opened, since the result of open is not
    // checked.
    QByteArray file(const QString &path) const
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

// The first dialog only types and closes, with a pause so that anything timed can run. The
// reopened dialog must restore the text and say it was not sent, and the server must have received
// nothing.
TEST_F(BugReportTest, NothingIsSentWithoutAClickOnSubmit)
{
    {
        auto report = dialog();
        EXPECT_EQ(report->windowTitle(), QStringLiteral("Report a Problem — Ombrine"));
        EXPECT_EQ(report->status->text(), QStringLiteral("Review your report, then choose Submit Report to send it."));
        describe(*report, QStringLiteral("Exporting my book"), QStringLiteral("The window froze"));
        QTest::qWait(400);
        report->close();
    }
    auto reopened = dialog();
    EXPECT_EQ(reopened->trying->text(), QStringLiteral("Exporting my book"));
    EXPECT_EQ(
        reopened->status->text(), QStringLiteral("Your saved draft is restored. It has not been sent automatically."));
    QTest::qWait(300);
    EXPECT_TRUE(server.requests().isEmpty());
}

// Three refusals: "ab" is too short, "  ab  " trims to the same two characters, and 4001
// characters exceed the limit. The long text is still saved in full to the draft, and nothing
// reaches the server.
TEST_F(BugReportTest, ATwoCharacterDescriptionIsRefusedAndKept)
{
    auto report = dialog();
    describe(*report, QStringLiteral("ab"), QStringLiteral("It crashed on save"));
    QTest::mouseClick(report->submit_button, Qt::LeftButton);
    EXPECT_EQ(report->status->text(), LENGTH_MESSAGE);
    describe(*report, QStringLiteral("  ab  "), QStringLiteral("It crashed on save"));
    report->submit();
    EXPECT_EQ(report->status->text(), LENGTH_MESSAGE) << "three characters only once trimmed";
    describe(*report, QStringLiteral("Saving"), QString(4001, QLatin1Char('x')));
    report->submit();
    EXPECT_EQ(report->status->text(), LENGTH_MESSAGE);
    ASSERT_TRUE(report->save_now());
    EXPECT_TRUE(file(draft).contains(QByteArray(4001, 'x')));
    QTest::qWait(200);
    EXPECT_TRUE(server.requests().isEmpty());
}

// The preview is recorded before submitting. The sent JSON must have exactly these six keys and
// schemaVersion 1, and its area, both descriptions and each of the nine diagnostics must appear in
// that preview text. After success Submit is disabled and the id is a version 4 UUID.
TEST_F(BugReportTest, WhatIsSentIsExactlyWhatThePreviewShows)
{
    auto report = dialog();
    describe(*report, QStringLiteral("Exporting “Winter”"), QStringLiteral("Nothing happened"));
    report->area->setCurrentText(QStringLiteral("Export"));
    const QString preview = report->preview->toPlainText();
    EXPECT_TRUE(submit(*report, 1).startsWith(QStringLiteral("Report submitted successfully.")));
    const Json sent = server.requests().first().json();
    QStringList keys;
    for (const auto &[key, value] : sent.items())
        keys << QString::fromStdString(key);
    EXPECT_EQ(keys, QStringList({ "area", "diagnostics", "happened", "id", "schemaVersion", "trying" }));
    EXPECT_EQ(sent["schemaVersion"], 1);
    EXPECT_TRUE(preview.contains("\nArea: " + QString::fromStdString(sent["area"].get<std::string>()) + "\n"));
    EXPECT_TRUE(
        preview.contains("What I was trying to do:\n" + QString::fromStdString(sent["trying"].get<std::string>())));
    EXPECT_TRUE(preview.contains("What happened:\n" + QString::fromStdString(sent["happened"].get<std::string>())));
    ASSERT_EQ(sent["diagnostics"].size(), 9u);
    for (const auto &[key, value] : sent["diagnostics"].items())
        EXPECT_TRUE(preview.contains(QString::fromStdString(key + ": " + value.get<std::string>()))) << key;
    EXPECT_FALSE(report->submit_button->isEnabled());
    EXPECT_TRUE(is_version4_uuid(sent["id"].get<std::string>()));
}

TEST_F(BugReportTest, UncheckingDiagnosticsRemovesThemFromPreviewAndReport)
{
    auto report = dialog();
    describe(*report, QStringLiteral("Typing"), QStringLiteral("Letters vanished"));
    QTest::mouseClick(report->include, Qt::LeftButton, {}, QPoint(8, report->include->height() / 2));
    EXPECT_FALSE(report->include->isChecked());
    // With the box unchecked the preview says diagnostics are not included and loses the version
    // line; the sent diagnostics field is an empty object, not absent.
    EXPECT_TRUE(report->preview->toPlainText().contains("\n\nDiagnostics not included.\n\n"));
    EXPECT_FALSE(report->preview->toPlainText().contains("Ombrine version"));
    submit(*report, 1);
    EXPECT_EQ(server.requests().first().json()["diagnostics"], Json::object());
}

// Two 503 replies are queued. The first submission reports the service not ready and leaves Submit
// enabled, and the retry goes out under the same id. With a success handler the third send keeps
// that id again and a further click sends nothing. Only after one typed character does a fourth
// send go out, under a new id.
TEST_F(BugReportTest, AnUnchangedReportIsResubmittedUnderItsReferenceAndAChangedOneGetsANewOne)
{
    server.set_handler({});
    server.answer("POST", "/reports",
        { FakeResponse::json(Json { { "ok", false } }, 503), FakeResponse::json(Json { { "ok", false } }, 503) });
    auto report = dialog();
    describe(*report, QStringLiteral("Printing"), QStringLiteral("Blank pages"));
    EXPECT_TRUE(submit(*report, 1).startsWith(QStringLiteral("The feedback service is not ready")));
    EXPECT_TRUE(report->submit_button->isEnabled());
    submit(*report, 2);
    const QList<FakeRequest> sent = server.requests();
    EXPECT_EQ(sent[0].json()["id"], sent[1].json()["id"]);

    server.set_handler([](const FakeRequest &request) -> std::optional<FakeResponse> {
        return FakeResponse::json(Json { { "ok", true }, { "id", request.json()["id"] } });
    });
    EXPECT_TRUE(submit(*report, 3).startsWith(QStringLiteral("Report submitted successfully.")));
    EXPECT_EQ(server.requests()[2].json()["id"], sent[0].json()["id"]);
    QTest::mouseClick(report->submit_button, Qt::LeftButton);
    QTest::qWait(100);
    EXPECT_EQ(server.requests().size(), 3) << "a confirmed report is not sent twice";

    QTest::keyClick(report->trying, Qt::Key_S);
    EXPECT_TRUE(report->submit_button->isEnabled());
    submit(*report, 4);
    EXPECT_NE(server.requests()[3].json()["id"], sent[0].json()["id"]);
}

// After a confirmed submission the reopened dialog comes back in the submitted state: Submit is
// disabled, and even a direct submit() call sends nothing.
TEST_F(BugReportTest, ARestoredSubmittedReportCannotBeSentAgainUntilChanged)
{
    {
        auto report = dialog();
        describe(*report, QStringLiteral("Opening"), QStringLiteral("Error shown"));
        submit(*report, 1);
        report->close();
    }
    auto reopened = dialog();
    EXPECT_EQ(reopened->status->text(), QStringLiteral("Your previous report was submitted."));
    EXPECT_FALSE(reopened->submit_button->isEnabled());
    reopened->submit();
    QTest::qWait(100);
    EXPECT_EQ(server.requests().size(), 1);
}

// Writes truncated JSON as the draft. The dialog must leave those bytes untouched and save new
// writing to a file whose name starts with draft-recovered-. On the next opening it restores from
// that recovered file, and the corrupt draft is still unchanged byte for byte.
TEST_F(BugReportTest, ACorruptDraftIsLeftUntouchedAndNewWritingGoesToARecoveredDraft)
{
    QDir().mkpath(dir.filePath("feedback"));
    const QByteArray corrupt = "{\"trying\": \"half a dra";
    QFile broken(draft);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(corrupt);
    broken.close();
    QString recovered;
    {
        auto report = dialog();
        EXPECT_EQ(report->status->text(),
            QStringLiteral("The previous draft could not be read and was left untouched. "
                           "New writing will be saved separately."));
        recovered = report->save_path();
        EXPECT_TRUE(QFileInfo(recovered).fileName().startsWith(QStringLiteral("draft-recovered-")));
        describe(*report, QStringLiteral("Saving a copy"), QStringLiteral("The copy was empty"));
        report->close();
    }
    EXPECT_EQ(file(draft), corrupt);
    EXPECT_TRUE(file(recovered).contains("The copy was empty"));
    auto reopened = dialog();
    EXPECT_EQ(reopened->happened->toPlainText(), QStringLiteral("The copy was empty"))
        << "the recovered draft is restored";
    EXPECT_EQ(reopened->save_path(), recovered);
    EXPECT_EQ(file(draft), corrupt);
}

// The server holds each reply for 800 ms so the dialog is still busy while Escape and close() are
// tried. Both leave it visible with a wait message and the fields disabled, and only after busy()
// turns false does close() hide it.
TEST_F(BugReportTest, ClosingWaitsForARunningSubmission)
{
    server.set_handler([](const FakeRequest &request) -> std::optional<FakeResponse> {
        FakeResponse held = FakeResponse::json(Json { { "ok", true }, { "id", request.json()["id"] } });
        held.delay_ms = 800;
        return held;
    });
    auto report = dialog();
    describe(*report, QStringLiteral("Exporting"), QStringLiteral("It took long"));
    QTest::mouseClick(report->submit_button, Qt::LeftButton);
    ASSERT_TRUE(report->busy());
    EXPECT_EQ(report->status->text(), QStringLiteral("Submitting report… Your draft is saved on this computer."));
    EXPECT_FALSE(report->trying->isEnabled());
    QTest::keyClick(report.get(), Qt::Key_Escape);
    EXPECT_TRUE(report->isVisible());
    EXPECT_EQ(
        report->status->text(), QStringLiteral("Please wait for submission to finish. Your draft is already saved."));
    report->close();
    EXPECT_TRUE(report->isVisible());
    ASSERT_TRUE(wait_until([&] { return !report->busy(); }));
    report->close();
    EXPECT_FALSE(report->isVisible());
}

TEST_F(BugReportTest, TooLargeReportsAreNotSentAndCopyReportKeepsThem)
{
    // Worked case: each field is 5 + 3990 = 3995 characters, inside the 4000 limit. The 3990
    // control characters come to 23940 bytes per field once escaped, so the length check passes
    // and the dialog refuses the report as too large.
    auto report = dialog();
    // Control characters take six bytes each once escaped in the JSON report.
    describe(
        *report, QStringLiteral("Paste") + QString(3990, QChar(1)), QStringLiteral("Paste") + QString(3990, QChar(1)));
    report->submit();
    EXPECT_EQ(report->status->text(),
        QStringLiteral("This report is too large. Shorten the descriptions or use Copy Report "
                       "and email help@ombrine.example."));
    // Copy Report puts exactly the preview text on the clipboard, and still nothing reaches the
    // server.
    QTest::mouseClick(report->copy_button, Qt::LeftButton);
    EXPECT_EQ(report->status->text(), QStringLiteral("Report copied to clipboard."));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), report->preview->toPlainText());
    QTest::qWait(100);
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
