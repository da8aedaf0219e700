/*
 * Tests the revision history browser on a manuscript with two stored versions and a live third
 * one. The fixture builds the three projects by copying, so they share block ids, passes each
 * through an editor document as the recorder would, installs the newest as the writing, and
 * appends the other two with timestamps three days and one minute old. The dialog does its work
 * asynchronously: settle polls busy(), and the click and select helpers settle after every action.
 * Timeline row 0 is the writing open now, and stored versions follow it, which is why row_of adds
 * one. Later tests cover the browser's menu commands and a history folder that cannot be created.
 */
#include "app_fixture.h"

#include "app/comparison_view.h"
#include "app/document_session.h"
#include "app/history_dialog.h"
#include "app/stored_history_dialog.h"
#include "common/sqlite.h"
#include "history/history_store.h"
#include "history/payload.h"
#include "history/revision_history.h"
#include "history/views.h"
#include "model/mapping.h"
#include "model/package.h"

#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTextBlock>

using namespace ombrine;
using ombrine::test::wait_until;
using ombrine::test::WindowTest;

namespace {

Json paragraph(const std::string &text)
{
    // A paragraph block with a fresh uid, holding one run of plain text.
    return { { "id", uid() }, { "type", "paragraph" }, { "paragraph", Json::object() },
        { "runs", Json::array({ { { "text", text } } }) } };
}

void set_text(Json &block, const std::string &text)
{
    // Only the runs are replaced, so the block keeps its id, and comparison treats the cat and dog
    // sentences as one changed paragraph pair.
    block["runs"] = Json::array({ { { "text", text } } });
}

// Answers a text question of the browser (name, note) and accepts it.
std::function<int(QDialog &)> answer_text(const QString &text)
{
    // Handed to the prompter's dialog queue, it fills in the input dialog's text and accepts it.
    return [text](QDialog &dialog) {
        static_cast<QInputDialog &>(dialog).setTextValue(text);
        return int(QDialog::Accepted);
    };
}

// The format a view shows on the last character of the first occurrence of `text`.
QTextCharFormat format_of(const QTextDocument &document, const QString &text)
{
    const QTextCursor found = document.find(text);
    // A text the view does not show fails the test and returns a default format, so the checks
    // that follow fail instead of reading a null cursor.
    if (found.isNull()) {
        ADD_FAILURE() << "the view does not show " << text.toStdString();
        return {};
    }
    return found.charFormat();
}

// A window on a manuscript with three stored versions written over three days:
// "cat" becomes "dog", and the writing open now adds a paragraph.
class HistoryBrowser : public WindowTest
{
protected:
    std::unique_ptr<MainWindow> window;
    Project oldest, middle, current;
    std::string oldest_id, middle_id;

    void SetUp() override
    {
        window = make_author_window(true);
        oldest = new_project("book");
        oldest.blocks
            = { paragraph("Chapter 1"), paragraph("The cat sat on the mat."), paragraph("Second paragraph stays.") };
        // Each version copies the one before it, keeping shared block ids, and the current one
        // adds a paragraph.
        middle = oldest;
        set_text(middle.blocks[1], "The dog sat on the mat.");
        current = middle;
        current.blocks.push_back(paragraph("Third paragraph."));
        // Stored versions are captures of the editor, as the recorder makes them.
        oldest = captured(oldest);
        middle = captured(middle);
        current = captured(current);
        // Only the current project is installed; it is not appended to the store, so it appears as
        // "Current Version".
        ASSERT_TRUE(window->install_project(current, std::nullopt));
        // 86400 seconds is a day, so the oldest version is three days old and the middle one a
        // minute old. Their ids are kept for row lookups and the checksum change below.
        const double now = double(QDateTime::currentSecsSinceEpoch());
        oldest_id = *store().append(oldest, {}, {}, false, now - 3 * 86400);
        middle_id = *store().append(middle, {}, {}, false, now - 60);
    }

    // Round-trips the project through a QTextDocument, so it compares equal to what the editor
    // would record.
    static Project captured(const Project &project)
    {
        QTextDocument document;
        populate(document, project);
        return capture(document, project);
    }

    // Dereferences the session's store without a check; this fixture relies on the store existing.
    history::HistoryStore &store() const { return *window->session->history->store(); }
    std::string document() const { return current.manifest["projectId"].get<std::string>(); }

    std::unique_ptr<HistoryDialog> open()
    {
        auto dialog = std::make_unique<HistoryDialog>(*window->session, prompter, window.get());
        dialog->show();
        // Activation gives the dialog focus, which the focus and Tab tests need.
        QApplication::setActiveWindow(dialog.get());
        settle(*dialog);
        return dialog;
    }

    static void settle(HistoryDialog &dialog)
    {
        // Waits up to 15 seconds for the dialog to stop being busy.
        ASSERT_TRUE(wait_until([&] { return !dialog.busy(); }, 15000));
    }

    static void click(HistoryDialog &dialog, QPushButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        settle(dialog);
    }

    static int row_of(const HistoryDialog &dialog, const std::string &id)
    {
        // Returns the timeline row for a version id: its index in versions() plus one for the
        // current row, or -1 when absent.
        for (std::size_t i = 0; i < dialog.versions().size(); ++i)
            if (dialog.versions()[i].id == id)
                return int(i) + 1;
        return -1;
    }

    static void select(HistoryDialog &dialog, int row)
    {
        dialog.timeline->setCurrentRow(row);
        settle(dialog);
    }

    QString live_text() const { return window->editor()->document->toPlainText(); }
};

TEST_F(HistoryBrowser, TimelineListsTheWritingOpenNowAndEveryVersion)
{
    auto dialog = open();
    // Each version has 11 words: "Chapter 1" has 2, the cat or dog sentence 6 and "Second
    // paragraph stays." 3. That gives the middle version a net of +0 against the oldest, while the
    // oldest shows a full date and no net figure.
    ASSERT_EQ(dialog->timeline->count(), 3);
    EXPECT_EQ(dialog->timeline->item(0)->text(), QStringLiteral("Current Version\nWriting open now"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Today · \\d\\d:\\d\\d [AP]M\nAutomatic Version · 11 words · Net \\+0$"))
            .match(dialog->timeline->item(1)->text())
            .hasMatch())
        << dialog->timeline->item(1)->text().toStdString();
    EXPECT_TRUE(QRegularExpression(
        QStringLiteral("^[A-Z][a-z]+ \\d\\d, \\d{4} · \\d\\d:\\d\\d [AP]M\nEarliest Version · 11 words$"))
                    .match(dialog->timeline->item(2)->text())
                    .hasMatch())
        << dialog->timeline->item(2)->text().toStdString();
    EXPECT_EQ(dialog->focusWidget(), dialog->timeline);
    EXPECT_EQ(dialog->timeline->currentRow(), 0);
    EXPECT_TRUE(dialog->preview->toPlainText().contains(QStringLiteral("Third paragraph.")));
    EXPECT_TRUE(dialog->message->text().startsWith(QStringLiteral("Read-only historical notes and formatting.")));
}

TEST_F(HistoryBrowser, EveryControlIsReachedWithTab)
{
    auto dialog = open();
    dialog->timeline->setFocus();
    std::set<QWidget *> reached;
    // Forty Tab presses cycle past the 14 listed controls, so each control is reached if the tab
    // chain includes it.
    for (int i = 0; i < 40; ++i) {
        reached.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (QWidget *control : std::initializer_list<QWidget *> { dialog->timeline, dialog->compare_current,
             dialog->compare_previous, dialog->select_for_comparison, dialog->name_version, dialog->restore_version,
             dialog->delete_version, dialog->preview, dialog->mode, dialog->sections, dialog->previous_change,
             dialog->next_change, dialog->stored_history, dialog->close_button })
        EXPECT_TRUE(reached.count(control))
            << control->objectName().toStdString() << " " << control->metaObject()->className();
}

TEST_F(HistoryBrowser, PreviewShowsTheSelectedVersionAndItsNotes)
{
    Project noted = oldest;
    // The first note is anchored in the cat paragraph. The second points at a block id that is in
    // no block, so it is listed as unattached.
    noted.notes.push_back({ { "id", uid() }, { "text", "Check the cat." },
        { "anchor", { { "blockId", noted.blocks[1]["id"] }, { "offset", 4 }, { "affinity", "after" } } } });
    noted.notes.push_back({ { "id", uid() }, { "text", "Lost paragraph." },
        { "anchor", { { "blockId", uid() }, { "offset", 0 }, { "affinity", "after" } } } });
    // Appended without a timestamp, this version takes timeline row 1, ahead of the middle
    // version.
    store().append(noted, QStringLiteral("With notes"), QStringLiteral("Milestone words"), true);
    auto dialog = open();
    select(*dialog, 1);
    EXPECT_TRUE(dialog->preview->toPlainText().contains(QStringLiteral("The cat sat")));
    EXPECT_FALSE(dialog->preview->toPlainText().contains(QStringLiteral("Third paragraph.")));
    ASSERT_EQ(dialog->notes->count(), 2);
    EXPECT_TRUE(dialog->notes->isVisible());
    EXPECT_EQ(dialog->notes->item(0)->text(), QStringLiteral("Note: Check the cat."));
    EXPECT_EQ(dialog->notes->item(1)->text(), QStringLiteral("Unattached note: Lost paragraph."));
    EXPECT_TRUE(dialog->message->text().contains(QStringLiteral("\nMilestone words")));
    // Clicking a note moves the preview cursor to the paragraph it is anchored in.
    QTest::mouseClick(
        dialog->notes->viewport(), Qt::LeftButton, {}, dialog->notes->visualItemRect(dialog->notes->item(0)).center());
    EXPECT_EQ(dialog->preview->textCursor().block().text(), QStringLiteral("The cat sat on the mat."));

    // Row 2 is then the middle version, which has no notes.
    select(*dialog, 2); // a version without notes hides the list
    EXPECT_FALSE(dialog->notes->isVisible());
    EXPECT_EQ(dialog->mode->currentIndex(), HistoryDialog::Preview);
}

TEST_F(HistoryBrowser, ComparesInlineAndSideBySideAndNavigatesChanges)
{
    auto dialog = open();
    select(*dialog, 1);
    // The comparison summary has three lines. With 11 words in each version, the net is +0, and
    // the changed word counts as about one added and one removed.
    click(*dialog, dialog->compare_previous); // oldest against middle: one word
    const QStringList summary = dialog->message->text().split(QLatin1Char('\n'));
    ASSERT_EQ(summary.size(), 3);
    EXPECT_EQ(summary[0], QStringLiteral("Original 11 → Current/later 11 words · Net +0"));
    EXPECT_EQ(summary[1],
        QStringLiteral("Added approximately 1 · Removed approximately 1 · Changed paragraph pairs 1 · "
                       "Sections affected 1/1"));
    EXPECT_EQ(dialog->position->text(), QStringLiteral("Change 1 of 1"));
    EXPECT_EQ(dialog->mode->currentIndex(), HistoryDialog::Inline);
    EXPECT_FALSE(dialog->notes->isVisible());
    // Inline comparison strikes out removed words and shows added ones underlined in bold.
    const QTextCharFormat struck = format_of(*dialog->preview->document(), QStringLiteral("cat"));
    EXPECT_TRUE(struck.fontStrikeOut());
    const QTextCharFormat added = format_of(*dialog->preview->document(), QStringLiteral("dog"));
    EXPECT_TRUE(added.fontUnderline());
    EXPECT_GE(added.fontWeight(), QFont::Bold);
    ASSERT_EQ(dialog->sections->count(), 1);
    EXPECT_EQ(dialog->sections->itemText(0), QStringLiteral("Chapter 1 — 1 changed paragraph pairs"));

    // The same pair again comes from the cache, without a job.
    QTest::mouseClick(dialog->compare_previous, Qt::LeftButton);
    EXPECT_FALSE(dialog->busy());
    EXPECT_EQ(dialog->message->text().split(QLatin1Char('\n'))[0], summary[0]);

    // The oldest version against the writing open now: two changes.
    select(*dialog, 2);
    // The first pick only records the version to compare and asks for a second one.
    click(*dialog, dialog->select_for_comparison);
    EXPECT_EQ(
        dialog->message->text(), QStringLiteral("Select another version, then click Select for Comparison again."));
    select(*dialog, 0);
    // The oldest version against the live writing gives two changes: the changed word and the
    // added paragraph.
    click(*dialog, dialog->select_for_comparison);
    EXPECT_EQ(dialog->position->text(), QStringLiteral("Change 1 of 2"));
    click(*dialog, dialog->next_change);
    EXPECT_EQ(dialog->position->text(), QStringLiteral("Change 2 of 2"));
    // Next at the last change keeps the index at 1, its zero-based position.
    click(*dialog, dialog->next_change);
    EXPECT_EQ(dialog->change_index(), 1);
    click(*dialog, dialog->previous_change);
    EXPECT_EQ(dialog->position->text(), QStringLiteral("Change 1 of 2"));

    dialog->mode->setFocus();
    // The Down key moves the mode combo to side by side, which switches the stacked pages to index
    // 1. The earlier text shows only removals and the later text only additions.
    QTest::keyClick(dialog->mode, Qt::Key_Down); // side by side
    EXPECT_EQ(dialog->mode->currentIndex(), HistoryDialog::SideBySide);
    EXPECT_EQ(dialog->pages->currentIndex(), 1);
    EXPECT_TRUE(format_of(*dialog->earlier->document(), QStringLiteral("cat")).fontStrikeOut());
    EXPECT_FALSE(dialog->earlier->toPlainText().contains(QStringLiteral("dog")));
    EXPECT_TRUE(format_of(*dialog->later->document(), QStringLiteral("Third paragraph.")).fontUnderline());
    EXPECT_FALSE(dialog->later->toPlainText().contains(QStringLiteral("cat")));

    // Back to the preview reloads the selected entry.
    QTest::keyClick(dialog->mode, Qt::Key_Up);
    QTest::keyClick(dialog->mode, Qt::Key_Up);
    settle(*dialog);
    EXPECT_EQ(dialog->pages->currentIndex(), 0);
    EXPECT_FALSE(dialog->preview->toPlainText().contains(QStringLiteral("cat")));
    EXPECT_TRUE(dialog->preview->toPlainText().contains(QStringLiteral("Third paragraph.")));

    // Row 0 is the live writing, so comparing it with the current version leaves the preview mode
    // in place.
    click(*dialog, dialog->compare_current); // nothing to compare the writing open now with
    EXPECT_EQ(dialog->mode->currentIndex(), HistoryDialog::Preview);
}

TEST_F(HistoryBrowser, IdenticalVersionsShowNoChanges)
{
    // Storing the live project unchanged, then comparing it with the live writing, gives no
    // changes in any section.
    store().append(current, QStringLiteral("Same"), {}, true);
    auto dialog = open();
    select(*dialog, 1);
    click(*dialog, dialog->compare_current);
    EXPECT_EQ(dialog->position->text(), QStringLiteral("No text or paragraph changes"));
    EXPECT_TRUE(dialog->message->text().contains(QStringLiteral("Net +0")));
    EXPECT_EQ(dialog->sections->itemText(0), QStringLiteral("Chapter 1 — No changes"));
}

TEST_F(HistoryBrowser, NamesAndDeletesVersions)
{
    auto dialog = open();
    // With row 0 selected there is no stored version to name, so a message asks for one.
    click(*dialog, dialog->name_version);
    EXPECT_EQ(dialog->message->text(), QStringLiteral("Choose an automatically saved version to name."));

    select(*dialog, 2);
    // Two answers are queued for the name and the milestone note. The name's surrounding spaces
    // are trimmed when it is stored.
    prompter.dialogs.push_back(answer_text(QStringLiteral("  First draft ")));
    prompter.dialogs.push_back(answer_text(QStringLiteral("Before the dog")));
    click(*dialog, dialog->name_version);
    EXPECT_TRUE(prompter.titles.contains(QStringLiteral("Name This Version")));
    EXPECT_TRUE(prompter.titles.contains(QStringLiteral("Milestone note")));
    const auto named = store().listing(document());
    ASSERT_EQ(named.size(), 2u);
    // The store lists the newer version first, so the oldest version is at index 1.
    EXPECT_EQ(named[1].name, QStringLiteral("First draft"));
    EXPECT_EQ(named[1].note, QStringLiteral("Before the dog"));
    EXPECT_TRUE(dialog->timeline->item(2)->text().contains(QStringLiteral("\nFirst draft · 11 words")));

    select(*dialog, 1);
    // The first delete is cancelled and keeps both versions. The second deletes the middle version
    // and leaves the live text untouched.
    prompter.answers.push_back(QMessageBox::Cancel);
    click(*dialog, dialog->delete_version);
    EXPECT_EQ(store().listing(document()).size(), 2u);
    prompter.answers.push_back(QMessageBox::Yes);
    click(*dialog, dialog->delete_version);
    ASSERT_EQ(store().listing(document()).size(), 1u);
    EXPECT_EQ(store().listing(document())[0].id, oldest_id);
    EXPECT_EQ(dialog->timeline->count(), 2);
    EXPECT_EQ(
        live_text(), QStringLiteral("Chapter 1\nThe dog sat on the mat.\nSecond paragraph stays.\nThird paragraph."));
}

TEST_F(HistoryBrowser, RestoreKeepsTheWritingAsANamedVersionAndLeavesItUnsaved)
{
    const QString file = this->file(QStringLiteral("book.omd"));
    // The queued name answers the save dialog, so the session gets a file, whose bytes are kept to
    // show the restore does not write it.
    prompter.save_names.push_back(file);
    ASSERT_TRUE(window->session->save(false));
    const QByteArray on_disk = read_whole_file(file);
    auto dialog = open();
    select(*dialog, row_of(*dialog, oldest_id));
    prompter.answers.push_back(QMessageBox::Yes);
    // Restoring accepts and closes the dialog. It replaces the live text and marks the session
    // dirty, with the title's "● " prefix, while the file on disk stays the same.
    QTest::mouseClick(dialog->restore_version, Qt::LeftButton);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());

    EXPECT_EQ(live_text(), QStringLiteral("Chapter 1\nThe cat sat on the mat.\nSecond paragraph stays."));
    EXPECT_TRUE(window->session->dirty);
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("● ")));
    EXPECT_EQ(read_whole_file(file), on_disk);
    // Flushing the history writes out the safety version, named "Before restoring an earlier
    // version", which holds the writing as it was before the restore.
    window->session->history->flush();
    std::string safety;
    for (const auto &version : store().listing(document()))
        if (version.name == QStringLiteral("Before restoring an earlier version"))
            safety = version.id;
    ASSERT_FALSE(safety.empty());
    EXPECT_EQ(history::text(store().read(document(), safety)), history::text(current));

    // The next browser shows it, and saving over the file is still allowed.
    auto again = open();
    const int row = row_of(*again, safety);
    ASSERT_GT(row, 0);
    EXPECT_TRUE(again->timeline->item(row)->text().contains(QStringLiteral("\nBefore restoring an earlier version")));
    again->reject();
    EXPECT_TRUE(window->session->save(false));
}

TEST_F(HistoryBrowser, DamagedVersionReportsAndTouchesNothing)
{
    {
        // The scope closes this connection before the dialog opens. The middle version's stored
        // checksum is replaced, so reading it fails the integrity check.
        sql::Database database = store().connect();
        database.prepare("UPDATE versions SET checksum = '00' WHERE id = ?").bind_all(middle_id).run();
    }
    auto dialog = open();
    select(*dialog, 1);
    EXPECT_EQ(
        dialog->message->text(), QStringLiteral("History unavailable: ") + QLatin1String(history::INTEGRITY_FAILED));

    // A restore of the damaged version stops with a message. The dialog stays open, the session
    // stays clean, no safety version is added and the live text stays as it was.
    prompter.answers.push_back(QMessageBox::Yes);
    QTest::mouseClick(dialog->restore_version, Qt::LeftButton);
    EXPECT_TRUE(prompter.titles.contains(QStringLiteral("Restore stopped — current writing preserved")));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(window->session->dirty);
    EXPECT_EQ(store().listing(document()).size(), 2u) << "a safety version was added for a restore that failed";
    EXPECT_TRUE(live_text().endsWith(QStringLiteral("Third paragraph.")));
}

TEST_F(HistoryBrowser, StoredHistoryForgetsAManuscript)
{
    auto dialog = open();
    bool listed = false;
    // The stored-history dialog is modal, so this handler checks its single manuscript entry,
    // queues the confirmation and deletes from inside it before rejecting.
    prompter.dialogs.push_back([&](QDialog &shown) {
        auto &stored = static_cast<StoredHistoryDialog &>(shown);
        listed = stored.list->count() == 1
            && stored.list->item(0)->text().startsWith(QStringLiteral("Untitled manuscript\n2 versions · 0.0 MiB · "
                                                                      "Last version "));
        prompter.answers.push_back(QMessageBox::Yes);
        QTest::mouseClick(stored.delete_button, Qt::LeftButton);
        return int(QDialog::Rejected);
    });
    click(*dialog, dialog->stored_history);
    settle(*dialog);
    EXPECT_TRUE(listed);
    EXPECT_TRUE(prompter.titles.contains(QStringLiteral("Delete all history for this manuscript?")));
    // Forgetting the manuscript empties its history, leaving only the current row in the timeline.
    EXPECT_TRUE(store().listing(document()).empty());
    EXPECT_EQ(dialog->timeline->count(), 1);
}

TEST_F(HistoryBrowser, ClosingAbandonsQueuedWork)
{
    auto dialog = open();
    select(*dialog, 1);
    // The comparison is queued but not waited for. After the dialog closes, it is no longer busy,
    // and three poll intervals later the result has still not switched it to inline mode.
    QTest::mouseClick(dialog->compare_previous, Qt::LeftButton);
    QTest::mouseClick(dialog->close_button, Qt::LeftButton);
    EXPECT_FALSE(dialog->busy());
    QTest::qWait(3 * HistoryDialog::POLL_INTERVAL);
    EXPECT_NE(dialog->mode->currentIndex(), HistoryDialog::Inline);
}

class HistoryCommands : public HistoryBrowser
{
};

TEST_F(HistoryCommands, MenuEntriesOpenTheBrowserAndSavedVersions)
{
    // The seventh menu ends with the two history commands, and it is enabled when the author
    // switch is on.
    QMenu *author = window->menuBar()->actions().at(6)->menu();
    const QList<QAction *> entries = author->actions();
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(entries[entries.size() - 2], window->command(QStringLiteral("Revision History")));
    EXPECT_EQ(entries.last(), window->command(QStringLiteral("Saved Versions (legacy)")));
    EXPECT_TRUE(window->menuBar()->actions().at(6)->isEnabled());

    int timeline_rows = 0;
    // Handlers are taken in order: the first gets the history browser and counts its rows once it
    // is idle, and the second rejects the legacy dialog.
    prompter.dialogs.push_back([&](QDialog &dialog) {
        auto &browser = static_cast<HistoryDialog &>(dialog);
        wait_until([&] { return !browser.busy(); });
        timeline_rows = browser.timeline->count();
        return int(QDialog::Rejected);
    });
    prompter.dialogs.push_back([](QDialog &) { return int(QDialog::Rejected); });
    window->command(QStringLiteral("Revision History"))->trigger();
    window->command(QStringLiteral("Saved Versions (legacy)"))->trigger();
    EXPECT_EQ(timeline_rows, 3);
    EXPECT_TRUE(prompter.titles.contains(QStringLiteral("Revision History")));
    EXPECT_TRUE(prompter.titles.contains(QStringLiteral("Saved Versions (legacy)")));
}

TEST_F(HistoryCommands, DefaultBuildLeavesThemDisabled)
{
    // With the author switch off, both commands are disabled with the beta tooltip, and so is
    // their menu.
    auto beta = make_author_window(false);
    for (const char *title : { "Revision History", "Saved Versions (legacy)" }) {
        QAction *entry = beta->command(QLatin1String(title));
        ASSERT_NE(entry, nullptr) << title;
        EXPECT_FALSE(entry->isEnabled()) << title;
        EXPECT_EQ(entry->toolTip(), QLatin1String(AUTHOR_BETA_TOOLTIP)) << title;
    }
    EXPECT_FALSE(beta->menuBar()->actions().at(6)->isEnabled());
}

TEST_F(WindowTest, BrowserRefusesWithoutAHistoryStore)
{
    // A file where the history folder should be: the database cannot be made.
    ASSERT_TRUE(QDir().mkpath(location()));
    QFile blocker(location() + QStringLiteral("/history"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto window = make_window();
    ASSERT_EQ(window->session->history->store(), nullptr);
    // Opening history then explains itself under its own title, adding detail after the prefix,
    // and the browser is not shown.
    open_history(*window->session, prompter, window.get());
    ASSERT_TRUE(prompter.titles.contains(QStringLiteral("Revision History unavailable")));
    EXPECT_TRUE(prompter.texts.last().startsWith(QStringLiteral("Current saving still works. ")));
    EXPECT_GT(prompter.texts.last().size(), QStringLiteral("Current saving still works. ").size());
    EXPECT_FALSE(prompter.titles.contains(QStringLiteral("Revision History")));
}

} // namespace
