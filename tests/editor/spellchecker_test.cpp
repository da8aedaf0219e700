/*
 * Tests a Spellchecker attached to a PagedEditor. After a pause it scans, places its marks in the
 * editor's spelling selections rather than in the document, and adds entries to the editor's
 * context menu. Each test installs a project, attaches a checker built with QUICK options and a
 * temporary data directory, and then calls settle until the checker is idle before reading the
 * marks. The cases cover ignoring one or all occurrences, dictionary additions shared between
 * editors, switching checking off, checking only visible pages, and an addition that cannot be
 * written.
 */
#include "editing_fixture.h"

#include "editor/spellchecker.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>

using namespace ombrine;
using namespace ombrine::test;
using namespace Qt::StringLiterals;

namespace {

// Every checker in this file is built with these options.
const SpellcheckOptions QUICK { 20, 1 };

class SpellcheckerTest : public EditingTest
{
protected:
    // A new fixture, and so a new empty directory, is made for each test, so dictionary additions
    // never carry from one test to the next.
    QTemporaryDir dir;

    std::unique_ptr<Spellchecker> attach(PagedEditor &target)
    {
        return std::make_unique<Spellchecker>(target, dir.path(), QUICK);
    }

    // Waits in 5 ms steps that let queued events and timers run, until the checker is idle or 5 s
    // pass. The do loop always waits at least once. Returns whether the checker ended idle.
    static bool settle(Spellchecker &checker)
    {
        QDeadlineTimer deadline(5000);
        do {
            QTest::qWait(5);
        } while (checker.busy() && !deadline.hasExpired());
        return !checker.busy();
    }

    // Texts of the marked ranges, in the order the editor holds them.
    static QStringList marked(const PagedEditor &target)
    {
        QStringList words;
        for (const auto &selection : target.spelling)
            words << selection.cursor.selectedText();
        return words;
    }

    static QAction *find(QMenu &menu, const QString &text)
    {
        for (QAction *action : menu.actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    // The suggestion entries: what comes before the first separator.
    static QStringList offered(QMenu &menu)
    {
        QStringList texts;
        for (QAction *action : menu.actions()) {
            if (action->isSeparator())
                break;
            texts << action->text();
        }
        return texts;
    }

    // Index in the plain text, which matches document positions within the first paragraph.
    int position_of(const QString &needle, int from = 0) const
    {
        return int(editor->document->toPlainText().indexOf(needle, from));
    }
};

} // namespace

TEST_F(SpellcheckerTest, AMisspeltWordIsUnderlinedAfterThePauseAndNotAfterItsCorrection)
{
    install({ paragraph("") });
    auto checker = attach(*editor);
    ASSERT_TRUE(settle(*checker));
    // Undo count before typing; afterwards it must have grown through the keystrokes alone.
    const int undo_steps = editor->document->availableUndoSteps();
    type(u"The hosue is red"_s);
    EXPECT_TRUE(editor->spelling.isEmpty()) << "marked before the pause";
    ASSERT_TRUE(settle(*checker));
    ASSERT_EQ(marked(*editor), QStringList { u"hosue"_s });
    const QTextCharFormat format = editor->spelling.front().format;
    EXPECT_EQ(format.underlineStyle(), QTextCharFormat::SpellCheckUnderline);
    EXPECT_EQ(format.underlineColor(), QColor("#cf4242"));
    // Marks are decorations: the document and its history hold only the typing.
    const int typed_steps = editor->document->availableUndoSteps();
    EXPECT_GT(typed_steps, undo_steps);
    // Walks every fragment of the paragraph: none may carry the spell-check underline, so the mark
    // exists only in the editor's spelling list.
    for (const QTextBlock &each : { block(0) })
        for (auto it = each.begin(); !it.atEnd(); ++it)
            EXPECT_NE(it.fragment().charFormat().underlineStyle(), QTextCharFormat::SpellCheckUnderline);

    // Offset 9 is right after "hosue" in "The hosue is red". Three backspaces leave "ho", and
    // typing "use" gives "house".
    place(0, 9); // after "hosue"
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Backspace);
    type(u"use"_s);
    ASSERT_EQ(block(0).text(), u"The house is red"_s);
    ASSERT_TRUE(settle(*checker));
    EXPECT_TRUE(marked(*editor).isEmpty());
}

TEST_F(SpellcheckerTest, CodesAndContractionsAreNeverMarked)
{
    // Among a mixed-case code with digits, an underscore name, A4, curly-apostrophe contractions
    // and a word split by soft hyphens, only "hosue" is expected to be marked.
    install({ paragraph("Serial KX9T-Qzv42b, file_name and A4: it’s, don’t, won\u00adder\u00adful, hosue") });
    auto checker = attach(*editor);
    ASSERT_TRUE(settle(*checker));
    EXPECT_EQ(marked(*editor), QStringList { u"hosue"_s });
}

TEST_F(SpellcheckerTest, IgnoringOneOccurrenceKeepsTheOthersAndAnEditBringsItBack)
{
    install({ paragraph("qzvx one qzvx two") });
    auto checker = attach(*editor);
    ASSERT_TRUE(settle(*checker));
    ASSERT_EQ(marked(*editor).size(), 2);
    // word_at(0) names the first "qzvx", so only that occurrence is ignored. The second, found by
    // searching from index 1, stays marked.
    checker->ignore_once(checker->word_at(0));
    ASSERT_TRUE(settle(*checker));
    ASSERT_EQ(editor->spelling.size(), 1);
    EXPECT_EQ(editor->spelling.front().cursor.selectionStart(), position_of(u"qzvx"_s, 1));
    // The menu has nothing to offer on the ignored occurrence.
    place(0, 2);
    EXPECT_EQ(find(*editor->context_menu(), u"Add to dictionary"_s), nullptr);

    // Typing "r" at offset 4 turns the ignored word into "qzvxr", a new word that gets its own
    // mark and is listed first.
    place(0, 4);
    type(u"r"_s); // "qzvxr": another word now, still misspelled
    ASSERT_TRUE(settle(*checker));
    EXPECT_EQ(marked(*editor), (QStringList { u"qzvxr"_s, u"qzvx"_s }));
}

TEST_F(SpellcheckerTest, ASuggestionReplacesTheCheckedWordUnderTheClickInOneUndoStep)
{
    // Qt's own word selection stops at the curly apostrophe; the checked word
    // does not, and the whole of it is what gets replaced.
    install({ paragraph("the hosue’s door stays KX9T") });
    auto checker = attach(*editor);
    ASSERT_TRUE(settle(*checker));
    // The mark covers the whole word, the curly apostrophe and the s included.
    ASSERT_EQ(marked(*editor), QStringList { u"hosue’s"_s });
    const QString before = block(0).text();
    // Offset 6 lies inside "hosue’s", and the menu is built for the word at the caret.
    place(0, 6);
    std::unique_ptr<QMenu> menu = editor->context_menu();
    const QStringList suggestions = offered(*menu);
    // At most MAX_SUGGESTIONS entries come before the first separator.
    EXPECT_LE(suggestions.size(), SpellingDictionary::MAX_SUGGESTIONS);
    ASSERT_TRUE(suggestions.contains(u"house’s"_s)) << suggestions.join(u", "_s).toStdString();
    for (const char *entry : { "Ignore this occurrence", "Ignore all occurrences", "Add to dictionary", "Undo" })
        EXPECT_NE(find(*menu, QString::fromUtf8(entry)), nullptr) << entry;
    // Triggering the suggestion replaces the whole checked word. One undo restores the old text,
    // and one redo applies the suggestion again.
    find(*menu, u"house’s"_s)->trigger();
    EXPECT_EQ(block(0).text(), u"the house’s door stays KX9T"_s);
    editor->undo();
    EXPECT_EQ(block(0).text(), before);
    editor->redo();
    EXPECT_EQ(block(0).text(), u"the house’s door stays KX9T"_s);
    ASSERT_TRUE(settle(*checker));
    EXPECT_TRUE(marked(*editor).isEmpty());

    // A correctly spelt word or a code offers no spelling entries.
    place(0, 25);
    // Offset 25 lies in the code "KX9T", so the menu has no spelling entries.
    EXPECT_EQ(find(*editor->context_menu(), u"Ignore all occurrences"_s), nullptr);
}

TEST_F(SpellcheckerTest, MenuEntriesIgnoreAllAndAddToTheDictionary)
{
    install({ paragraph("Zorblat met qzvx and zorblat and qzvx") });
    auto checker = attach(*editor);
    ASSERT_TRUE(settle(*checker));
    // Four marks: both spellings of Zorblat and both occurrences of qzvx.
    ASSERT_EQ(marked(*editor).size(), 4);
    place(0, 2);
    // Offset 2 is in "Zorblat". Ignoring all occurrences also unmarks the lower-case "zorblat".
    find(*editor->context_menu(), u"Ignore all occurrences"_s)->trigger();
    ASSERT_TRUE(settle(*checker));
    EXPECT_EQ(marked(*editor), (QStringList { u"qzvx"_s, u"qzvx"_s }));
    // Offset 13 is in the first "qzvx". Adding it unmarks both occurrences and tells nothing.
    place(0, 13);
    find(*editor->context_menu(), u"Add to dictionary"_s)->trigger();
    ASSERT_TRUE(settle(*checker));
    EXPECT_TRUE(marked(*editor).isEmpty());
    EXPECT_TRUE(told.empty());
    // A new project forgets what was ignored, not what was added.
    checker->clear_ignored();
    ASSERT_TRUE(settle(*checker));
    // Only the ignored Zorblat spellings come back, while the added qzvx stays unmarked.
    EXPECT_EQ(marked(*editor), (QStringList { u"Zorblat"_s, u"zorblat"_s }));
}

TEST_F(SpellcheckerTest, AWordAddedInOneDocumentIsUnmarkedInTheOtherAfterItsNextScan)
{
    install({ paragraph("Brindlewick came") });
    // A second editor whose checker uses the same data directory, dir.
    auto other = make_editor();
    install({ paragraph("and Brindlewick left") }, other.get());
    auto first = attach(*editor);
    auto second = attach(*other);
    ASSERT_TRUE(settle(*first) && settle(*second));
    ASSERT_EQ(marked(*other), QStringList { u"Brindlewick"_s });
    place(0, 3);
    find(*editor->context_menu(), u"Add to dictionary"_s)->trigger();
    ASSERT_TRUE(settle(*first));
    EXPECT_TRUE(marked(*editor).isEmpty());
    EXPECT_EQ(marked(*other), QStringList { u"Brindlewick"_s }); // until it looks again
    // A new scan lets the second checker see the addition.
    second->schedule();
    ASSERT_TRUE(settle(*second));
    EXPECT_TRUE(marked(*other).isEmpty());
}

TEST_F(SpellcheckerTest, SwitchingOffClearsEveryMarkAndOnBringsThemBack)
{
    install({ paragraph("qzvx hosue") });
    auto checker = attach(*editor);
    ASSERT_TRUE(settle(*checker));
    ASSERT_EQ(marked(*editor).size(), 2);
    // Switching off empties the marks at once, without waiting for a scan.
    checker->set_enabled(false);
    EXPECT_TRUE(editor->spelling.isEmpty());
    place(0, 10);
    // With checking off, newly typed text stays unmarked and the menu offers no dictionary entry.
    type(u" tetx"_s);
    ASSERT_TRUE(settle(*checker));
    EXPECT_TRUE(editor->spelling.isEmpty());
    place(0, 2);
    EXPECT_EQ(find(*editor->context_menu(), u"Add to dictionary"_s), nullptr);
    checker->set_enabled(true);
    ASSERT_TRUE(settle(*checker));
    // Switching back on rescans and marks all three words, the newly typed "tetx" included.
    EXPECT_EQ(marked(*editor).size(), 3);
}

TEST_F(SpellcheckerTest, OnlyTheVisiblePagesAreChecked)
{
    std::vector<Json> blocks;
    blocks.push_back(paragraph("qzvx opens"));
    // 120 long, correctly spelt paragraphs push the last paragraph onto a page far from the first.
    for (int i = 0; i < 120; ++i)
        blocks.push_back(paragraph("A plain and proper sentence of ordinary words fills the page line after line."));
    blocks.push_back(paragraph("hosue closes"));
    install(blocks);
    auto checker = attach(*editor);
    ASSERT_TRUE(settle(*checker));
    // Only the first page is visible, so "hosue" on the last page stays unmarked.
    EXPECT_EQ(marked(*editor), QStringList { u"qzvx"_s });
    // After scrolling to the end, the first page's mark drops away and the last page's word is
    // marked.
    editor->verticalScrollBar()->setValue(editor->verticalScrollBar()->maximum());
    ASSERT_TRUE(settle(*checker));
    EXPECT_EQ(marked(*editor), QStringList { u"hosue"_s });
}

TEST_F(SpellcheckerTest, AnAdditionThatCannotBeWrittenIsToldAndTheMarkStays)
{
    // The data location is a file: no dictionary can be written there.
    QFile blocker(dir.filePath(u"blocked"_s));
    // Creates an empty file at that path, so the checker's data location is a file and not a
    // directory.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    install({ paragraph("Zorblat came") });
    // Built on the stack, with the file as its data location instead of dir.
    Spellchecker checker(*editor, blocker.fileName(), QUICK);
    ASSERT_TRUE(settle(checker));
    place(0, 2);
    find(*editor->context_menu(), u"Add to dictionary"_s)->trigger();
    // The failed write is told once, and the message names the word.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told.front().second.contains(u"Zorblat"_s)) << told.front().second.toStdString();
    ASSERT_TRUE(settle(checker));
    // The mark stays after the failed addition.
    EXPECT_EQ(marked(*editor), QStringList{ u"Zorblat"_s });
}
