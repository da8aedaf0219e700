/*
 * Drives the page editor through the EditingTest fixture, the way a user would: typing, keys, menu
 * actions, clipboard data and input-method events. Then it checks the resulting QTextDocument.
 * install loads a list of JSON blocks, place sets the caret or a selection by block and offset,
 * and block(i) reads back a block. told records the title and message of each notice the editor
 * shows. The tests cover undo grouping, paragraph and list editing, scene and page breaks,
 * formatting, clipboard round trips between editors, the context menu and input-method commits. A
 * recurring rule is that block ids stay unique, and that every block created or pasted gets a
 * fresh id.
 */
#include "editing_fixture.h"

#include "editor/clipboard.h"
#include "editor/editing_commands.h"
#include "model/lists.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextTable>

using namespace ombrine;
using namespace ombrine::test;

namespace {

// One fixed list id, so every list_item built with it starts out in the same list.
const std::string LIST = "0e5c8a2d-4b7f-4f3c-8e9a-1d2c3b4a5f60";

QStringList action_texts(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

QAction *action_named(const QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// A set collapses duplicates, so comparing its size with the block count detects reused block ids.
std::set<QString> ids_of(const QTextDocument &document)
{
    std::set<QString> ids;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        ids.insert(block_id(b));
    return ids;
}

// ---- typing and paragraphs -----------------------------------------------

TEST_F(EditingTest, APauseOrACaretMoveStartsANewUndoStep)
{
    install({ paragraph("") });
    type(QStringLiteral("first "));
    editor->end_typing_group(); // what the 1.25 s pause does
    type(QStringLiteral("second "));
    key(Qt::Key_Left);
    key(Qt::Key_Right);
    type(QStringLiteral("third"));
    editor->undo();
    EXPECT_EQ(block(0).text(), QStringLiteral("first second "));
    editor->undo();
    EXPECT_EQ(block(0).text(), QStringLiteral("first "));
}

TEST_F(EditingTest, UndoingBackToTheLoadedTextClearsModified)
{
    install({ paragraph("loaded") });
    EXPECT_FALSE(editor->document->isModified());
    place(0, 6);
    type(QStringLiteral(" more"));
    key(Qt::Key_Return);
    EXPECT_TRUE(editor->document->isModified());
    editor->undo();
    // Two undos remove the Return and then the typed " more". That returns to the loaded state, so
    // modified is cleared and only redo remains.
    editor->undo();
    EXPECT_FALSE(editor->document->isModified());
    EXPECT_FALSE(editor->can_undo());
    EXPECT_TRUE(editor->can_redo());
}

TEST_F(EditingTest, EnterAfterAHeadingStartsNormalTextWithAFreshId)
{
    install({ paragraph("Chapter", { { "paragraph", { { "style", "Heading 1" }, { "styleId", "heading1" } } } }) });
    place(0, 7);
    key(Qt::Key_Return);
    type(QStringLiteral("Body"));
    ASSERT_EQ(editor->document->blockCount(), 2);
    EXPECT_NE(block_id(block(1)), block_id(block(0)));
    EXPECT_FALSE(block_id(block(1)).isEmpty());
    // The new block takes the normal style, not the heading's style, and it has no heading level.
    EXPECT_EQ(block(1).blockFormat().property(STYLE_ID).toString(), QStringLiteral("normal"));
    EXPECT_EQ(block(0).blockFormat().property(STYLE_ID).toString(), QStringLiteral("heading1"));
    EXPECT_EQ(block(1).blockFormat().headingLevel(), 0);
}

TEST_F(EditingTest, ShiftEnterKeepsOneParagraphAndItsId)
{
    install({ paragraph("one two") });
    const QString id = block_id(block(0));
    place(0, 3);
    key(Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_EQ(editor->document->blockCount(), 1);
    // Shift+Enter inserts a line separator inside the same block, so the paragraph and its id
    // survive.
    EXPECT_EQ(block(0).text(), QStringLiteral("one\u2028 two"));
    EXPECT_EQ(block_id(block(0)), id);
}

TEST_F(EditingTest, CtrlBackspaceDeletesBackToTheWordStart)
{
    install({ paragraph("one two three") });
    place(0, 11);
    key(Qt::Key_Backspace, Qt::ControlModifier);
    // The caret sits between "thr" and "ee", so the word start is offset 8 and only "thr" is
    // deleted.
    EXPECT_EQ(block(0).text(), QStringLiteral("one two ee"));
}

TEST_F(EditingTest, ReadOnlySwallowsEditingKeysButMoves)
{
    install({ paragraph("text") });
    editor->read_only = true;
    type(QStringLiteral("xy"));
    key(Qt::Key_Return);
    key(Qt::Key_Backspace);
    editor->paste(nullptr);
    key(Qt::Key_End);
    EXPECT_EQ(texts(*editor->document), std::vector<QString> { QStringLiteral("text") });
    // Editing keys and paste change nothing, but End still moves the caret to offset 4.
    EXPECT_EQ(editor->cursor.position(), 4);
}

// ---- lists ---------------------------------------------------------------

TEST_F(EditingTest, EnterTwiceEndsAListAndBackspaceAtItsStartLeavesIt)
{
    install({ list_item("one", LIST), list_item("two", LIST) });
    place(1, 3);
    // Enter at the end of "two" adds a third, empty item to the list.
    key(Qt::Key_Return);
    ASSERT_EQ(editor->document->blockCount(), 3);
    EXPECT_TRUE(block(2).textList());
    // Enter on that empty item does not add a block. It takes the item out of the list and clears
    // both of its indents.
    key(Qt::Key_Return);
    ASSERT_EQ(editor->document->blockCount(), 3);
    EXPECT_FALSE(block(2).textList());
    EXPECT_EQ(block(2).blockFormat().indent(), 0);
    EXPECT_EQ(block(2).blockFormat().textIndent(), 0);

    place(1, 0);
    // Backspace at the start of an item takes it out of the list and keeps its text. The item
    // above stays listed.
    key(Qt::Key_Backspace);
    EXPECT_FALSE(block(1).textList());
    EXPECT_EQ(block(1).text(), QStringLiteral("two"));
    EXPECT_TRUE(block(0).textList());
}

TEST_F(EditingTest, TabAndBacktabChangeTheListLevelWithinOneToEight)
{
    install({ list_item("one", LIST), list_item("two", LIST), list_item("three", LIST) });
    place(1, 0);
    // Tab moves the item to level 2, with circle bullets and the same list id as its parent list.
    key(Qt::Key_Tab);
    ASSERT_TRUE(block(1).textList());
    EXPECT_EQ(block(1).textList()->format().indent(), 2);
    EXPECT_EQ(block(1).textList()->format().style(), QTextListFormat::ListCircle);
    EXPECT_EQ(block(1).textList()->format().property(LIST_ID).toString(), QString::fromStdString(LIST));
    // The next item indented joins the same level-2 list rather than a new one.
    place(2, 0);
    key(Qt::Key_Tab);
    EXPECT_EQ(block(2).textList(), block(1).textList());

    for (int i = 0; i < 10; ++i)
        key(Qt::Key_Tab);
    // Ten more Tabs stop at MAX_LIST_LEVEL, and ten Backtabs stop at MIN_LIST_LEVEL. At level 1
    // the item rejoins the first item's list object.
    EXPECT_EQ(block(2).textList()->format().indent(), MAX_LIST_LEVEL);
    for (int i = 0; i < 10; ++i)
        key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(block(2).textList()->format().indent(), MIN_LIST_LEVEL);
    EXPECT_EQ(block(2).textList(), block(0).textList());
}

// Regression (issue 15): an item indented under a later parent continued the
// numbering of the sub-list above instead of starting at "a.".
TEST_F(EditingTest, ChangingLevelsRestartsTheSubListsAfterEachParentItem)
{
    install({ list_item("Gather", LIST, 1, "number"), list_item("Paper", LIST, 2, "number"),
        list_item("Ink", LIST, 2, "number"), list_item("Write", LIST, 1, "number"),
        list_item("Revise", LIST, 1, "number") });
    // Builds a space-joined label string, using "-" for blocks outside any list.
    const auto labels = [&] {
        QStringList out;
        for (QTextBlock at = editor->document->begin(); at.isValid(); at = at.next())
            out << (at.textList() ? at.textList()->itemText(at) : QStringLiteral("-"));
        return out.join(' ');
    };
    ASSERT_EQ(labels(), "1. a. b. 2. 3.");
    place(4, 0);
    key(Qt::Key_Tab);
    // Revise is now indented under Write, so it starts a new sub-list at "a." and does not
    // continue as "c." after Ink.
    EXPECT_EQ(labels(), "1. a. b. 2. a.");
    place(1, 0);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    // With Paper raised to level 1 the top level counts 1, 2, 3. Ink becomes the first sub-item
    // under Paper, and Revise stays under Write.
    EXPECT_EQ(labels(), "1. 2. a. 3. a.");
    editor->document->undo();
    EXPECT_EQ(labels(), "1. a. b. 2. a.");
    editor->document->undo();
    EXPECT_EQ(labels(), "1. a. b. 2. 3.");
}

TEST_F(EditingTest, ToggleListTurnsParagraphsIntoOneListAndBack)
{
    install({ paragraph("a"), paragraph(""), paragraph("b") });
    // The selection runs from the start of block 0 to the end of block 2, so the empty middle
    // paragraph is listed too.
    place(0, 0, 2, 1);
    editor->toggle_list(QStringLiteral("number"));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(block(i).textList()) << i;
        EXPECT_EQ(block(i).textList(), block(0).textList());
    }
    EXPECT_EQ(kind(block(0).textList()->format()), QStringLiteral("number"));
    EXPECT_FALSE(block(0).textList()->format().property(LIST_ID).toString().isEmpty());
    // Toggling the same kind again over the same selection takes every block out of the list.
    editor->toggle_list(QStringLiteral("number"));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(block(i).textList()) << i;
}

// ---- scene and page breaks -------------------------------------------------

TEST_F(EditingTest, SceneBreakStaysIntactWhileTypingAndDeletesWhole)
{
    install({ paragraph("End of scene.") });
    place(0, 13);
    // A break inserted at the end of a paragraph adds the break block and a new empty paragraph
    // after it, giving three blocks with three distinct ids.
    editor->insert_break(QStringLiteral("sceneBreak"));
    ASSERT_EQ(editor->document->blockCount(), 3);
    EXPECT_EQ(kind_of(block(1)), QStringLiteral("sceneBreak"));
    EXPECT_EQ(block(1).text(), QString::fromLatin1(SCENE_BREAK_TEXT));
    EXPECT_EQ(block(1).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(ids_of(*editor->document).size(), 3u);

    place(1, 2);
    // Typing inside the break block does not change its fixed text. The typed text goes into the
    // paragraph after it.
    type(QStringLiteral("Typed"));
    EXPECT_EQ(block(1).text(), QString::fromLatin1(SCENE_BREAK_TEXT));
    EXPECT_EQ(block(2).text(), QStringLiteral("Typed"));
    EXPECT_EQ(kind_of(block(2)), QStringLiteral("paragraph"));

    place(2, 0);
    // Backspace at the start of the paragraph after the break removes the whole break block, not a
    // character of it, and the caret stays in "Typed".
    key(Qt::Key_Backspace);
    EXPECT_EQ(texts(*editor->document),
        (std::vector<QString> { QStringLiteral("End of scene."), QStringLiteral("Typed"), QString() }));
    EXPECT_EQ(editor->cursor.block().text(), QStringLiteral("Typed"));
}

TEST_F(EditingTest, PageBreakMovesTheRestIntoANewPageBlock)
{
    install({ paragraph("one two") });
    place(0, 4);
    // Offset 4 falls after "one ", so "two" moves into a new block that always begins a new page.
    editor->insert_break(QStringLiteral("pageBreak"));
    ASSERT_EQ(editor->document->blockCount(), 2);
    EXPECT_EQ(block(1).text(), QStringLiteral("two"));
    EXPECT_EQ(kind_of(block(1)), QStringLiteral("pageBreak"));
    EXPECT_EQ(block(1).blockFormat().pageBreakPolicy(), QTextFormat::PageBreak_AlwaysBefore);
    EXPECT_NE(block_id(block(1)), block_id(block(0)));
}

// ---- formatting ------------------------------------------------------------

TEST_F(EditingTest, SizeChangeKeepsEachRunsBoldAndItalic)
{
    install({ { { "id", uid() }, { "type", "paragraph" },
        { "runs",
            Json::array(
                { { { "text", "bold " }, { "bold", true } }, { { "text", "italic" }, { "italic", true } } }) } } });
    // Offsets 0 to 11 cover both runs, because "bold " and "italic" are 5 + 6 characters.
    place(0, 0, 0, 11);
    editor->change_size(4);
    QTextBlock::iterator it = block(0).begin();
    const QTextCharFormat first = it.fragment().charFormat();
    ++it;
    const QTextCharFormat second = it.fragment().charFormat();
    EXPECT_EQ(first.fontWeight(), QFont::Bold);
    EXPECT_FALSE(first.fontItalic());
    EXPECT_TRUE(second.fontItalic());
    EXPECT_NE(second.fontWeight(), QFont::Bold);
    // The expected value is 16 points turned into pixels at 96/72, about 21.33 px. Size is stored
    // as pixel size only, with no point size.
    EXPECT_DOUBLE_EQ(first.property(QTextFormat::FontPixelSize).toDouble(), 16.0 * 96 / 72);
    EXPECT_FALSE(first.hasProperty(QTextFormat::FontPointSize));

    // A huge step is clamped, so the caret reports 72 points.
    editor->change_size(100);
    EXPECT_DOUBLE_EQ(current_points(editor->cursor, editor->project.settings), 72.0);
}

TEST_F(EditingTest, BoldTogglesAgainstTheCaretFormatAndClearRestoresTheStyle)
{
    install({ paragraph("plain words") });
    place(0, 0, 0, 5);
    editor->format_text(QStringLiteral("bold"));
    EXPECT_EQ(block(0).begin().fragment().charFormat().fontWeight(), QFont::Bold);
    // The second bold reads the bold caret format and therefore turns bold off.
    editor->format_text(QStringLiteral("bold"));
    EXPECT_EQ(block(0).begin().fragment().charFormat().fontWeight(), QFont::Normal);
    editor->format_text(QStringLiteral("highlight"), QStringLiteral("#ffff00"));
    EXPECT_TRUE(block(0).begin().fragment().charFormat().hasProperty(QTextFormat::BackgroundBrush));
    // An empty colour removes the background instead of setting one.
    editor->format_text(QStringLiteral("highlight"), QString());
    EXPECT_FALSE(block(0).begin().fragment().charFormat().hasProperty(QTextFormat::BackgroundBrush));
}

TEST_F(EditingTest, IndentStepsAreHalfAnInchAndStayOnThePage)
{
    install({ paragraph("text") });
    editor->change_indent(1);
    EXPECT_DOUBLE_EQ(block(0).blockFormat().leftMargin(), INDENT_STEP_PIXELS);
    editor->change_indent(-5);
    EXPECT_DOUBLE_EQ(block(0).blockFormat().leftMargin(), 0);
    editor->change_indent(100);
    EXPECT_DOUBLE_EQ(block(0).blockFormat().leftMargin(), editor->document->pageSize().width() - 96);
}

TEST_F(EditingTest, AlignmentSkipsSceneBreaks)
{
    install(
        { paragraph("a"), { { "id", uid() }, { "type", "sceneBreak" }, { "runs", Json::array() } }, paragraph("b") });
    place(0, 0, 2, 1);
    editor->align(Qt::AlignRight);
    EXPECT_EQ(block(0).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // The scene break in the middle keeps its centred alignment even though the selection covers
    // it.
    EXPECT_EQ(block(1).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(block(2).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

TEST_F(EditingTest, OptionalHyphensAreRemovedFromTheParagraphOnly)
{
    install({ paragraph("hy\u00ADphen\u00ADated"), paragraph("keep\u00ADit") });
    place(0, 3);
    // The caret is in block 0, so only that block loses its soft hyphens.
    editor->remove_optional_hyphens();
    EXPECT_EQ(block(0).text(), QStringLiteral("hyphenated"));
    EXPECT_EQ(block(1).text(), QStringLiteral("keep\u00ADit"));
}

// ---- clipboard ---------------------------------------------------------------

TEST_F(EditingTest, BlocksPasteIntoAnotherDocumentWithFormatsStylesAndFreshIds)
{
    Json heading = paragraph("Title", { { "paragraph", { { "style", "Heading 1" }, { "styleId", "heading1" } } } });
    Json bold { { "id", uid() }, { "type", "paragraph" },
        { "runs", Json::array({ { { "text", "Strong" }, { "bold", true } }, { { "text", " and plain" } } }) } };
    install({ heading, bold, list_item("item", LIST, 2, "number") });
    place(0, 0, 2, 4);
    editor->copy();
    const std::set<QString> source_ids = ids_of(*editor->document);

    std::unique_ptr<PagedEditor> other = make_editor();
    install({ paragraph("") }, other.get());
    // Passing no data makes paste read what copy placed on the clipboard.
    ASSERT_TRUE(other->paste(nullptr));
    const QTextDocument &pasted = *other->document;
    ASSERT_GE(pasted.blockCount(), 3);
    QTextBlock b = pasted.begin();
    EXPECT_EQ(b.text(), QStringLiteral("Title"));
    EXPECT_EQ(b.blockFormat().property(STYLE_ID).toString(), QStringLiteral("heading1"));
    b = b.next();
    EXPECT_EQ(b.text(), QStringLiteral("Strong and plain"));
    EXPECT_EQ(b.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    b = b.next();
    ASSERT_TRUE(b.textList());
    EXPECT_EQ(b.textList()->format().indent(), 2);
    EXPECT_EQ(kind(b.textList()->format()), QStringLiteral("number"));
    // The pasted list gets its own list id, so it cannot merge with a list that already has the
    // source id.
    EXPECT_NE(b.textList()->format().property(LIST_ID).toString(), QString::fromStdString(LIST));

    const std::set<QString> pasted_ids = ids_of(pasted);
    EXPECT_EQ(pasted_ids.size(), size_t(pasted.blockCount()));
    for (const QString &id : pasted_ids)
        EXPECT_EQ(source_ids.count(id), 0u) << id.toStdString();
}

TEST_F(EditingTest, PastingOneListTwiceGivesTwoLists)
{
    install({ list_item("one", LIST), list_item("two", LIST), paragraph("") });
    place(0, 0, 1, 3);
    const std::unique_ptr<QMimeData> data = editor->selection_mime();
    ASSERT_TRUE(data);
    place(2, 0);
    editor->paste(data.get());
    editor->newline();
    editor->paste(data.get());
    std::set<QString> list_ids;
    for (QTextBlock b = editor->document->begin(); b.isValid(); b = b.next())
        if (b.textList())
            list_ids.insert(b.textList()->format().property(LIST_ID).toString());
    // Each paste gets its own new list id, so the source list and two pastes give three ids, not
    // one.
    EXPECT_EQ(list_ids.size(), 3u);
}

TEST_F(EditingTest, PastedRunsAreClampedAndLoseObjectReplacements)
{
    install({ paragraph("") });
    Json runs
        = Json::array({ { { "text", "Huge\xEF\xBF\xBC" }, { "size", 100 } }, { { "text", " tiny" }, { "size", 2 } } });
    QMimeData data;
    data.setData(QString::fromLatin1(BLOCKS_MIME),
        encoded(Json::array({ { { "id", uid() }, { "type", "paragraph" }, { "runs", runs } } })));
    ASSERT_TRUE(editor->paste(&data));
    EXPECT_EQ(block(0).text(), QStringLiteral("Huge tiny"));
    QTextBlock::iterator it = block(0).begin();
    EXPECT_DOUBLE_EQ(it.fragment().charFormat().property(QTextFormat::FontPixelSize).toDouble(), 96.0);
    ++it;
    EXPECT_DOUBLE_EQ(it.fragment().charFormat().property(QTextFormat::FontPixelSize).toDouble(), 8.0);
}

TEST_F(EditingTest, HtmlAndPlainTextPasteAsParagraphs)
{
    install({ paragraph("") });
    QMimeData html;
    html.setHtml(QStringLiteral("<p><b>Bold</b> start</p><p>Second</p>"));
    html.setText(QStringLiteral("ignored"));
    // HTML is preferred over the plain text also present, and bold from the HTML survives the
    // paste.
    ASSERT_TRUE(editor->paste(&html));
    EXPECT_EQ(block(0).text(), QStringLiteral("Bold start"));
    EXPECT_EQ(block(1).text(), QStringLiteral("Second"));
    EXPECT_EQ(block(0).begin().fragment().charFormat().fontWeight(), QFont::Bold);

    install({ paragraph("") });
    QMimeData plain;
    plain.setText(QStringLiteral("one\ntwo\nthree"));
    ASSERT_TRUE(editor->paste(&plain));
    EXPECT_EQ(texts(*editor->document),
        (std::vector<QString> { QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three") }));
    EXPECT_EQ(ids_of(*editor->document).size(), 3u);
    // The whole three-paragraph paste is one undo step, and undoing it leaves the single empty
    // paragraph.
    editor->undo();
    EXPECT_EQ(texts(*editor->document), std::vector<QString> { QString() });
}

TEST_F(EditingTest, ATableIsNotPastedIntoATable)
{
    install({ paragraph("before"), paragraph("after") });
    QTextCursor at(block(0));
    at.movePosition(QTextCursor::EndOfBlock);
    QTextTable *table = at.insertTable(1, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("cell"));
    editor->cursor.select(QTextCursor::Document);
    const std::unique_ptr<QMimeData> data = editor->selection_mime();
    ASSERT_TRUE(data);

    // The caret is placed in the second cell of the table, so the copied table would land inside a
    // table.
    editor->cursor.setPosition(table->cellAt(0, 1).firstCursorPosition().position());
    const auto before = snapshot(*editor->document);
    EXPECT_FALSE(editor->paste(data.get()));
    // The document is unchanged and exactly one notice titled "Paste Table" was shown.
    EXPECT_EQ(snapshot(*editor->document), before);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, QStringLiteral("Paste Table"));
    EXPECT_EQ(told[0].second, QString::fromLatin1(TABLE_IN_TABLE_PASTE));
}

// Cut then Paste of a passage holding a picture used to lose the passage: the
// blocks payload carries no picture bytes, failed validation, and paste gave up
// after the cut had already removed the text.
class PicturePassage : public EditingTest
{
protected:
    // A real 4x4 PNG, so the picture bytes stored in the project can be decoded.
    static QByteArray png()
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // The middle paragraph holds a picture between two text runs. Its bytes are stored in
    // project.extra under IMAGE_EXTRA_PREFIX plus the image id, which the blocks refer to.
    Project pictured()
    {
        Project project = new_project("book");
        const std::string image_id = uid();
        Json runs = Json::array({ { { "text", "Look " } },
            { { "image", { { "id", image_id }, { "width", 600 }, { "height", 600 } } } }, { { "text", " here." } } });
        project.blocks = { paragraph("Before."), { { "id", uid() }, { "type", "paragraph" }, { "runs", runs } },
            paragraph("After.") };
        project.extra[IMAGE_EXTRA_PREFIX + image_id] = png();
        return project;
    }
};

TEST_F(PicturePassage, CutAndPasteInTheSameManuscriptKeepsThePicture)
{
    install_project(pictured());
    // Offsets 0 to 12 cover the whole middle paragraph: "Look " is 5 characters, the picture 1 and
    // " here." 6.
    place(1, 0, 1, 12);
    key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(block(1).text(), QString());
    key(Qt::Key_V, Qt::ControlModifier);
    // The picture comes back as one object replacement character carrying an image format, and no
    // notice is shown.
    EXPECT_EQ(block(1).text(), QStringLiteral("Look \uFFFC here."));
    EXPECT_TRUE(block(1).begin().fragment().isValid());
    bool has_picture = false;
    for (auto it = block(1).begin(); !it.atEnd(); ++it)
        has_picture = has_picture || it.fragment().charFormat().isImageFormat();
    EXPECT_TRUE(has_picture);
    EXPECT_TRUE(told.empty());
}

TEST_F(PicturePassage, FormattingAcrossAPictureKeepsThePicture)
{
    install_project(pictured());
    place(1, 0, 1, 12);
    editor->format_text(QStringLiteral("clear"));
    editor->change_size(3);
    editor->format_text(QStringLiteral("bold"));
    int pictures = 0;
    for (auto it = block(1).begin(); !it.atEnd(); ++it)
        pictures += it.fragment().charFormat().isImageFormat() ? 1 : 0;
    // Clearing formats, resizing and bolding across the picture must keep exactly one image
    // fragment.
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(block(1).begin().fragment().charFormat().fontWeight(), QFont::Bold);
}

TEST_F(PicturePassage, PastingElsewhereFallsBackToTextAndSaysSo)
{
    install_project(pictured());
    place(1, 0, 1, 12);
    editor->cut();

    std::unique_ptr<PagedEditor> other = make_editor();
    install({ paragraph("") }, other.get());
    ASSERT_TRUE(other->paste(nullptr));
    // The other editor has no picture bytes, so the picture is dropped, leaving two spaces, and
    // one notice titled "Paste" reports this.
    EXPECT_EQ(other->document->begin().text(), QStringLiteral("Look  here."));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, QStringLiteral("Paste"));
}

TEST_F(EditingTest, UnusableClipboardIsRefusedAndChangesNothing)
{
    install({ paragraph("keep") });
    place(0, 0, 0, 4);
    QMimeData data;
    // "chapter" is not a block type paste accepts, so the whole payload is refused.
    data.setData(
        QString::fromLatin1(BLOCKS_MIME), encoded(Json::array({ { { "id", uid() }, { "type", "chapter" } } })));
    const auto before = snapshot(*editor->document);
    EXPECT_FALSE(editor->paste(&data));
    EXPECT_EQ(snapshot(*editor->document), before);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].second, QString::fromLatin1(UNSUPPORTED_PASTE));
}

// ---- context menu ------------------------------------------------------------

TEST_F(EditingTest, ContextMenuOffersTheTextCommandsInOrder)
{
    install({ paragraph("some text") });
    place(0, 0, 0, 4);
    std::unique_ptr<QMenu> menu = editor->context_menu();
    EXPECT_EQ(action_texts(*menu),
        (QStringList { "Undo", "Redo", "Cut", "Copy", "Paste", "Move Selection", "Apply Style", "Format", "Paragraph",
            "Select all" }));
    EXPECT_TRUE(action_named(*menu, "Cut")->isEnabled());
    // Nothing has been edited yet, so Undo is disabled while Cut is enabled for the selection.
    EXPECT_FALSE(action_named(*menu, "Undo")->isEnabled());

    QMenu *format = action_named(*menu, "Format")->menu();
    ASSERT_TRUE(format);
    QMenu *sizes = action_named(*format, "Font Size")->menu();
    ASSERT_TRUE(sizes);
    // The size submenu checks the caret's current size, 12 pt for the loaded paragraph.
    EXPECT_TRUE(action_named(*sizes, "12 pt")->isChecked());
    action_named(*format, "Bold")->trigger();
    EXPECT_EQ(block(0).begin().fragment().charFormat().fontWeight(), QFont::Bold);

    editor->read_only = true;
    menu = editor->context_menu();
    EXPECT_FALSE(action_named(*menu, "Cut")->isEnabled());
    EXPECT_TRUE(action_named(*menu, "Copy")->isEnabled());
    // Read-only disables Cut and paragraph commands such as Center but keeps Copy.
    EXPECT_FALSE(action_named(*action_named(*menu, "Paragraph")->menu(), "Center")->isEnabled());
}

TEST_F(EditingTest, ContextMenuPlacesOtherPartsEntriesWhereTheyBelong)
{
    install({ paragraph("some text") });
    place(0, 0, 0, 4);
    // Entries added by the spelling hook go first. The add_note hook adds "Add Note to Selection"
    // just before "Select all".
    editor->menu_hooks.spelling = [](QMenu &menu, const QTextCursor &) { menu.addAction(QStringLiteral("sum")); };
    editor->menu_hooks.move_selection = [](QPoint) {};
    editor->menu_hooks.add_note = [] {};
    editor->menu_hooks.personal_styles = [] {
        return std::optional<std::vector<Json>>(std::vector<Json> { { { "id", "custom-b" }, { "displayName", "beta" } },
            { { "id", "custom-a" }, { "displayName", "Alpha" } } });
    };
    std::unique_ptr<QMenu> menu = editor->context_menu();
    EXPECT_EQ(action_texts(*menu),
        (QStringList { "sum", "Undo", "Redo", "Cut", "Copy", "Paste", "Move Selection", "Apply Style", "Format",
            "Paragraph", "Add Note to Selection", "Select all" }));
    QMenu *styles = action_named(*menu, "Apply Style")->menu();
    QMenu *personal = action_named(*styles, "My Ombrine Styles")->menu();
    // Personal styles are listed by display name, not in the order the hook returned them.
    EXPECT_EQ(action_texts(*personal), (QStringList { "Alpha", "beta" }));
    EXPECT_TRUE(action_named(*styles, "Heading 1"));

    // An empty optional means the styles could not be loaded, and the submenu shows a single
    // disabled-looking placeholder text.
    editor->menu_hooks.personal_styles = [] { return std::optional<std::vector<Json>>(); };
    menu = editor->context_menu();
    personal = action_named(*action_named(*menu, "Apply Style")->menu(), "My Ombrine Styles")->menu();
    EXPECT_EQ(action_texts(*personal), QStringList { "Styles unavailable" });
}

TEST_F(EditingTest, ApplyingAStyleFromTheMenuIsOneUndoStep)
{
    install({ paragraph("a title"), paragraph("body") });
    place(0, 0, 0, 3);
    const auto before = snapshot(*editor->document);
    std::unique_ptr<QMenu> menu = editor->context_menu();
    action_named(*action_named(*menu, "Apply Style")->menu(), "Heading 2")->trigger();
    EXPECT_EQ(block(0).blockFormat().property(STYLE_ID).toString(), QStringLiteral("heading2"));
    // Applying the style must leave layout enabled afterwards, and a single undo restores the
    // earlier snapshot.
    EXPECT_TRUE(editor->document->isLayoutEnabled());
    editor->undo();
    EXPECT_EQ(snapshot(*editor->document), before);
}

// ---- input method and words ------------------------------------------------

TEST_F(EditingTest, InputMethodCommitLeavesASceneBreakAndReplacesItsRange)
{
    install({ paragraph("Before."), { { "id", uid() }, { "type", "sceneBreak" }, { "runs", Json::array() } } });
    place(1, 3);
    QInputMethodEvent composing(QStringLiteral("ka"), {});
    QCoreApplication::sendEvent(editor.get(), &composing);
    // Composing text is held in preedit and not inserted into the document.
    EXPECT_EQ(editor->preedit, QStringLiteral("ka"));
    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(QStringLiteral("か"));
    // The commit lands in a new paragraph after the scene break, since the break's text cannot be
    // changed.
    QCoreApplication::sendEvent(editor.get(), &commit);
    EXPECT_EQ(texts(*editor->document),
        (std::vector<QString> {
            QStringLiteral("Before."), QString::fromLatin1(SCENE_BREAK_TEXT), QStringLiteral("か") }));
    EXPECT_TRUE(editor->preedit.isEmpty());
    EXPECT_EQ(
        static_cast<QWidget *>(editor.get())->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("か"));
    // The input method sees only the new paragraph as surrounding text, with the caret after its
    // one character.
    EXPECT_EQ(static_cast<QWidget *>(editor.get())->inputMethodQuery(Qt::ImCursorPosition).toInt(), 1);

    QInputMethodEvent replace(QString(), {});
    // A replacement start of -1 and length 1 replace the character before the caret.
    replace.setCommitString(QStringLiteral("カ"), -1, 1);
    QCoreApplication::sendEvent(editor.get(), &replace);
    EXPECT_EQ(block(2).text(), QStringLiteral("カ"));
}

TEST_F(EditingTest, ReplaceWordPutsTheCaretAfterTheReplacement)
{
    install({ paragraph("a speling error") });
    QTextCursor word(editor->document);
    word.setPosition(2);
    word.setPosition(9, QTextCursor::KeepAnchor);
    editor->replace_word(word, QStringLiteral("spelling"));
    EXPECT_EQ(block(0).text(), QStringLiteral("a spelling error"));
    // The replaced range starts at 2 and "spelling" has 8 characters, so the caret ends at 10.
    EXPECT_EQ(editor->cursor.position(), 10);
    editor->undo();
    EXPECT_EQ(block(0).text(), QStringLiteral("a speling error"));
}

} // namespace
