/*
 * Tests how a new main window sets up reader storage under its data location. A fresh start
 * creates the journal file and keeps the same author id when a later window reopens it, with no
 * Reader menu shown. A damaged journal leaves the reader unavailable but keeps the window usable:
 * a Reader menu appears just before Help, a status message and an explanatory command are offered,
 * typing still works and the file's bytes stay unchanged. make_window, location, prompter and type
 * come from the WindowTest fixture.
 */
#include "app_fixture.h"

#include "app/reader_setup.h"
#include "reader_integration/reader_store.h"

#include <QFileInfo>
#include <QMenuBar>
#include <QStatusBar>

using namespace ombrine;

namespace {

using ReaderSetupTest = test::WindowTest;

// Returns the top-level menu texts as shown, mnemonic ampersand included, which is why the tests
// look for "&Reader".
QStringList menu_titles(MainWindow &window)
{
    QStringList titles;
    for (QAction *top : window.menuBar()->actions())
        titles << top->text();
    return titles;
}

TEST_F(ReaderSetupTest, AFreshStartCreatesTheJournalAndKeepsItsAuthor)
{
    std::string author;
    {
        auto window = make_window();
        ASSERT_TRUE(window->reader->available());
        author = window->reader->store()->author_id();
        EXPECT_TRUE(QFileInfo::exists(location() + QStringLiteral("/reader/reader.sqlite")));
        EXPECT_FALSE(menu_titles(*window).contains(QStringLiteral("&Reader")));
    }
    auto again = make_window();
    EXPECT_EQ(again->reader->store()->author_id(), author);
}

TEST_F(ReaderSetupTest, ADamagedJournalLeavesTheWindowUsableAndTheFileUntouched)
{
    const QString path = location() + QStringLiteral("/reader/reader.sqlite");
    QDir().mkpath(location() + QStringLiteral("/reader"));
    // Three hundred lines of plain text give a file of real size that is not a database.
    const QByteArray damaged = QByteArray("not a journal at all\n").repeated(300);
    write_file_atomically(path, damaged);

    auto window = make_window();
    EXPECT_FALSE(window->reader->available());
    const QStringList titles = menu_titles(*window);
    ASSERT_TRUE(titles.contains(QStringLiteral("&Reader")));
    EXPECT_EQ(titles.indexOf(QStringLiteral("&Reader")) + 1, titles.indexOf(QStringLiteral("&Help")));
    // The status message is polled with wait_until, so it may appear after the window is built.
    EXPECT_TRUE(test::wait_until([&] {
        return window->statusBar()->currentMessage()
            == QStringLiteral("Reader unavailable; manuscript editing remains available.");
    }));

    QAction *entry = window->command(QStringLiteral("Reader unavailable"));
    ASSERT_TRUE(entry);
    entry->trigger();
    ASSERT_EQ(prompter.titles.size(), 1);
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Reader unavailable"));
    EXPECT_TRUE(prompter.texts.last().startsWith(
        QStringLiteral("Reader storage could not be opened. Existing data is retained.\n")));
    // More than 70 characters shows that detail follows the fixed first line.
    EXPECT_GT(prompter.texts.last().size(), 70);

    type(*window, QStringLiteral("Still writing."));
    EXPECT_TRUE(window->editor()->document->toPlainText().contains(QStringLiteral("Still writing.")));
    // A byte-for-byte comparison shows opening the damaged journal neither repaired nor overwrote
    // it.
    EXPECT_EQ(read_whole_file(path), damaged);
}

} // namespace
