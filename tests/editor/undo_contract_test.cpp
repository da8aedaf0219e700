/*
 * Runs each editing action of CASES on one sample document and checks the undo contract. The
 * action must change the document, and every block must keep a non-empty id of its own. One undo
 * must restore the snapshot taken just before the action, and redo must restore the one taken just
 * after. Each case gives a selection as start and end block and offset, plus an action built from
 * key presses, a command call or a custom event. An earlier "!" insertion sits in the history to
 * catch an undo that goes too far.
 */
#include "editing_fixture.h"

#include <QInputMethodEvent>
#include <QMimeData>
#include <QSet>

#include <functional>

using namespace ombrine;
using namespace ombrine::test;

namespace {

// All three list items are given this same list id.
const std::string LIST = "5b0b3f5e-7c51-4c3e-9d36-3f1b2c0e7a11";

// Blocks by index: 0 heading, 1 three runs with different formats, 2 plain, 3 to 5 list items with
// 5 empty, 6 with soft hyphens, 7 scene break, 8 the paragraph after the break.
std::vector<Json> sample_blocks()
{
    Json heading
        = paragraph("Chapter One", { { "paragraph", { { "style", "Heading 1" }, { "styleId", "heading1" } } } });
    Json mixed { { "id", uid() }, { "type", "paragraph" },
        { "runs",
            Json::array({ { { "text", "Alpha " }, { "bold", true } }, { { "text", "beta " }, { "italic", true } },
                { { "text", "gamma." } } }) } };
    return { heading, mixed, paragraph("Delta epsilon."), list_item("Item one", LIST), list_item("Item two", LIST),
        list_item("", LIST), paragraph("Zeta\u00ADeta sta\u00ADtion."),
        { { "id", uid() }, { "type", "sceneBreak" }, { "runs", Json::array() } }, paragraph("After the break.") };
}

// One test parameter: a name used for the instantiated test, a selection from (block, offset) to
// (to_block, to_offset), and the action run on the editor.
struct Case
{
    const char *name;
    int block, offset, to_block, to_offset;
    std::function<void(EditingTest &, PagedEditor &)> act;
};

using Keys = std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>;

std::function<void(EditingTest &, PagedEditor &)> keys(Keys sequence)
{
    // The sequence is captured by value, so the returned function outlives the argument.
    return [sequence](EditingTest &, PagedEditor &editor) {
        for (const auto &[key, modifiers] : sequence)
            QTest::keyClick(&editor, key, modifiers);
    };
}

// Adapts an editor-only call to the case signature, leaving the fixture argument unused.
std::function<void(EditingTest &, PagedEditor &)> command(std::function<void(PagedEditor &)> run)
{
    return [run](EditingTest &, PagedEditor &editor) { run(editor); };
}

class UndoContract : public EditingTest, public ::testing::WithParamInterface<Case>
{
};

TEST_P(UndoContract, OneActionIsOneStepAndUndoRedoRestoreEverything)
{
    install(sample_blocks());
    // An earlier step that an over-eager undo would also take back.
    place(8, 16);
    // Offset 16 is the end of "After the break.", so the "!" follows the full stop.
    editor->insert_special_character(QStringLiteral("!"));
    const Case &c = GetParam();
    place(c.block, c.offset, c.to_block, c.to_offset);
    const auto before = snapshot(*editor->document);

    c.act(*this, *editor);
    // The typing group is ended before the snapshot and the undo, so a typing case is measured as
    // a closed step.
    editor->end_typing_group();
    const auto after = snapshot(*editor->document);
    ASSERT_NE(after, before) << "the command changed nothing";
    QSet<QString> ids;
    for (QTextBlock b = editor->document->begin(); b.isValid(); b = b.next()) {
        EXPECT_FALSE(block_id(b).isEmpty()) << b.blockNumber();
        ids.insert(block_id(b));
    }
    // A set as large as the block count means no id repeats.
    EXPECT_EQ(ids.size(), editor->document->blockCount()) << "every paragraph keeps an id of its own";

    // Undo must stop at the action's start, leaving the earlier "!" in place.
    editor->undo();
    EXPECT_EQ(snapshot(*editor->document), before);
    editor->redo();
    EXPECT_EQ(snapshot(*editor->document), after);
}

const Case CASES[] = {
    { "TypingBurst", 2, 5, -1, 0,
        [](EditingTest &, PagedEditor &editor) { QTest::keyClicks(&editor, QStringLiteral("one two three")); } },
    { "EnterMidParagraph", 2, 5, -1, 0, keys({ { Qt::Key_Return, Qt::NoModifier } }) },
    { "EnterAfterHeading", 0, 11, -1, 0, keys({ { Qt::Key_Return, Qt::NoModifier } }) },
    { "EnterOverSelection", 1, 2, 2, 3, keys({ { Qt::Key_Return, Qt::NoModifier } }) },
    { "EnterOnEmptyListItem", 5, 0, -1, 0, keys({ { Qt::Key_Return, Qt::NoModifier } }) },
    { "EnterInSceneBreak", 7, 2, -1, 0, keys({ { Qt::Key_Return, Qt::NoModifier } }) },
    { "ShiftEnter", 2, 5, -1, 0, keys({ { Qt::Key_Return, Qt::ShiftModifier } }) },
    { "BackspaceAtListStart", 4, 0, -1, 0, keys({ { Qt::Key_Backspace, Qt::NoModifier } }) },
    { "BackspaceAfterSceneBreak", 8, 0, -1, 0, keys({ { Qt::Key_Backspace, Qt::NoModifier } }) },
    { "CtrlBackspace", 2, 13, -1, 0, keys({ { Qt::Key_Backspace, Qt::ControlModifier } }) },
    { "DeleteSelectionAcrossParagraphs", 1, 3, 3, 2, keys({ { Qt::Key_Delete, Qt::NoModifier } }) },
    { "TypingInSceneBreak", 7, 5, -1, 0,
        [](EditingTest &, PagedEditor &editor) { QTest::keyClicks(&editor, QStringLiteral("New scene")); } },
    { "PageBreak", 2, 6, -1, 0, command([](PagedEditor &e) { e.insert_break(QStringLiteral("pageBreak")); }) },
    { "SceneBreak", 2, 6, -1, 0, command([](PagedEditor &e) { e.insert_break(QStringLiteral("sceneBreak")); }) },
    { "BulletsOnSelection", 1, 0, 2, 3, command([](PagedEditor &e) { e.toggle_list(QStringLiteral("bullet")); }) },
    { "BulletsOff", 3, 0, 4, 2, command([](PagedEditor &e) { e.toggle_list(QStringLiteral("bullet")); }) },
    { "NumberingOverBullets", 3, 0, 4, 2, command([](PagedEditor &e) { e.toggle_list(QStringLiteral("number")); }) },
    { "TabIndentsListItem", 4, 0, -1, 0, keys({ { Qt::Key_Tab, Qt::NoModifier } }) },
    { "TabInsertsTab", 2, 0, -1, 0, keys({ { Qt::Key_Tab, Qt::NoModifier } }) },
    { "Bold", 2, 0, 2, 5, command([](PagedEditor &e) { e.format_text(QStringLiteral("bold")); }) },
    { "Italic", 1, 0, 1, 10, command([](PagedEditor &e) { e.format_text(QStringLiteral("italic")); }) },
    { "Superscript", 2, 0, 2, 5, command([](PagedEditor &e) { e.format_text(QStringLiteral("superscript")); }) },
    { "Color", 2, 0, 2, 5,
        command([](PagedEditor &e) { e.format_text(QStringLiteral("color"), QStringLiteral("#aa0000")); }) },
    { "Font", 1, 0, 2, 5,
        command([](PagedEditor &e) { e.format_text(QStringLiteral("font"), QStringLiteral("Lora")); }) },
    { "SizeOverMixedRuns", 1, 0, 1, 17, command([](PagedEditor &e) { e.format_text(QStringLiteral("size"), 18); }) },
    { "ClearFormatting", 1, 0, 1, 17, command([](PagedEditor &e) { e.format_text(QStringLiteral("clear")); }) },
    { "LargerText", 2, 0, 2, 14, command([](PagedEditor &e) { e.change_size(2); }) },
    { "IndentParagraphs", 1, 0, 2, 3, command([](PagedEditor &e) { e.change_indent(1); }) },
    { "IndentInsideList", 3, 2, -1, 0, command([](PagedEditor &e) { e.change_indent(2); }) },
    { "Center", 1, 0, 8, 3, command([](PagedEditor &e) { e.align(Qt::AlignHCenter); }) },
    { "Cut", 1, 2, 3, 4, command([](PagedEditor &e) { e.cut(); }) },
    { "RemoveOptionalHyphens", 6, 1, -1, 0, command([](PagedEditor &e) { e.remove_optional_hyphens(); }) },
    { "OptionalHyphen", 2, 3, -1, 0, command([](PagedEditor &e) { e.insert_optional_hyphen(); }) },
    { "SpecialCharacter", 7, 1, -1, 0,
        command([](PagedEditor &e) { e.insert_special_character(QStringLiteral("\u2014")); }) },
    { "InputMethodCommitReplacing", 2, 5, -1, 0,
        [](EditingTest &, PagedEditor &editor) {
            // Commits "DELTA" in place of the 5 characters before the caret. At offset 5 in "Delta
            // epsilon." those are "Delta".
            QInputMethodEvent event(QString(), {});
            event.setCommitString(QStringLiteral("DELTA"), -5, 5);
            QCoreApplication::sendEvent(&editor, &event);
        } },
    { "PasteBlocks", 2, 5, -1, 0, command([](PagedEditor &e) {
         // Builds mime data from a selection running from block 0 to four characters into block 4,
         // swaps the caret back, and pastes at offset 5 in block 2.
         QTextCursor source = e.cursor;
         source.setPosition(e.document->findBlockByNumber(0).position());
         source.setPosition(e.document->findBlockByNumber(4).position() + 4, QTextCursor::KeepAnchor);
         std::swap(source, e.cursor);
         const std::unique_ptr<QMimeData> data = e.selection_mime();
         std::swap(source, e.cursor);
         e.paste(data.get());
     }) },
};

// Names each test after its case, for example
// Commands/UndoContract.OneActionIsOneStepAndUndoRedoRestoreEverything/TypingBurst.
INSTANTIATE_TEST_SUITE_P(Commands, UndoContract, ::testing::ValuesIn(CASES),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
