/*
 * Tests manuscript notes from end to end: adding them through the note dialog, how their anchors
 * follow edits, orphaning and undo, editing and deleting with tombstones, saving and reopening,
 * how cards look and where they sit in the margin panel, and that exports leave notes out. The
 * Notes fixture opens a window, installs a book of paragraphs, scripts each note dialog through
 * the prompter's dialog queue and moves the caret. Stored anchors are always read after a session
 * snapshot, and settle is called before checks on card layout. The last two tests drive a
 * NoteDialog and a NoteCard directly, without a window.
 */
#include "app_fixture.h"

#include "../layout/pdf_tools.h"
#include "app/margin_notes.h"
#include "app/note_card.h"
#include "app/note_dialog.h"
#include "app/notes_controller.h"
#include "app/notes_panel.h"
#include "app/side_panel_tab.h"
#include "common/zip_archive.h"
#include "model/mapping.h"
#include "templates/template_gallery.h"
#include "model/package.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextDocument>

namespace ombrine::test {
namespace {

// Builds a paragraph block with a fresh id, empty paragraph properties and a single run holding
// the whole text.
Json paragraph(const std::string &text)
{
    return { { "id", uid() }, { "type", "paragraph" }, { "paragraph", Json::object() },
        { "runs", Json::array({ { { "text", text } } }) } };
}

// Builds a note in its stored form, anchored as a point with "after" affinity. The offset and
// block id are not checked here, so the untrusted-package test can pass a negative offset or an
// unknown block.
Json stored_note(const std::string &block, int offset, const std::string &text)
{
    return { { "id", uid() }, { "text", text }, { "created", now() }, { "modified", now() },
        { "anchor", { { "blockId", block }, { "offset", offset }, { "affinity", "after" } } } };
}

// Fixture for notes tests that need a main window; the prompter inherited from WindowTest answers
// every dialog and message box the window raises.
class Notes : public WindowTest
{
protected:
    // Each test starts from a new window, so no notes, cursors or panel state carry over between
    // tests.
    void SetUp() override { window = make_window(); }

    // A book of the given paragraphs and notes, freshly installed.
    Project open_book(const std::vector<std::string> &texts, std::vector<Json> notes = {})
    {
        // The notes are installed together with the blocks, so anchors can refer to ids of the
        // blocks pushed here.
        Project project = new_project("book");
        for (const std::string &text : texts)
            project.blocks.push_back(paragraph(text));
        project.notes = std::move(notes);
        window->install_project(project, std::nullopt);
        // Settling after the install makes sure cards exist and are laid out before the test looks
        // at them.
        settle();
        return project;
    }
    // What the writer types into the next note dialog.
    void answer(const QString &text, bool accept = true)
    {
        // Queues one handler, and each note dialog the window opens takes the next one. The
        // dialog's starting text is kept in asked_with before it is replaced, so the edit test can
        // check what was filled in; returning Rejected acts as the writer cancelling.
        prompter.dialogs.push_back([this, text, accept](QDialog &dialog) {
            asked_with = static_cast<NoteDialog &>(dialog).text();
            static_cast<NoteDialog &>(dialog).editor()->setPlainText(text);
            return accept ? QDialog::Accepted : QDialog::Rejected;
        });
    }
    // Cursor at an offset inside a block given by number; a non-zero length extends a selection
    // forward. For "The harbour lamps were lit.", at(0, 4, 13) selects positions 4 to 17, "harbour
    // lamps".
    QTextCursor at(int block, int offset, int length = 0) const
    {
        QTextCursor cursor(window->editor()->document);
        cursor.setPosition(window->editor()->document->findBlockByNumber(block).position() + offset);
        if (length)
            cursor.setPosition(cursor.position() + length, QTextCursor::KeepAnchor);
        return cursor;
    }
    void put_caret(const QTextCursor &cursor)
    {
        // Setting the cursor alone is not enough; cursor_updated tells the editor and window that
        // the caret moved, as a real click would.
        window->editor()->cursor = cursor;
        window->editor()->cursor_updated();
    }
    void settle()
    {
        // Repaginates first so positions are current, then handles queued events, then refreshes
        // notes, so cards reflect the latest layout.
        window->editor()->repaginate();
        QCoreApplication::processEvents();
        window->refresh_notes();
    }
    Json anchor_after_snapshot(size_t note)
    {
        // The snapshot is taken before the read because the tests compare stored anchors only
        // after snapshotting.
        window->session->snapshot();
        return window->project().notes.at(note)["anchor"];
    }
    std::string block_id_of(int number) const
    {
        // Turns a block number into the block id stored in anchors, so expected anchors can be
        // written from the document as it stands.
        return sstr(block_id(window->editor()->document->findBlockByNumber(number)));
    }
    NotesPanel &panel() const { return *window->notes->panel(); }
    MarginNotes &cards() const { return *panel().margin_notes; }
    // Finds the card for the note at the given index in the project, by the note's id. The EXPECT
    // reports a missing card.
    NoteCard &card(size_t note) const
    {
        NoteCard *found = cards().card(window->project().notes.at(note)["id"].get<std::string>());
        EXPECT_NE(found, nullptr);
        return *found;
    }
    static QString caption_of(const NoteCard &card)
    {
        // The caption is the child label named noteCaption; tests compare its full text, including
        // the "Unattached · " prefix for orphaned notes.
        return card.findChild<QLabel *>(QStringLiteral("noteCaption"))->text();
    }

    std::unique_ptr<MainWindow> window;
    QString asked_with;
};

TEST_F(Notes, NoteAtCursorFollowsTypingBeforeIt)
{
    open_book({ "The harbour lamps were lit." });
    // Offset 14 falls inside "lamps", which spans offsets 12 to 16.
    put_caret(at(0, 14));
    // The surrounding spaces are there to show that the stored text is trimmed, as checked a few
    // lines below.
    answer(QStringLiteral("  Check the lamp oil  "));
    window->command(QStringLiteral("Note at cursor"))->trigger();
    ASSERT_EQ(window->project().notes.size(), 1u);
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Note at cursor"));
    const Json note = window->project().notes[0];
    EXPECT_EQ(note["text"], "Check the lamp oil");
    EXPECT_EQ(note["anchor"], Json({ { "blockId", block_id_of(0) }, { "offset", 14 }, { "affinity", "after" } }));
    EXPECT_TRUE(window->session->dirty);
    // Adding a note shows the notes dock.
    EXPECT_FALSE(panel().dock->isHidden());

    put_caret(at(0, 0));
    // Typing four characters before the anchor moves it from 14 to 18; the anchor still names the
    // same block.
    type(*window, QStringLiteral("Old "));
    EXPECT_EQ(anchor_after_snapshot(0)["offset"], 18);

    // Going to a point note shows the word it sits in.
    card(0).click();
    // The point is inside "lamps", so clicking the card selects that whole word.
    EXPECT_EQ(window->editor()->cursor.selectedText(), QStringLiteral("lamps"));
}

TEST_F(Notes, PassageNoteFromTheTextMenuShrinksThenCollapsesToAPoint)
{
    open_book({ "The harbour lamps were lit." });
    put_caret(at(0, 4, 13)); // "harbour lamps"
    answer(QStringLiteral("Too many harbours"));
    std::unique_ptr<QMenu> menu = window->editor()->context_menu();
    QAction *add = nullptr;
    // The menu entry is found by its visible text; if it is renamed the ASSERT below fails.
    for (QAction *entry : menu->actions())
        if (entry->text() == QStringLiteral("Add Note to Selection"))
            add = entry;
    ASSERT_NE(add, nullptr);
    add->trigger();
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Note on selected text"));
    ASSERT_EQ(window->project().notes.size(), 1u);
    EXPECT_EQ(window->project().notes[0]["anchor"]["affinity"], "selection");
    // The selection ran from 4 to 17, so a passage anchor keeps both ends: offset 4 and endOffset
    // 17.
    EXPECT_EQ(window->project().notes[0]["anchor"]["endOffset"], 17);

    // Removing "harbour " (8 characters from 4) leaves "lamps" at 4..9, so the passage shrinks
    // instead of being dropped.
    at(0, 4, 8).removeSelectedText(); // "harbour "
    Json anchor = anchor_after_snapshot(0);
    EXPECT_EQ(anchor["affinity"], "selection");
    EXPECT_EQ(anchor["offset"], 4);
    EXPECT_EQ(anchor["endOffset"], 9);

    // Once "lamps" is gone the passage has no length, so the anchor becomes a point at 4 with
    // "after" affinity and no endOffset.
    at(0, 4, 5).removeSelectedText(); // "lamps"
    anchor = anchor_after_snapshot(0);
    EXPECT_EQ(anchor, Json({ { "blockId", block_id_of(0) }, { "offset", 4 }, { "affinity", "after" } }));
}

TEST_F(Notes, DeletingTheParagraphOrphansTheNoteAndUndoPutsItBackInPlace)
{
    open_book({ "Keep this.", "Doomed sentence here.", "Tail." });
    put_caret(at(1, 7));
    answer(QStringLiteral("About the doom"));
    window->add_note();
    const Json original = window->project().notes[0]["anchor"];

    // The selection runs from the start of block 1 to the start of block 2, so Delete removes the
    // whole paragraph with its break and its block id goes away.
    QTextCursor doomed = at(1, 0);
    doomed.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    put_caret(doomed);
    QTest::keyClick(window->editor(), Qt::Key_Delete);
    window->session->snapshot();
    settle();
    EXPECT_EQ(window->project().notes[0]["orphaned"], true);
    // The filter shows only unattached notes, so exactly one card should be listed.
    panel().filter->setCurrentIndex(panel().filter->findData(QStringLiteral("unattached")));
    ASSERT_EQ(cards().ordered_ids().size(), 1u);
    EXPECT_EQ(caption_of(card(0)), QStringLiteral("Unattached · About the doom"));
    // Clicking an unattached card has nowhere to go, so the caret stays at block 0, offset 2.
    put_caret(at(0, 2));
    card(0).click();
    EXPECT_EQ(window->editor()->cursor.position(), at(0, 2).position());

    // Undo brings back the paragraph with its old id, so the note is no longer orphaned and its
    // anchor matches the one saved before the delete.
    window->editor()->undo();
    window->session->snapshot();
    EXPECT_EQ(window->project().notes[0]["orphaned"], false);
    EXPECT_EQ(window->project().notes[0]["anchor"], original);
    // Only one note exists, so the first entry in note_cursors is its live cursor, back at block
    // 1, offset 7.
    EXPECT_EQ(window->session->note_cursors.begin()->second.position(), at(1, 7).position());
    // Later edits elsewhere leave it where it was.
    put_caret(at(2, 0));
    type(*window, QStringLiteral("A "));
    EXPECT_EQ(anchor_after_snapshot(0), original);
}

TEST_F(Notes, JoiningAParagraphKeepsItsNotesAtTheirWordsAndTheCardFollows)
{
    // "First." is 6 characters long, so joining the paragraphs moves anything in the second one by
    // 6.
    open_book({ "First.", "Second part of it." });
    put_caret(at(1, 7));
    answer(QStringLiteral("point"));
    window->add_note();
    answer(QStringLiteral("passage"));
    // The second note is a passage over "Second", offsets 0 to 6 of block 1.
    window->add_note(at(1, 0, 6));
    settle();
    // The card's height before the join, to check that it moves up with its words.
    const int before = card(0).y();

    put_caret(at(1, 0));
    // Backspace at the start of block 1 joins it onto "First.", giving "First.Second part of it."
    // in a single block.
    QTest::keyClick(window->editor(), Qt::Key_Backspace);
    window->session->snapshot();
    settle();
    const std::vector<Json> &stored = window->project().notes;
    ASSERT_EQ(window->editor()->document->blockCount(), 1);
    EXPECT_EQ(stored[0]["orphaned"], false);
    // The point at 7 becomes 7 + 6 = 13 in the surviving block, whose id it now takes, and it
    // stays attached.
    EXPECT_EQ(stored[0]["anchor"], Json({ { "blockId", block_id_of(0) }, { "offset", 13 }, { "affinity", "after" } }));
    EXPECT_EQ(stored[1]["anchor"]["offset"], 6);
    // The passage 0..6 becomes 6..12 and keeps its selection affinity.
    EXPECT_EQ(stored[1]["anchor"]["endOffset"], 12);
    EXPECT_EQ(stored[1]["anchor"]["affinity"], "selection");
    // The words moved up a paragraph, so the card follows them upward.
    EXPECT_LT(card(0).y(), before);
    EXPECT_FALSE(caption_of(card(0)).startsWith(QStringLiteral("Unattached")));
}

TEST_F(Notes, BlankCancelledAndReadOnlyAddsAddNothing)
{
    open_book({ "Words." });
    // Whitespace-only text counts as blank after trimming, so no note is made.
    answer(QStringLiteral(" \n\t "));
    window->add_note();
    // The second handler rejects the dialog, so its text is dropped.
    answer(QStringLiteral("kept?"), false);
    window->add_note();
    // A read-only editor refuses the add before any dialog opens.
    window->editor()->read_only = true;
    answer(QStringLiteral("read-only"));
    window->add_note(at(0, 0, 5));
    EXPECT_TRUE(window->project().notes.empty());
    // Three handlers were queued and two were used; the one left over shows that no dialog opened
    // for the read-only pane.
    EXPECT_EQ(prompter.dialogs.size(), 1u); // no dialog for a read-only pane
    // None of the three attempts counts as an edit.
    EXPECT_FALSE(window->session->dirty);
}

TEST_F(Notes, EditStoresTheTextAsTypedAndDeleteAsksFirst)
{
    open_book({ "Words on a page." });
    answer(QStringLiteral("First thought"));
    window->add_note();
    const std::string id = window->project().notes[0]["id"];

    // An empty answer checks that editing stores the text as typed, even empty, whereas a blank
    // new note is refused.
    answer(QString());
    // The card's Edit button is found by its text and opens the edit dialog filled with the
    // current text.
    for (QPushButton *button : card(0).findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Edit"))
            button->click();
    EXPECT_EQ(asked_with, QStringLiteral("First thought"));
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Edit note"));
    EXPECT_EQ(window->project().notes[0]["text"], "");

    auto press_delete = [&] {
        for (QPushButton *button : card(0).findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Delete"))
                button->click();
    };
    // The first delete is answered No, so the question is asked and the note stays.
    prompter.answers.push_back(QMessageBox::No);
    press_delete();
    EXPECT_EQ(prompter.texts.last(), QStringLiteral("Delete this note?"));
    ASSERT_EQ(window->project().notes.size(), 1u);

    // After a Yes the note, its live cursor and its card go, and a tombstone with the note's id,
    // kind "note" and a string timestamp is added.
    prompter.answers.push_back(QMessageBox::Yes);
    press_delete();
    EXPECT_TRUE(window->project().notes.empty());
    EXPECT_TRUE(window->session->note_cursors.empty());
    const Json tombstone = window->project().tombstones.back();
    EXPECT_EQ(tombstone["id"], id);
    EXPECT_EQ(tombstone["kind"], "note");
    EXPECT_TRUE(tombstone["modified"].is_string());
}

TEST_F(Notes, SaveAndReopenKeepNotesTombstonesAndUnknownKeys)
{
    Project project = open_book({ "Alpha.", "Beta." });
    // A note from another source with a key the app does not know; it must survive a save and load
    // unchanged.
    Json foreign = stored_note(block_id_of(1), 2, "From elsewhere");
    foreign["colour"] = "teal";
    project.notes = { foreign };
    // Installing again replaces the notes that open_book set up with just the foreign note.
    window->install_project(project, std::nullopt);
    put_caret(at(0, 3));
    answer(QStringLiteral("Doomed note"));
    window->add_note();
    put_caret(at(1, 4));
    answer(QStringLiteral("Kept note"));
    window->add_note();
    const std::string doomed = window->project().notes[1]["id"];
    // The Yes answer is queued before delete_note because the delete asks first.
    prompter.answers.push_back(QMessageBox::Yes);
    window->notes->delete_note(doomed);

    prompter.save_names.push_back(file(QStringLiteral("notes.omd")));
    ASSERT_TRUE(window->session->save(false));
    const Project reopened = load(file(QStringLiteral("notes.omd")));
    // The foreign note and the kept note remain, while the deleted note lives only as a tombstone.
    ASSERT_EQ(reopened.notes.size(), 2u);
    std::map<std::string, Json> by_text;
    // Notes are indexed by text because the tests do not rely on the order they are loaded in.
    for (const Json &note : reopened.notes)
        by_text[note["text"]] = note;
    EXPECT_EQ(by_text["From elsewhere"]["colour"], "teal");
    EXPECT_EQ(by_text["Kept note"]["anchor"]["offset"], 4);
    bool tombstoned = false;
    // The tombstone is searched for by id and kind, since other tombstones may be present.
    for (const Json &tombstone : reopened.tombstones)
        tombstoned = tombstoned || (tombstone["id"] == doomed && tombstone["kind"] == "note");
    EXPECT_TRUE(tombstoned);

    // A second window opening the saved file must build a live cursor for each stored note.
    auto second = make_window();
    ASSERT_TRUE(second->session->open_file(file(QStringLiteral("notes.omd"))).value_or(false));
    EXPECT_EQ(second->project().notes.size(), 2u);
    EXPECT_EQ(second->session->note_cursors.size(), 2u);
}

TEST_F(Notes, MarkupInNotesShowsAsTypedInBothPresentations)
{
    // Markup the writer types: an image, a link and bold tags. None of it may be rendered.
    const std::string markup = "<img src=\"file:///etc/passwd\"> <a href=\"https://example.org\">link</a> <b>bold</b>";
    open_book({ "Plain words." });
    answer(QString::fromStdString(markup));
    window->add_note();
    NoteCard &shown = card(0);
    // Every label on the card must use plain text format, so tags show as typed and are never
    // interpreted.
    for (QLabel *label : shown.findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(caption_of(shown), QString::fromStdString(markup));

    // Checking show_all switches to the list presentation, where the card caption and the list
    // item must both show the raw markup.
    panel().show_all->setChecked(true);
    ASSERT_TRUE(cards().all_mode());
    EXPECT_EQ(caption_of(card(0)), QString::fromStdString(markup));
    EXPECT_EQ(cards().list()->item(0)->text(), QString::fromStdString(markup));
}

TEST_F(Notes, NextInMarginModeSwitchesToTheListAndStepsInDisplayOrder)
{
    open_book({ "One.", "Two.", "Three." });
    // Notes are added out of text order (block 2, then 0, then 1) to show that display order
    // follows the text, not the order of creation.
    for (int block : { 2, 0, 1 }) {
        put_caret(at(block, 1));
        answer(QStringLiteral("note %1").arg(block));
        window->add_note();
    }
    settle();
    ASSERT_FALSE(cards().all_mode());
    // Nothing is selected yet, so there is no previous note.
    EXPECT_FALSE(panel().previous->isEnabled());
    // In margin mode Next switches to the list, selects the first note in text order and moves the
    // caret to its block.
    panel().next->click();
    EXPECT_TRUE(panel().show_all->isChecked());
    EXPECT_TRUE(cards().all_mode());
    EXPECT_EQ(window->notes->selected_note()->at("text"), "note 0");
    EXPECT_EQ(window->editor()->cursor.block().blockNumber(), 0);
    EXPECT_FALSE(panel().previous->isEnabled());
    panel().next->click();
    EXPECT_EQ(window->notes->selected_note()->at("text"), "note 1");
    EXPECT_TRUE(panel().previous->isEnabled());
    panel().next->click();
    // At the last note Next is disabled; Previous then goes back one, to note 1.
    EXPECT_FALSE(panel().next->isEnabled());
    panel().previous->click();
    EXPECT_EQ(window->notes->selected_note()->at("text"), "note 1");
}

TEST_F(Notes, CardsSitLevelWithTheirPassagesAndFollowScrolling)
{
    // Sixty long paragraphs give enough height to scroll.
    std::vector<std::string> texts(60, "A paragraph long enough to fill a line or two of the page with words.");
    open_book(texts);
    // The two notes sit four characters apart on one line, so their cards would overlap at the
    // same height.
    put_caret(at(3, 5));
    answer(QStringLiteral("near the top"));
    window->add_note();
    put_caret(at(3, 9));
    answer(QStringLiteral("two characters on"));
    window->add_note();
    settle();
    PagedEditor &editor = *window->editor();
    put_caret(at(3, 5));
    // Offset between the editor viewport and the cards area in global coordinates, used to turn
    // the caret's viewport y into card coordinates.
    const int origin = editor.viewport()->mapToGlobal(QPoint()).y() - cards().mapToGlobal(QPoint()).y();
    EXPECT_NEAR(card(0).y(), origin + editor.caret_rect().top(), 1.0);
    // The second card is pushed down to sit 8 pixels below the first instead of overlapping it.
    EXPECT_EQ(card(1).y(), card(0).y() + card(0).height() + 8);
    EXPECT_EQ(card(0).x(), 6);
    // Cards keep 6 pixels on each side of the cards area: x is 6 and width is the area less 12.
    EXPECT_EQ(card(0).width(), cards().width() - 12);

    const int top = card(0).y();
    // Scrolling 25 pixels moves the card up by the same amount.
    editor.verticalScrollBar()->setValue(editor.verticalScrollBar()->value() + 25);
    EXPECT_NEAR(card(0).y(), top - 25, 1.0);
    EXPECT_TRUE(card(0).isVisible());
    // A further 400 pixels takes the anchor out of view, and the card is hidden.
    editor.verticalScrollBar()->setValue(editor.verticalScrollBar()->value() + 400);
    EXPECT_FALSE(card(0).isVisible()); // scrolled above the panel
}

TEST_F(Notes, BooksShowThePanelDocumentsHideIt)
{
    QSplitter &splitter = *window->workspace_splitter;
    // The notes panel is the last widget of the workspace splitter.
    ASSERT_EQ(splitter.widget(splitter.count() - 1), &panel());
    EXPECT_FALSE(panel().dock->isHidden());
    EXPECT_EQ(panel().dock->windowTitle(), QStringLiteral("Manuscript Notes"));
    EXPECT_EQ(panel().dock->features(), QDockWidget::NoDockWidgetFeatures);

    // Answers the template gallery by picking "blank"; if that template cannot be selected the
    // dialog is rejected.
    prompter.dialogs.push_back([](QDialog &dialog) {
        auto &gallery = dynamic_cast<TemplateGallery &>(dialog);
        if (!gallery.select("blank"))
            return int(QDialog::Rejected);
        gallery.accept();
        return gallery.result();
    });
    // For a document the notes dock is hidden and only a 24-pixel collapsed tab remains, with the
    // Show notes command unchecked.
    window->new_document(QStringLiteral("document"));
    EXPECT_TRUE(panel().dock->isHidden());
    EXPECT_FALSE(window->command(QStringLiteral("Show notes"))->isChecked());
    EXPECT_FALSE(panel().tab->isChecked());
    EXPECT_EQ(panel().width(), 24);

    // Clicking the tab opens the panel and checks Show notes; the panel width is kept between 254
    // and 544, and the editor keeps at least 300.
    panel().tab->click();
    EXPECT_FALSE(panel().dock->isHidden());
    EXPECT_TRUE(window->command(QStringLiteral("Show notes"))->isChecked());
    EXPECT_GE(panel().width(), 254);
    EXPECT_LE(panel().width(), 544);
    EXPECT_GE(window->editor()->width(), 300);

    // Triggering Show notes again hides it; a new book shows it again.
    window->command(QStringLiteral("Show notes"))->trigger();
    EXPECT_TRUE(panel().dock->isHidden());
    window->new_document(QStringLiteral("book"));
    EXPECT_FALSE(panel().dock->isHidden());
}

TEST_F(Notes, NotesFromAPackageAreUntrusted)
{
    Project project = new_project("book");
    project.blocks = { paragraph("Alpha beta gamma."), paragraph("Delta.") };
    const std::string first = project.blocks[0]["id"];
    // A note whose text is an object instead of a string; its caption must come out empty and no
    // HTML may be shown.
    Json not_text = stored_note(first, 2, "");
    not_text["text"] = { { "html", "<b>x</b>" } };
    // A negative offset with an unknown affinity; its cursor is clamped to position 0 as a point
    // with no selection.
    Json negative = stored_note(first, -40, "negative offset");
    negative["anchor"]["affinity"] = "sideways";
    // An anchor to a block that does not exist; the note is marked orphaned, labelled Unattached
    // and listed last.
    Json missing = stored_note("no-such-block", 0, "lost");
    std::string huge;
    // Repeats a 25-character sentence until the text reaches a million characters, to check that
    // the card's height is capped at 320.
    while (huge.size() < 1'000'000)
        huge += "A very long note indeed. ";
    Json enormous = stored_note(first, 6, huge);
    project.notes = { not_text, negative, missing, enormous };
    window->install_project(project, std::nullopt);
    settle();

    EXPECT_EQ(caption_of(*cards().card(not_text["id"].get<std::string>())), QString());
    EXPECT_EQ(caption_of(*cards().card(missing["id"].get<std::string>())), QStringLiteral("Unattached · lost"));
    EXPECT_EQ(cards().ordered_ids().back(), missing["id"]);
    EXPECT_LE(cards().card(enormous["id"].get<std::string>())->height(), 320);
    const QTextCursor &clamped = window->session->note_cursors.at(negative["id"].get<std::string>());
    EXPECT_EQ(clamped.position(), 0);
    EXPECT_FALSE(clamped.hasSelection());
    window->session->snapshot();
    // Notes keep their installed order, so index 1 is the negative note, whose stored offset
    // becomes 0, and index 2 is the missing one.
    EXPECT_EQ(window->project().notes[1]["anchor"]["offset"], 0);
    EXPECT_EQ(window->project().notes[2]["orphaned"], true);
}

TEST_F(Notes, PdfAndWordExportsLeaveTheNotesOut)
{
    open_book({ "The manuscript body." });
    // A distinctive word that cannot occur anywhere else, so any trace of the note in an export
    // can be found.
    answer(QStringLiteral("PRIVATEMARGINNOTE"));
    window->add_note();

    prompter.save_names.push_back(file(QStringLiteral("out.docx")));
    window->export_docx();
    const ZipReader reader = ZipReader::from_file(file(QStringLiteral("out.docx")), QStringLiteral("Word document"));
    bool body = false;
    // Every entry in the Word archive is searched: none may hold the note text or be a comments
    // part, while some entry must hold the body.
    for (const auto &entry : reader.entries()) {
        const QByteArray bytes = reader.read(entry);
        EXPECT_FALSE(bytes.contains("PRIVATEMARGINNOTE")) << entry.name;
        EXPECT_FALSE(entry.name.find("comments") != std::string::npos) << entry.name;
        body = body || bytes.contains("The manuscript body.");
    }
    EXPECT_TRUE(body);

    prompter.save_names.push_back(file(QStringLiteral("out.pdf")));
    window->export_pdf();
    const QString text = pdf_text(file(QStringLiteral("out.pdf")));
    // An empty text result is taken to mean that pdftotext is missing, so the PDF half is skipped
    // instead of failing.
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not available";
    EXPECT_TRUE(text.contains(QStringLiteral("manuscript body")));
    EXPECT_FALSE(text.contains(QStringLiteral("PRIVATEMARGINNOTE")));
}

TEST(NoteDialog, CtrlReturnAcceptsEscapeCancelsTabLeavesTheText)
{
    NoteDialog dialog(QStringLiteral("Note at cursor"), QStringLiteral("Note (never printed)"), QString());
    // The dialog opens at a fixed 480 by 280.
    EXPECT_EQ(dialog.size(), QSize(480, 280));
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // Showing is asynchronous, so the test waits until the editor has focus before typing.
    ASSERT_TRUE(wait_until([&] { return dialog.editor()->hasFocus(); }));
    QTest::keyClicks(dialog.editor(), QStringLiteral("line one"));
    // A plain Return adds a newline and leaves the dialog open.
    QTest::keyClick(dialog.editor(), Qt::Key_Return);
    QTest::keyClicks(dialog.editor(), QStringLiteral("line two"));
    EXPECT_TRUE(dialog.isVisible());
    // Tab moves focus out of the editor instead of inserting a tab, and the text is left
    // unchanged.
    QTest::keyClick(dialog.editor(), Qt::Key_Tab);
    EXPECT_FALSE(dialog.editor()->hasFocus());
    EXPECT_EQ(dialog.text(), QStringLiteral("line one\nline two"));
    dialog.editor()->setFocus();
    // Ctrl+Return accepts the dialog.
    QTest::keyClick(dialog.editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    NoteDialog cancelled(QStringLiteral("Edit note"), QStringLiteral("Note"), QStringLiteral("old"));
    cancelled.show();
    QApplication::setActiveWindow(&cancelled);
    // Escape rejects the dialog, and the text is still the starting text.
    QTest::keyClick(cancelled.editor(), Qt::Key_Escape);
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    EXPECT_EQ(cancelled.text(), QStringLiteral("old"));
}

// The colour of the card's frame a pixel inside its left edge, half way down.
QColor frame_colour(NoteCard &card)
{
    // Renders the card offscreen and samples the pixel at x = 1 halfway down, which lies on the
    // frame.
    const QImage image = card.grab().toImage();
    return image.pixelColor(1, image.height() / 2);
}

TEST(NoteCards, AReaderCardsFrameTakesItsStatusAccent)
{
    NotesPanel panel;
    panel.resize(320, 600);
    panel.show();
    // The card is placed inside the panel's own panel widget so it is drawn with the panel's
    // palette.
    auto *card = new NoteCard(panel.panel);
    card->setGeometry(6, 200, 280, 120);
    card->show();
    const Json reader_row { { "id", "c1" }, { "type", "reader_comment" }, { "status", "resolved" },
        { "reader_name", "Ann" } };
    card->update_note(reader_row, QStringLiteral("Too slow here."));

    // The unchecked frame colour, used later to check that unchecking restores it.
    const QColor resting = frame_colour(*card);
    card->setChecked(true);
    // A checked reader card takes the accent for its status, here the resolved one.
    EXPECT_EQ(frame_colour(*card), QColor(0x3b8b50));

    Json reopened = reader_row;
    reopened["status"] = "open";
    // Updating the row with a new status must repaint the frame with the open accent without
    // toggling the check.
    card->update_note(reopened, QStringLiteral("Too slow here."));
    EXPECT_EQ(frame_colour(*card), QColor(0x9b1c1c)) << "a new status repaints the frame";
    card->setChecked(false);
    EXPECT_EQ(frame_colour(*card), resting);

    // A writer's own note keeps the palette's highlight.
    card->update_note(Json { { "id", "n1" }, { "text", "Mine." } }, QStringLiteral("Mine."));
    card->setChecked(true);
    EXPECT_EQ(frame_colour(*card), panel.palette().color(QPalette::Highlight));
}

} // namespace
} // namespace ombrine::test
