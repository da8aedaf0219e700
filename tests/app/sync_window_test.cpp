/*
 * Pairs two main windows in one process, each with its own folder, and copies a document between
 * them over the loopback address. SetUp puts "0" in the two port variables and TearDown removes
 * them, so the value never reaches later tests. window_at builds each window on the shared
 * scripted prompter. script_sync queues the handler that runs when the puller's sync dialog opens.
 * first_pull takes the pairing code from the source, points the puller's discovery at the source's
 * discovery port, then shows the dialog. The tests check where pulled text lands, what is
 * checkpointed or kept in history first, and when a window's bridge listens.
 */
#include "app_fixture.h"

#include "app/document_session.h"
#include "app/reader_setup.h"
#include "app/sync_controller.h"
#include "app/sync_dialog.h"
#include "history/history_store.h"
#include "history/revision_history.h"
#include "model/package.h"
#include "model/recovery.h"
#include "reader_integration/local_wifi_reader_transport.h"
#include "reader_integration/reader_store.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace ombrine;

namespace {

class SyncWindowTest : public test::WindowTest
{
protected:
    void SetUp() override
    {
        qputenv("OMBRINE_BRIDGE_PORT", "0");
        qputenv("OMBRINE_DISCOVERY_PORT", "0");
    }
    void TearDown() override
    {
        qunsetenv("OMBRINE_BRIDGE_PORT");
        qunsetenv("OMBRINE_DISCOVERY_PORT");
    }

    std::unique_ptr<MainWindow> window_at(const QString &name)
    {
        MainWindow::Options options;
        options.location = dir.filePath(name);
        options.prompter = &prompter;
        options.intervals = { 60, 600000, 10, 30 };
        auto window = std::make_unique<MainWindow>(options);
        window->show();
        return window;
    }

    // Drives the puller's dialog: picks the first source, types `code` when
    // asked to pair, and waits for the pull to end.
    void script_sync(const std::string &code)
    {
        // The prompter runs queued handlers in order as dialogs open, so this one must be queued
        // before puller.sync->show(). Discovery gets up to 8000 ms to list a source; with none
        // listed, the dialog is rejected and the pull never starts.
        prompter.dialogs.push_back([this, code](QDialog &dialog) {
            auto &sync = dynamic_cast<SyncDialog &>(dialog);
            if (!test::wait_until([&] { return sync.sources->count() > 0; }, 8000))
                return int(QDialog::Rejected);
            sync.sources->setCurrentRow(0);
            // The pairing prompt opens inside the sync click, before any handler already queued
            // could run, so its handler goes to the front of the queue. An empty code means the
            // pair already exists, and then no prompt is expected.
            if (!code.empty())
                prompter.dialogs.push_front([code](QDialog &ask) {
                    ask.findChild<QLineEdit *>(QStringLiteral("pairingCode"))->setText(QString::fromStdString(code));
                    return int(QDialog::Accepted);
                });
            sync.sync_button->click();
            // Read right after click() returns, this status shows whether the click came back
            // before pairing finished. PairedWindowPullsTheOtherWindowsUnsavedText expects
            // "Pairing with " here.
            status_after_click = sync.status->text();
            // The pull has ended when the dialog is accepted, or when the again button is shown
            // and enabled after a failure. The wait's result is ignored: after 10000 ms the
            // handler still returns the dialog's result, and last_status keeps the text for
            // failure messages.
            test::wait_until(
                [&] {
                    return sync.result() == QDialog::Accepted
                        || (!sync.again_button->isHidden() && sync.again_button->isEnabled());
                },
                10000);
            last_status = sync.status->text();
            return sync.result();
        });
    }
    // Pairs `puller` with `source` by the code the source shows, and pulls.
    void first_pull(MainWindow &source, MainWindow &puller)
    {
        // allow_copying also starts the source's bridge (NothingPairedBindsNoPort sees it running
        // afterwards), so the puller has something to reach.
        const std::string code = source.sync->allow_copying();
        // Discovery is aimed only at the loopback address and the source's own discovery port, so
        // the puller can find nothing but the source.
        puller.sync->set_discovery({ QHostAddress::LocalHost }, quint16(source.reader->bridge()->discovery_port()));
        script_sync(code);
        puller.sync->show();
    }
    // Reports whether the history store lists a version of `document` with exactly this name.
    static bool has_version(MainWindow &window, const std::string &document, const QString &name)
    {
        const auto versions = window.session->history->store()->listing(document);
        return std::any_of(versions.begin(), versions.end(), [&](const auto &version) { return version.name == name; });
    }
    static bool contains(const Project &project, const char *text)
    {
        // Serialises the blocks to JSON text and searches it for `text` as a plain substring, so
        // the match ignores which block or run holds it.
        return encoded(Json(project.blocks)).indexOf(text) != -1;
    }

    QString last_status;
    QString status_after_click;
};

// With no pairing, the window must not listen for anything, even though sync is available and the
// Sync Document… command exists.
TEST_F(SyncWindowTest, NothingPairedBindsNoPort)
{
    auto window = window_at(QStringLiteral("desk"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(window->sync->available());
    EXPECT_FALSE(window->reader->bridge()->running());
    EXPECT_TRUE(window->command(QStringLiteral("Sync Document…")));

    // Opening and closing the code popup leaves nothing listening either.
    prompter.dialogs.push_back([](QDialog &) { return int(QDialog::Rejected); });
    window->sync->allow_copying();
    EXPECT_TRUE(window->reader->bridge()->running());
    window->sync->stop_allowing();
    EXPECT_FALSE(window->reader->bridge()->running());
}

// The source's text is never saved. The pull must carry the live editor state, checkpoint it on
// the source first, and leave the source dirty.
TEST_F(SyncWindowTest, PairedWindowPullsTheOtherWindowsUnsavedText)
{
    auto source = window_at(QStringLiteral("desk"));
    auto puller = window_at(QStringLiteral("laptop"));
    QCoreApplication::processEvents();
    type(*source, QStringLiteral("Unsaved words on the desk."));
    // Stopping the idle timer blocks the automatic checkpoint, so the recovery slot found after
    // the pull must have been written by serving.
    source->session->idle.stop();
    ASSERT_TRUE(source->session->dirty);
    const std::string source_id = source->session->project().manifest["projectId"];
    ASSERT_FALSE(source->session->recovery->unresolved(source_id));

    first_pull(*source, *puller);
    EXPECT_TRUE(status_after_click.startsWith(QStringLiteral("Pairing with "))) << "pairing runs off the GUI thread";
    ASSERT_TRUE(puller->session->path) << last_status.toStdString();
    EXPECT_TRUE(puller->session->path->contains(QStringLiteral("Synced Documents")));
    EXPECT_TRUE(puller->session->project().blocks.size() >= 1);
    EXPECT_NE(encoded(Json(puller->session->project().blocks)).indexOf("Unsaved words on the desk."), -1);
    EXPECT_TRUE(source->session->dirty) << "serving never saves the source";
    const std::optional<Project> protected_copy = source->session->recovery->unresolved(source_id);
    ASSERT_TRUE(protected_copy) << "what left unsaved was checkpointed first";
    EXPECT_TRUE(contains(*protected_copy, "Unsaved words on the desk."));
    // update_bridge makes each window decide again whether to listen. Once paired, only the source
    // side keeps its bridge running.
    puller->reader->update_bridge();
    EXPECT_FALSE(puller->reader->bridge()->running()) << "a puller never listens";
    source->reader->update_bridge();
    EXPECT_TRUE(source->reader->bridge()->running()) << "a source listens for its paired puller";

    // A second pull keeps what it replaces.
    type(*source, QStringLiteral(" More."));
    // The pair already exists, so no code is passed and no pairing prompt is expected.
    script_sync({});
    puller->sync->show();
    EXPECT_NE(encoded(Json(puller->session->project().blocks)).indexOf("More."), -1) << last_status.toStdString();
    // Replacing the puller's copy must first keep the old state as a "Before device sync" version.
    history::HistoryStore *history = puller->session->history->store();
    const auto versions = history->listing(puller->session->project().manifest["projectId"]);
    EXPECT_TRUE(std::any_of(versions.begin(), versions.end(),
        [](const auto &version) { return version.name == QStringLiteral("Before device sync"); }));
}

// The laptop saves the document to its own folder, and the desk pulls it into its Synced
// Documents. When the laptop later pulls it back while another document is open, the copy must
// overwrite kept/mine.omd. The laptop's Synced Documents folder must never be created.
TEST_F(SyncWindowTest, PullGoesWhereThisComputerLastKeptTheDocument)
{
    auto desk = window_at(QStringLiteral("desk"));
    auto laptop = window_at(QStringLiteral("laptop"));
    QCoreApplication::processEvents();
    // The laptop began the document and keeps it in a folder of its own.
    QDir().mkpath(file(QStringLiteral("kept")));
    const QString kept = file(QStringLiteral("kept/mine.omd"));
    type(*laptop, QStringLiteral("Begun on the laptop."));
    prompter.save_names.push_back(kept);
    ASSERT_TRUE(laptop->session->save());
    first_pull(*laptop, *desk);
    ASSERT_TRUE(desk->session->path) << last_status.toStdString();
    type(*desk, QStringLiteral(" Continued on the desk."));

    // Back on the laptop, with another document open, the writer copies it home.
    ASSERT_TRUE(laptop->install_project(new_project("book"), std::nullopt));
    first_pull(*desk, *laptop);
    ASSERT_TRUE(laptop->session->path) << last_status.toStdString();
    EXPECT_EQ(QFileInfo(*laptop->session->path).canonicalFilePath(), QFileInfo(kept).canonicalFilePath());
    EXPECT_TRUE(contains(load(kept), "Continued on the desk."));
    EXPECT_FALSE(QFileInfo::exists(laptop->location + QStringLiteral("/Synced Documents")));
    EXPECT_TRUE(
        has_version(*laptop, laptop->session->project().manifest["projectId"], QStringLiteral("Before device sync")));

    // Closing the dialog during a pull lets this computer serve again.
    prompter.dialogs.push_back([](QDialog &dialog) {
        auto &sync = dynamic_cast<SyncDialog &>(dialog);
        test::wait_until([&] { return sync.sources->count() > 0; }, 8000);
        sync.sources->setCurrentRow(0);
        sync.sync_button->click();
        return int(QDialog::Rejected);
    });
    laptop->sync->show();
    // Once the dialog closes, busy must already be false, or this computer could not serve again.
    EXPECT_FALSE(laptop->sync->busy);
}

// One row of OlderVersionTest, naming how the puller's copy became newer and how the "Sync older
// version?" box is answered.
struct OlderCase
{
    const char *name;
    bool newer_in_recovery; // else a later save of the file
    // An empty QString is still queued as a choice, which the SavedLaterBoxClosed case uses for
    // closing the box without picking a button.
    std::optional<QString> answer; // nothing: the default
    // Whether the pull is expected to overwrite the puller's file.
    bool replaced;
};

class OlderVersionTest : public SyncWindowTest, public ::testing::WithParamInterface<OlderCase>
{
};

// The source serves its saved file. The puller then gets a newer state, either as a recovery
// checkpoint or as a later save, and pulling again must ask before replacing it. Only the
// SYNC_ANYWAY answer may overwrite the file, and only after the old file and any recovery slot are
// kept in history.
TEST_P(OlderVersionTest, IsReplacedOnlyWithSyncAnyway)
{
    const OlderCase &param = GetParam();
    auto source = window_at(QStringLiteral("desk"));
    auto puller = window_at(QStringLiteral("laptop"));
    QCoreApplication::processEvents();
    type(*source, QStringLiteral("Words written on the desk."));
    prompter.save_names.push_back(file(QStringLiteral("desk.omd")));
    ASSERT_TRUE(source->session->save()); // a clean source serves its file as saved
    first_pull(*source, *puller);
    ASSERT_TRUE(puller->session->path) << last_status.toStdString();
    const QString target = *puller->session->path;
    const std::string document = puller->session->project().manifest["projectId"];

    // Opened on the puller's own recovery folder, so the checkpoint written here and the later
    // unresolved() checks use the same slot the window sees.
    RecoveryStore leftovers(puller->location + QStringLiteral("/recovery"));
    if (param.newer_in_recovery) {
        // Writing left unsaved by a crash, later than the file.
        Project unsaved = puller->session->project();
        unsaved.blocks.push_back(Json { { "id", uid() }, { "type", "paragraph" }, { "paragraph", Json::object() },
            { "runs", Json::array({ { { "text", "Typed on the laptop." } } }) } });
        // A fresh revision id and the current time make the checkpoint count as later than the
        // file on disk.
        unsaved.manifest["revisionId"] = uid();
        unsaved.manifest["modified"] = now();
        leftovers.checkpoint(unsaved, target);
    } else {
        type(*puller, QStringLiteral("Typed on the laptop."));
        ASSERT_TRUE(puller->session->save());
    }
    // The file's bytes are captured after the newer state exists, so a declined pull can be
    // checked byte for byte.
    const QByteArray before = read_whole_file(target);

    if (param.answer)
        prompter.choices.push_back(*param.answer);
    script_sync({});
    puller->sync->show();
    ASSERT_TRUE(prompter.titles.contains(QStringLiteral("Sync older version?")));
    EXPECT_EQ(prompter.offered, QStringList({ QLatin1String(SYNC_ANYWAY), QStringLiteral("Cancel") }));
    EXPECT_TRUE(prompter.texts.last().endsWith(QStringLiteral("appears older than the version on this computer.")));

    // On any answer other than SYNC_ANYWAY, the status shows SYNC_CANCELLED, the file is
    // untouched, and a recovery slot survives only if the case wrote one.
    if (!param.replaced) {
        EXPECT_EQ(last_status, QLatin1String(SYNC_CANCELLED));
        EXPECT_EQ(read_whole_file(target), before) << "declining leaves the file";
        EXPECT_EQ(leftovers.unresolved(document).has_value(), param.newer_in_recovery);
        EXPECT_FALSE(has_version(*puller, document, QStringLiteral("Recovery before device sync")));
        return;
    }
    // On SYNC_ANYWAY, the laptop's text is gone from the file, and its states are kept as named
    // versions. The recovery copy gets its own version only in the recovery case.
    EXPECT_FALSE(contains(load(target), "Typed on the laptop."));
    EXPECT_TRUE(has_version(*puller, document, QStringLiteral("Before device sync")));
    EXPECT_EQ(has_version(*puller, document, QStringLiteral("Recovery before device sync")), param.newer_in_recovery);
    EXPECT_FALSE(leftovers.unresolved(document)) << "the slot was kept in history, then cleared";
}

// Each row's name field becomes the test's suffix through the name generator.
INSTANTIATE_TEST_SUITE_P(SyncWindow, OlderVersionTest,
    ::testing::Values(OlderCase { "SavedLaterDeclined", false, std::nullopt, false },
        OlderCase { "SavedLaterBoxClosed", false, QString(), false },
        OlderCase { "SavedLaterSyncAnyway", false, QLatin1String(SYNC_ANYWAY), true },
        OlderCase { "RecoveryLaterDeclined", true, std::nullopt, false },
        OlderCase { "RecoveryLaterSyncAnyway", true, QLatin1String(SYNC_ANYWAY), true }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
