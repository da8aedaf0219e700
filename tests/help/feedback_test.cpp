/*
 * Tests the problem-report feature from end to end: the plain-text report layout, the allow-listed
 * diagnostics, checking and storing saved drafts, the size-rotated submission log, and the sender
 * that posts a report over HTTPS. Sender tests run against a local HTTPS server. Its CA file goes
 * into the parsed config, and each route gets one canned answer. The tests then read the
 * submission log from a temporary folder to check what was recorded. Each sender result arrives
 * through the finished signal as an (ok, message) pair, which the fixture's send helper waits for.
 */
#include "common/errors.h"
#include "common/ids.h"
#include "fake_https_server.h"
#include "help/feedback_config.h"
#include "help/feedback_draft.h"
#include "help/feedback_report.h"
#include "help/feedback_sender.h"
#include "help/submission_log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::test;

namespace {

// Reads a whole file. If the file cannot be opened the result is empty, so a missing log makes the
// later contains checks fail instead of crashing.
QByteArray read(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The expected text fixes the exact order: header, one "key: value" line per fact, the area, the
// two descriptions with their line breaks kept, the fixed note about errors, then the shared
// privacy text and the note about attachments.
TEST(ProblemReport, TextListsDiagnosticsDescriptionsAndPrivacyInOrder)
{
    const Diagnostics facts { { "Ombrine version", "0.1.0" }, { "Theme", "Dark; night mode on" } };
    EXPECT_EQ(format_report("Export", "Exporting a PDF", "It stopped\nat page 3", facts),
        QStringLiteral(
            "OMBRINE PROBLEM REPORT\n\nOmbrine version: 0.1.0\nTheme: Dark; night mode on\n\nArea: Export\n\n"
            "What I was trying to do:\nExporting a PDF\n\nWhat happened:\nIt stopped\nat page 3\n\n"
            "Recent errors: Not collected. Existing logs may contain private information.\n\nPrivacy:\n")
            + QString::fromUtf8(PRIVACY)
            + QStringLiteral("\nNo document, notes, comments, files or screenshots were attached automatically."));
    // With no facts at all, a single "Diagnostics not included." line takes the place of the facts
    // block, between the header and the area.
    EXPECT_TRUE(
        format_report("Other", "a", "b", std::nullopt).contains("\n\nDiagnostics not included.\n\nArea: Other"));
}

TEST(ProblemReport, DiagnosticsAreTheAllowListedFactsInOrder)
{
    // With both flags true, the theme reads "night mode on" and the startup mode reads "Packaged".
    // The call near the end of this test passes both as false.
    const Diagnostics facts = collect_diagnostics(QStringLiteral("Dark"), true, true);
    QStringList keys;
    for (const auto &[key, value] : facts)
        keys << key;
    // Comparing the key list to DIAGNOSTIC_KEYS checks that nothing outside the allow list appears
    // and that the order is fixed.
    EXPECT_EQ(keys, DIAGNOSTIC_KEYS);
    // A map allows lookup by key for the value checks below, since the order was already checked
    // above.
    const std::map<QString, QString> values(facts.begin(), facts.end());
    EXPECT_EQ(values.at("Ombrine version"), QStringLiteral("0.1.0"));
    // The timestamp must be whole-second ISO 8601 in UTC, ending in Z.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$")
                    .match(values.at("Timestamp (UTC)"))
                    .hasMatch());
    EXPECT_TRUE(values.at("GUI").endsWith(QStringLiteral("Qt ") + QLatin1String(qVersion())));
    EXPECT_EQ(values.at("Architecture"), QStringLiteral("%1-bit").arg(QSysInfo::WordSize));
    EXPECT_EQ(values.at("Theme"), QStringLiteral("Dark; night mode on"));
    // The test accepts either "W × H; scale S" or the single word Unavailable.
    EXPECT_TRUE(QRegularExpression("^\\d+ × \\d+; scale [0-9.]+$|^Unavailable$").match(values.at("Screen")).hasMatch())
        << values.at("Screen").toStdString();
    EXPECT_EQ(values.at("Startup mode"), QStringLiteral("Packaged"));

    // The unrecognised theme name Neon is reported as System. The entries are read by position,
    // relying on the fixed key order.
    const Diagnostics plain = collect_diagnostics(QStringLiteral("Neon"), false, false);
    EXPECT_EQ(plain[6].second, QStringLiteral("System; night mode off"));
    EXPECT_EQ(plain[8].second, QStringLiteral("Source"));
}

// Builds a draft that draft_from_json accepts, and each DamagedDraft case breaks one part of it.
// Every call gets a fresh uid, and the signature is empty text.
Json valid_draft()
{
    return Json { { "trying", "Export" }, { "happened", "It froze" }, { "area", "Export" }, { "include", true },
        { "facts", { { "Ombrine version", "0.1.0" } } }, { "id", uid() }, { "signature", "" }, { "submitted", false } };
}

// One refused-draft case: a name for the generated test and a change applied to a valid draft.
struct DraftCase
{
    const char *name;
    std::function<void(Json &)> damage;
};

class DamagedDraft : public ::testing::TestWithParam<DraftCase>
{
};

TEST_P(DamagedDraft, IsRefused)
{
    Json draft = valid_draft();
    // The undamaged draft is checked first, so any failure below comes from the change alone.
    ASSERT_TRUE(draft_from_json(draft));
    GetParam().damage(draft);
    QString why;
    EXPECT_FALSE(draft_from_json(draft, &why));
    // A refusal must also give a reason.
    EXPECT_FALSE(why.isEmpty());
}

// The last argument names each generated test after its case, so case names must stay valid test
// identifiers (letters, digits, underscores). The cases cover a non-object, missing fields, wrong
// field types, an unknown area, facts that are not a string map, and two id forms that differ from
// a plain uid(): a fixed literal and a uid wrapped in braces.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedDraft,
    ::testing::Values(DraftCase { "NotAnObject", [](Json &d) { d = Json::array(); } },
        DraftCase { "MissingTrying", [](Json &d) { d.erase("trying"); } },
        DraftCase { "HappenedNotText", [](Json &d) { d["happened"] = 3; } },
        DraftCase { "UnknownArea", [](Json &d) { d["area"] = "Somewhere"; } },
        DraftCase { "IncludeNotBoolean", [](Json &d) { d["include"] = "yes"; } },
        DraftCase { "SubmittedMissing", [](Json &d) { d.erase("submitted"); } },
        DraftCase { "SignatureNotText", [](Json &d) { d["signature"] = Json(); } },
        DraftCase { "FactsNotAMap", [](Json &d) { d["facts"] = Json::array({ "x" }); } },
        DraftCase { "FactNotText", [](Json &d) { d["facts"]["Theme"] = 1; } },
        DraftCase { "VersionOneId", [](Json &d) { d["id"] = "6fa459ea-ee8a-11ca-8d8a-00a0c91e6bf6"; } },
        DraftCase { "IdWithBraces", [](Json &d) { d["id"] = "{" + d["id"].get<std::string>() + "}"; } }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FeedbackDraft, RoundTripsAndDropsFactsOutsideTheAllowList)
{
    Json stored = valid_draft();
    // A fact key outside the allow list must be dropped on load, not refused.
    stored["facts"]["Home folder"] = "/home/writer";
    const std::optional<FeedbackDraft> draft = draft_from_json(stored);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->facts, Diagnostics({ { "Ombrine version", "0.1.0" } }));
    // The facts differ on purpose after the drop, so they are removed from both sides. The check
    // then shows that every other field survives the round trip unchanged.
    stored.erase("facts");
    Json again = draft_json(*draft);
    again.erase("facts");
    EXPECT_EQ(again, stored);

    QTemporaryDir dir;
    // The feedback subfolder does not exist yet in the temporary folder, so this also checks that
    // saving creates it.
    save_draft(dir.filePath("feedback/draft.json"), draft_json(*draft));
    EXPECT_EQ(read_draft(dir.filePath("feedback/draft.json"))->id, draft->id);
    // A path that cannot be written must raise UserError.
    EXPECT_THROW(save_draft(QStringLiteral("/proc/feedback/draft.json"), draft_json(*draft)), UserError);
}

TEST(SubmissionLog, RotatesWithTwoBackups)
{
    QTemporaryDir dir;
    const SubmissionLog log(dir.filePath("feedback/feedback-submission.log"));
    // Writes 1000 lines of about 830 bytes each, roughly 0.8 MB in all. The test expects at least
    // two rotations, so both backups exist.
    for (int i = 0; i < 1000; ++i)
        log.info(QStringLiteral("Delivery confirmed report=%1 %2").arg(i).arg(QString(800, QLatin1Char('x'))));
    EXPECT_TRUE(QFile::exists(log.path() + ".1"));
    EXPECT_TRUE(QFile::exists(log.path() + ".2"));
    // Only two backups are kept, so a third one is never created.
    EXPECT_FALSE(QFile::exists(log.path() + ".3"));
    EXPECT_LE(QFileInfo(log.path()).size(), SubmissionLog::ROTATE_BYTES);
    // After rotation the newest line stays in the live file. It starts with an ISO UTC timestamp
    // with fractional seconds, followed by the level.
    const QList<QByteArray> lines = read(log.path()).trimmed().split('\n');
    EXPECT_TRUE(lines.last().contains(" INFO Delivery confirmed report=999 "));
    EXPECT_TRUE(
        QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT[0-9:.]+Z INFO ").match(QString::fromUtf8(lines.last())).hasMatch());
}

class FeedbackSenderTest : public ::testing::Test
{
protected:
    FakeHttpsServer server;
    QTemporaryDir dir;
    // Points into a feedback subfolder that does not exist yet, so the log must create it on first
    // write.
    QString log_path = dir.filePath("feedback/feedback-submission.log");

    // Builds a config for the local server. The CA file lets TLS verification pass against that
    // server's certificate. The default path carries a query token that must never reach the log.
    FeedbackConfig config(const std::string &path = "/v1/reports?token=SECRET-QUERY")
    {
        return parse_feedback_config(
            encoded(Json { { "endpoint", server.url().toStdString() + path },
                { "supportEmail", "help@ombrine.example" }, { "caCertificates", server.ca_file().toStdString() } }),
            {});
    }
    // A minimal report body whose two descriptions are private text, so the log checks can look
    // for them.
    static Json payload(const std::string &id)
    {
        return Json { { "schemaVersion", 1 }, { "area", "Export" }, { "trying", "Private description" },
            { "happened", "Another private line" }, { "diagnostics", Json::object() }, { "id", id } };
    }
    // Sends and returns (ok, message).
    std::pair<bool, QString> send(FeedbackSender &sender, const Json &report)
    {
        // The spy is connected before send, so it records any emission that follows. The wait is
        // capped at 15 s, and on timeout the helper returns (false, empty).
        QSignalSpy finished(&sender, &FeedbackSender::finished);
        sender.send(report);
        EXPECT_TRUE(finished.wait(15000));
        if (finished.isEmpty())
            return { false, QString() };
        // The finished signal carries ok first and the user-facing message second.
        return { finished.first()[0].toBool(), finished.first()[1].toString() };
    }
};

TEST_F(FeedbackSenderTest, AConfirmedReportIsLoggedWithoutItsContentOrTheEndpointQuery)
{
    const std::string id = uid();
    // A 201 answer with ok true and the same id as the payload counts as confirmed.
    server.answer("POST", "/v1/reports", FakeResponse::json(Json { { "ok", true }, { "id", id } }, 201));
    FeedbackSender sender(config(), log_path);
    const auto [ok, message] = send(sender, payload(id));
    EXPECT_TRUE(ok);
    EXPECT_EQ(message,
        QStringLiteral("Report submitted successfully. Reference: %1. Thank you.").arg(QString::fromStdString(id)));
    ASSERT_EQ(server.requests().size(), 1);
    const FakeRequest request = server.requests().first();
    EXPECT_EQ(request.header("content-type"), "application/json");
    // The body is sent exactly as encoded, with no field added or rewritten.
    EXPECT_EQ(request.body, encoded(payload(id)));
    const QByteArray log = read(log_path);
    // The logged URL is the server URL plus the path only, with no query. The loop below checks
    // that the query never appears.
    EXPECT_TRUE(log.contains(("POST " + server.url().toStdString() + "/v1/reports report=" + id).c_str()))
        << log.constData();
    EXPECT_TRUE(log.contains(("Delivery confirmed report=" + id).c_str()));
    // Neither the query token, the two descriptions nor the support email may appear in the log.
    for (const char *secret : { "SECRET-QUERY", "Private description", "Another private line", "help@ombrine.example" })
        EXPECT_FALSE(log.contains(secret)) << secret;
}

// An answer the sender must not treat as delivered, with the message expected before the common
// support hint that the test appends.
struct AnswerCase
{
    const char *name;
    std::function<FakeResponse(const std::string &id)> answer;
    const char *message; // before the support hint
};

class UnconfirmedAnswer : public FeedbackSenderTest, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P(UnconfirmedAnswer, KeepsTheReportAndSaysWhy)
{
    const std::string id = uid();
    // The answer is built from the sent id, so a case can echo it or not.
    server.answer("POST", "/v1/reports", GetParam().answer(id));
    FeedbackSender sender(config(), log_path);
    const auto [ok, message] = send(sender, payload(id));
    EXPECT_FALSE(ok);
    EXPECT_EQ(message,
        QString::fromUtf8(GetParam().message)
            + QStringLiteral(" Your report is kept. Copy Report is also available; email help@ombrine.example."));
    // Exactly one request shows that the sender neither retries nor follows a redirect.
    EXPECT_EQ(server.requests().size(), 1) << "nothing is retried or followed";
    EXPECT_TRUE(read(log_path).contains(("Delivery not confirmed report=" + id).c_str()));
}

// An error answer with body {"ok": false} and the given HTTP status.
FakeResponse status(int code)
{
    return FakeResponse::json(Json { { "ok", false } }, code);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnconfirmedAnswer,
    ::testing::Values(AnswerCase { "AnotherId",
                          [](const std::string &) {
                              // Returns a different id from the one sent, so delivery cannot be
                              // confirmed.
                              return FakeResponse::json(Json { { "ok", true }, { "id", uid() } });
                          },
                          "Could not confirm delivery. Check your internet connection and try again." },
        AnswerCase { "NotOk",
            [](const std::string &id) {
                // Here ok is the string "true", not a boolean, so the answer is refused.
                return FakeResponse::json(Json { { "ok", "true" }, { "id", id } });
            },
            "Could not confirm delivery. Check your internet connection and try again." },
        AnswerCase { "NotJson",
            [](const std::string &) {
                // A default response with a non-JSON body.
                FakeResponse r;
                r.body = "<html>ok</html>";
                return r;
            },
            "Could not confirm delivery. Check your internet connection and try again." },
        AnswerCase { "Oversized",
            [](const std::string &id) {
                // A matching answer padded past the 4096-byte response limit checked in the next
                // test. It is refused even though its id matches.
                return FakeResponse::json(Json { { "ok", true }, { "id", id }, { "pad", std::string(5000, 'x') } });
            },
            "Could not confirm delivery. Check your internet connection and try again." },
        AnswerCase { "Redirect",
            [](const std::string &) { return FakeResponse::redirect("https://elsewhere.example/"); },
            "Could not confirm delivery. Check your internet connection and try again." },
        AnswerCase { "BadRequest", [](const std::string &) { return status(400); },
            "Check both descriptions: each needs 3–4000 characters." },
        AnswerCase { "Conflict", [](const std::string &) { return status(409); },
            "This report reference conflicts with an earlier submission. Use Copy Report and email support." },
        AnswerCase { "Limit", [](const std::string &) { return status(429); },
            "The daily submission limit was reached. Try tomorrow or email support." },
        AnswerCase { "NotReady", [](const std::string &) { return status(503); },
            "The feedback service is not ready or is temporarily unavailable. Try again later." }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FeedbackSenderTest, AnOversizedAnswerIsAbortedAndLogged)
{
    const std::string id = uid();
    // An answer of about 100 KB, far past the limit, so the sender aborts the read and logs the
    // limit.
    server.answer("POST", "/v1/reports", FakeResponse::json(Json { { "pad", std::string(100000, 'x') } }));
    FeedbackSender sender(config(), log_path);
    EXPECT_FALSE(send(sender, payload(id)).first);
    EXPECT_TRUE(read(log_path).contains("Response exceeded 4096 bytes; aborting request"));
}

TEST_F(FeedbackSenderTest, ASlowServiceTimesOut)
{
    FakeResponse slow = FakeResponse::json(Json { { "ok", true } });
    // The server waits 5000 ms, ten times the 500 ms timeout set below.
    slow.delay_ms = 5000;
    server.answer("POST", "/v1/reports", slow);
    FeedbackSender sender(config(), log_path);
    // timeout is a public member and must be set before send for it to apply.
    sender.timeout = std::chrono::milliseconds(500);
    EXPECT_FALSE(send(sender, payload(uid())).first);
    EXPECT_TRUE(read(log_path).contains("Submission timed out; aborting request"));
}

TEST_F(FeedbackSenderTest, OneReportAtATime)
{
    const std::string id = uid();
    FakeResponse held = FakeResponse::json(Json { { "ok", true }, { "id", id } });
    // The 300 ms delay keeps the first request in flight while the second send is tried.
    held.delay_ms = 300;
    server.answer("POST", "/v1/reports", held);
    FeedbackSender sender(config(), log_path);
    QSignalSpy finished(&sender, &FeedbackSender::finished);
    sender.send(payload(id));
    // A send while busy is ignored. No second request is made, and no second finished signal has
    // arrived by the time the first one completes.
    sender.send(payload(id));
    EXPECT_TRUE(sender.busy());
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(FeedbackSenderTest, SettingsWithoutAPublicHttpsEndpointSendNothing)
{
    // Plain HTTP, credentials in the URL, an empty endpoint and bytes that are not JSON are all
    // refused with the same problem text.
    const QByteArray refused[] = {
        encoded(Json { { "endpoint", "http://feedback.example/reports" } }),
        encoded(Json { { "endpoint", "https://user:pw@feedback.example/reports" } }),
        encoded(Json { { "endpoint", "" } }),
        "not json",
    };
    for (const QByteArray &bytes : refused) {
        const FeedbackConfig refused_config = parse_feedback_config(bytes, {});
        EXPECT_EQ(refused_config.problem, QStringLiteral("Feedback needs a public HTTPS endpoint"));
        // A sender built from a refused config still finishes, with a failure and the fallback
        // message, without contacting the server.
        FeedbackSender sender(refused_config, log_path);
        const auto [ok, message] = send(sender, payload(uid()));
        EXPECT_FALSE(ok);
        EXPECT_EQ(message,
            QStringLiteral("Submission is unavailable. Keep your report, try later, or use Copy Report and "
                           "email support@ombrine.example."));
    }
    // Across all four configs the server saw no request.
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
