#include "app_fixture.h"

#include "app/document_session.h"
#include "app/reader_setup.h"
#include "app/sync_controller.h"
#include "app/sync_dialog.h"
#include "history/history_store.h"
#include "history/revision_history.h"
#include "model/package.h"
#include "reader_integration/local_wifi_reader_transport.h"
#include "reader_integration/reader_store.h"

#include <QDirIterator>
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
        prompter.dialogs.push_back([this, code](QDialog &dialog) {
            auto &sync = dynamic_cast<SyncDialog &>(dialog);
            if (!test::wait_until([&] { return sync.sources->count() > 0; }, 8000))
                return int(QDialog::Rejected);
            sync.sources->setCurrentRow(0);
            if (!code.empty())
                prompter.dialogs.push_front([code](QDialog &ask) {
                    ask.findChild<QLineEdit *>(QStringLiteral("pairingCode"))->setText(QString::fromStdString(code));
                    return int(QDialog::Accepted);
                });
            sync.sync_button->click();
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
    QString last_status;
};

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

TEST_F(SyncWindowTest, PairedWindowPullsTheOtherWindowsUnsavedText)
{
    auto source = window_at(QStringLiteral("desk"));
    auto puller = window_at(QStringLiteral("laptop"));
    QCoreApplication::processEvents();
    type(*source, QStringLiteral("Unsaved words on the desk."));
    ASSERT_TRUE(source->session->dirty);

    const std::string code = source->sync->allow_copying();
    const auto port = quint16(source->reader->bridge()->discovery_port());
    puller->sync->set_discovery({ QHostAddress::LocalHost }, port);

    script_sync(code);
    puller->sync->show();
    ASSERT_TRUE(puller->session->path) << last_status.toStdString();
    EXPECT_TRUE(puller->session->path->contains(QStringLiteral("Synced Documents")));
    EXPECT_TRUE(puller->session->project().blocks.size() >= 1);
    EXPECT_NE(encoded(Json(puller->session->project().blocks)).indexOf("Unsaved words on the desk."), -1);
    EXPECT_TRUE(source->session->dirty) << "serving never saves the source";
    EXPECT_FALSE(puller->reader->bridge()->running()) << "a puller never listens";

    // A second pull keeps what it replaces.
    type(*source, QStringLiteral(" More."));
    script_sync({});
    puller->sync->show();
    EXPECT_NE(encoded(Json(puller->session->project().blocks)).indexOf("More."), -1) << last_status.toStdString();
    history::HistoryStore *history = puller->session->history->store();
    const auto versions = history->listing(puller->session->project().manifest["projectId"]);
    EXPECT_TRUE(std::any_of(versions.begin(), versions.end(),
        [](const auto &version) { return version.name == QStringLiteral("Before device sync"); }));
}

} // namespace
