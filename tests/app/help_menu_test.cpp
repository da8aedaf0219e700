/*
 * Checks the help menu and F1: the account and help entries are present and enabled, and F1 opens
 * the help center. Help windows are found by scanning the application's top-level widgets for
 * visible HelpCenter instances, and TearDown closes any that are still visible. One test shows
 * that successive help entries reuse a single help window for the same parent. Another runs F1
 * inside the modal account dialog from a prompter handler and expects the help center to belong to
 * that dialog. The last checks that Report a Problem opens one dialog and writes its draft file
 * when closed.
 */
#include "app/account_dialog.h"
#include "app_fixture.h"
#include "fake_account_service.h"
#include "help/bug_report_dialog.h"
#include "help/help_center.h"
#include "help/help_service.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::test;

namespace {

std::vector<HelpCenter *> open_centers()
{
    std::vector<HelpCenter *> out;
    // Only visible help centers count, so one that was closed is not found again.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *center = qobject_cast<HelpCenter *>(top); center && center->isVisible())
            out.push_back(center);
    return out;
}

class HelpMenuTest : public WindowTest
{
protected:
    // Help centers are top-level windows that could outlive the test's main window, so they are
    // closed after each test.
    void TearDown() override
    {
        for (HelpCenter *center : open_centers())
            center->close();
    }
};

TEST_F(HelpMenuTest, TheAccountAndHelpEntriesAreAvailable)
{
    auto window = make_window();
    for (const char *title : { "Ombrine account…", "Ombrine Help", "Getting Started", "Formatting Guide",
             "Keyboard Shortcuts", "Report a Problem" }) {
        QAction *entry = window->command(QString::fromUtf8(title));
        ASSERT_NE(entry, nullptr) << title;
        EXPECT_TRUE(entry->isEnabled()) << title;
    }
    EXPECT_EQ(window->command(QStringLiteral("Ombrine Help"))->shortcut(), QKeySequence(Qt::Key_F1));
}

TEST_F(HelpMenuTest, F1InTheEditorOpensHelpAndMenuEntriesOpenTheirArticles)
{
    auto window = make_window();
    window->editor()->setFocus();
    // F1 pressed while the editor has focus opens the welcome article, parented to the main
    // window.
    QTest::keyClick(window->editor(), Qt::Key_F1);
    ASSERT_EQ(open_centers().size(), 1u);
    EXPECT_EQ(open_centers().front()->current_article(), QStringLiteral("welcome"));
    EXPECT_EQ(open_centers().front()->parentWidget(), window.get());

    window->command(QStringLiteral("Keyboard Shortcuts"))->trigger();
    ASSERT_EQ(open_centers().size(), 1u) << "one help window per parent";
    EXPECT_EQ(open_centers().front()->current_article(), QStringLiteral("keyboard_shortcuts"));
    window->command(QStringLiteral("Formatting Guide"))->trigger();
    EXPECT_EQ(open_centers().front()->current_article(), QStringLiteral("formatting_guide"));
}

TEST_F(HelpMenuTest, F1InsideAModalDialogOpensTheDialogsArticleOverIt)
{
    // The account dialog needs account settings, so a fake server's settings are written to a
    // config folder. The environment variable pointing at that folder is removed once the dialog
    // is closed.
    FakeHttpsServer server;
    write_account_settings(server, file("config"));
    qputenv("OMBRINE_CONFIG_DIR", file("config").toUtf8());
    auto window = make_window();
    QString shown;
    QWidget *parent = nullptr;
    // This handler runs while the modal account dialog is open. It shows and activates the dialog,
    // presses F1 in the email field, records what opened, then rejects the dialog.
    prompter.dialogs.push_back([&](QDialog &dialog) {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        auto *email = static_cast<AccountDialog &>(dialog).email;
        email->setFocus();
        QTest::keyClick(email, Qt::Key_F1);
        if (open_centers().size() == 1) {
            shown = open_centers().front()->current_article();
            parent = open_centers().front()->parentWidget();
        }
        return int(QDialog::Rejected);
    });
    window->command(QStringLiteral("Ombrine account…"))->trigger();
    qunsetenv("OMBRINE_CONFIG_DIR");
    EXPECT_EQ(shown, QStringLiteral("ombrine_account"));
    EXPECT_NE(parent, window.get()) << "the help window belongs to the dialog the writer is in";
}

TEST_F(HelpMenuTest, ReportAProblemOpensOneDialogWithItsDraftInTheDataFolder)
{
    auto window = make_window();
    // Triggering twice still leaves one report dialog.
    window->command(QStringLiteral("Report a Problem"))->trigger();
    window->command(QStringLiteral("Report a Problem"))->trigger();
    const QList<BugReportDialog *> reports = window->findChildren<BugReportDialog *>();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first()->isVisible());
    EXPECT_EQ(reports.first()->save_path(), location() + QStringLiteral("/feedback/draft.json"));
    // After text is typed, closing the dialog leaves the draft file on disk.
    reports.first()->trying->setText(QStringLiteral("Checking the report"));
    reports.first()->close();
    EXPECT_TRUE(QFile::exists(location() + QStringLiteral("/feedback/draft.json")));
}

} // namespace
