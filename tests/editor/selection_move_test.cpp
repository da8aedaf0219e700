/*
 * Tests moving a selection with the pointer. start_move_selection enters a move mode, and pointer
 * moves then set a target. A click or Enter drops the text there, while Escape or a context menu
 * request cancels. The fixture wires the move's hooks to its own note cursor map and refresh
 * counter, so tests can check that a note over moved text follows it. The tests also check that
 * the move is one undo step, that the cursor shapes change, that a table is refused inside a
 * table, and that the view scrolls near the viewport bottom.
 */
#include "editing_fixture.h"
#include "table_blocks.h"

#include "editor/clipboard.h"
#include "editor/selection_move.h"
#include "model/tables.h"

#include <QContextMenuEvent>
#include <QScrollBar>
#include <QTextTable>

namespace ombrine::test {
namespace {

class SelectionMoveTest : public EditingTest
{
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        // The move reads note cursors from the fixture's map and reports each refresh through the
        // counter below, so both can be checked after a drop.
        editor->selection_move().hooks.note_cursors = [this] { return &notes; };
        editor->selection_move().hooks.refresh_notes = [this] { ++refreshed; };
    }

    // Viewport point at the centre of the caret rectangle for a document position, used as the
    // pointer target.
    QPoint at(int position) const
    {
        QTextCursor cursor(editor->document);
        cursor.setPosition(position);
        return editor->screen_rect(cursor).center().toPoint();
    }
    // Position just before the block's separator. For "Next para." at position 16 this is 16 + 11
    // - 1 = 26, right after the full stop.
    int end_of(int index) const { return block(index).position() + block(index).length() - 1; }

    // Follows the pointer to `position` and clicks there.
    void drop_at(int position)
    {
        // The move comes before the click so the target is updated before the drop.
        QTest::mouseMove(editor->viewport(), at(position));
        QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, at(position));
    }

    NoteCursors notes;
    int refreshed = 0;
};

TEST_F(SelectionMoveTest, ASentenceMovesToTheNextParagraphAndOneUndoPutsItBack)
{
    install({ paragraph("One two. Three."), paragraph("Next para.") });
    const std::vector<std::string> before = snapshot(*editor->document);
    const QString first_id = block_id(block(0)), second_id = block_id(block(1));
    QTextCursor note(editor->document);
    // The note spans positions 4 to 7, "two" inside the moved sentence, so after the drop it must
    // still select "two" at its new place.
    note.setPosition(4);
    note.setPosition(7, QTextCursor::KeepAnchor);
    notes["note"] = note;
    // Selects "One two. ", the nine characters from offset 0.
    place(0, 0, 0, 9);
    ASSERT_TRUE(editor->start_move_selection(QPointF(at(2))));
    EXPECT_EQ(editor->viewport()->cursor().shape(), Qt::SizeAllCursor);

    // Dropping after "Next para." appends the sentence there, and both blocks keep their original
    // ids.
    drop_at(end_of(1));
    EXPECT_FALSE(editor->selection_move().active());
    EXPECT_EQ(texts(*editor->document), (std::vector<QString> { "Three.", "Next para.One two. " }));
    EXPECT_EQ(editor->cursor.selectedText(), QStringLiteral("One two. "));
    EXPECT_EQ(notes["note"].selectedText(), QStringLiteral("two"));
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(block_id(block(0)), first_id);
    EXPECT_EQ(block_id(block(1)), second_id);

    // The whole move is one undo step, so a single undo restores the snapshot.
    editor->undo();
    EXPECT_EQ(snapshot(*editor->document), before);
}

TEST_F(SelectionMoveTest, ADropInsideTheSourceBeepsAndEscapeCancels)
{
    install({ paragraph("One two. Three."), paragraph("Next para.") });
    const std::vector<std::string> before = snapshot(*editor->document);
    place(0, 0, 0, 9);
    ASSERT_TRUE(editor->start_move_selection(QPointF(at(2))));
    // Position 4 lies inside the selected range 0 to 9, so the target is invalid and the click
    // leaves the move running.
    drop_at(4);
    EXPECT_TRUE(editor->selection_move().active());
    EXPECT_FALSE(editor->selection_move().target_valid());
    key(Qt::Key_Return); // no valid target: beeps, stays
    EXPECT_TRUE(editor->selection_move().active());
    key(Qt::Key_X); // swallowed
    // Neither Return nor X changed the document while the move was active.
    EXPECT_EQ(snapshot(*editor->document), before);
    key(Qt::Key_Escape);
    EXPECT_FALSE(editor->selection_move().active());
    EXPECT_EQ(snapshot(*editor->document), before);
    EXPECT_EQ(editor->viewport()->cursor().shape(), Qt::IBeamCursor);

    // The context menu request cancels too, and Enter drops at a valid target.
    ASSERT_TRUE(editor->start_move_selection(QPointF(at(2))));
    // A keyboard context menu request sent to the editor itself rather than to its viewport.
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(5, 5), editor->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(editor.get(), &request);
    EXPECT_FALSE(editor->selection_move().active());
    ASSERT_TRUE(editor->start_move_selection(QPointF(at(2))));
    // The pointer move sets a valid target at the end of block 1, so Enter completes the drop just
    // as a click would.
    QTest::mouseMove(editor->viewport(), at(end_of(1)));
    key(Qt::Key_Enter);
    EXPECT_EQ(texts(*editor->document), (std::vector<QString> { "Three.", "Next para.One two. " }));
}

TEST_F(SelectionMoveTest, NothingMovesWithoutASelectionOrInReadOnly)
{
    install({ paragraph("One two.") });
    place(0, 2);
    // A caret without a selection has nothing to move.
    EXPECT_FALSE(editor->start_move_selection());
    place(0, 0, 0, 3);
    editor->read_only = true;
    EXPECT_FALSE(editor->start_move_selection());
}

// Regression for issue 17: a table dropped into a cell made a nested table.
TEST_F(SelectionMoveTest, ATableIsNotDroppedIntoATable)
{
    std::vector<Json> blocks = { paragraph("Middle") };
    for (const Json &cell : table_blocks(1, 2, { 50, 50 }))
        blocks.push_back(cell);
    blocks.push_back(paragraph("Between."));
    for (const Json &cell : table_blocks(1, 2, { 50, 50 }))
        blocks.push_back(cell);
    blocks.push_back(paragraph("After."));
    install(blocks);
    const std::vector<std::string> before = snapshot(*editor->document);
    QTextTable *second = tables(editor->document).back();
    // Selects from the document start through "Between.", which includes the whole first table.
    editor->cursor.setPosition(0);
    editor->cursor.setPosition(
        editor->document->find(QStringLiteral("Between.")).selectionEnd(), QTextCursor::KeepAnchor);
    ASSERT_TRUE(editor->start_move_selection(QPointF(at(1))));
    // The target is cell (0, 1) of the second table. The move ends, one titled message is told,
    // and the document stays as it was.
    drop_at(second->cellAt(0, 1).firstPosition());
    EXPECT_FALSE(editor->selection_move().active());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, QStringLiteral("Paste Table"));
    EXPECT_EQ(told[0].second, QString::fromLatin1(TABLE_IN_TABLE_PASTE));
    EXPECT_EQ(snapshot(*editor->document), before);
}

TEST_F(SelectionMoveTest, HoldingThePointerInTheBottomBandScrollsUntilItLeaves)
{
    std::vector<Json> blocks;
    for (int i = 0; i < 120; ++i)
        blocks.push_back(paragraph("Paragraph " + std::to_string(i) + " with enough words to fill a line or so."));
    install(blocks);
    place(0, 0, 0, 9);
    ASSERT_TRUE(editor->start_move_selection(QPointF(at(2))));
    QScrollBar *bar = editor->verticalScrollBar();
    const int start = bar->value();
    // Ten pixels above the viewport bottom lies in the autoscroll band.
    QTest::mouseMove(editor->viewport(), QPoint(editor->viewport()->width() / 2, editor->viewport()->height() - 10));
    // Polls until the scroll bar has gone more than 100 past its start, or until 3 s pass.
    QTRY_VERIFY_WITH_TIMEOUT(bar->value() > start + 100, 3000);
    EXPECT_TRUE(editor->selection_move().target_valid());
    // The target follows the scrolled content, so it now lies past the first paragraph.
    const int target = *editor->selection_move().target();
    EXPECT_GT(target, end_of(0));
    QTest::mouseMove(editor->viewport(), QPoint(editor->viewport()->width() / 2, editor->viewport()->height() / 2));
    const int stopped = bar->value();
    // Waits three autoscroll periods with the pointer in the middle, so any scroll still running
    // would show here.
    QTest::qWait(3 * SelectionMove::AUTOSCROLL_MS);
    EXPECT_EQ(bar->value(), stopped);
    // Leaves move mode so the test ends with no move active.
    editor->cancel_move_selection();
}

} // namespace
} // namespace ombrine::test
