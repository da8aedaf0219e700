/*
 * Tests dragging table column dividers and the table's right edge. The fixture builds a two-by-two
 * table between two paragraphs, sets its width to 600 px as a percentage of the body width, clears
 * the undo history, and records the table's frame. drag turns body coordinates into viewport
 * points and replays a press, the moves and a release. Column widths are read back as raw
 * constraint values.
 */
#include "editing_fixture.h"
#include "table_blocks.h"

#include "layout/book_layout.h"
#include "model/tables.h"

#include <QTextTable>

namespace ombrine::test {
namespace {

// "Before.", a two-column table 600 px wide at 50/50, "After.", at zoom 1.
class TableResizeTest : public EditingTest
{
protected:
    void SetUp() override
    {
        EditingTest::SetUp();
        std::vector<Json> blocks = { paragraph("Before.") };
        for (const Json &cell : table_blocks(2, 2, { 50, 50 }))
            blocks.push_back(cell);
        blocks.push_back(paragraph("After."));
        install(blocks);
        editor->set_zoom(100);
        table = tables(editor->document).front();
        QTextTableFormat format = table->format();
        // Percentage of the body width: with an 800 px body, for example, 600 / 800 * 100 gives 75
        // %.
        format.setWidth(QTextLength(QTextLength::PercentageLength, 600 / editor->page_layout->body_width() * 100));
        table->setFormat(format);
        // Clearing the history makes a drag the only undo step the tests can see.
        editor->document->clearUndoRedoStacks();
        editor->repaginate();
        frame = editor->page_layout->geometry().frame_bounding_rect(table);
    }

    // Viewport point of a body point.
    QPoint screen(double x, double y) const
    {
        // Maps a body point to a page and a page-local point, scales it by zoom, and offsets it by
        // that page's origin.
        const auto [page, local] = editor->page_layout->body_to_page(QPointF(x, y));
        return (editor->page_origin(page) + local * editor->zoom).toPoint();
    }

    // Presses at body x (mid-height of the table), moves by each step, releases.
    void drag(double x, std::initializer_list<int> steps)
    {
        QWidget *viewport = editor->viewport();
        const QPoint start = screen(x, frame.center().y());
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        QPoint last = start;
        for (int step : steps) {
            last = start + QPoint(step, 0);
            QTest::mouseMove(viewport, last);
            editor->repaginate(); // as the relayout timer does between pointer moves
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, last);
    }

    std::vector<double> percents() const
    {
        std::vector<double> found;
        // rawValue is the stored number whatever the length type, a percentage or a weight.
        for (const QTextLength &length : table->format().columnWidthConstraints())
            found.push_back(length.rawValue());
        return found;
    }

    QTextTable *table = nullptr;
    QRectF frame;
};

TEST_F(TableResizeTest, DividerDragMovesOnlyTheTwoColumnsInOneUndoStep)
{
    ASSERT_NEAR(frame.width(), 600, 2);
    // Each step is an offset from the press point, not an increment. The last, 100 px, moves the
    // divider from 300 to 400 of 600, giving 66.7 % and 33.3 %.
    drag(frame.center().x(), { 30, 70, 100 });
    ASSERT_EQ(percents().size(), 2u);
    EXPECT_NEAR(percents()[0], 66.7, 0.5);
    EXPECT_NEAR(percents()[1], 33.3, 0.5);
    EXPECT_EQ(editor->cursor.block().text(), QStringLiteral("Before.")); // the caret stayed
    editor->undo();
    EXPECT_NEAR(percents()[0], 50, 1e-9);
    // Undo restores 50 % and leaves no step before it, so the whole drag was one step.
    EXPECT_FALSE(editor->document->isUndoAvailable());
}

// Regression for issue 17: with weights 1, 1 the minimum was computed in raw
// weights and a first drag stopped at 25 %.
TEST_F(TableResizeTest, AColumnStopsAt24PixelsWhateverTheWeights)
{
    QTextTableFormat format = table->format();
    // Equal variable weights of 1 check that the 24 px minimum is measured in pixels, not in
    // weights.
    format.setColumnWidthConstraints(
        { QTextLength(QTextLength::VariableLength, 1), QTextLength(QTextLength::VariableLength, 1) });
    table->setFormat(format);
    editor->repaginate();
    frame = editor->page_layout->geometry().frame_bounding_rect(table);
    // A drag far left stops the first column near 24 px. The second drag starts at the new divider
    // and goes far right.
    drag(frame.center().x(), { -1000 });
    EXPECT_NEAR(percents()[0] / 100 * frame.width(), 24, 1);
    drag(frame.left() + percents()[0] / 100 * frame.width(), { 2000 });
    EXPECT_NEAR(percents()[1] / 100 * frame.width(), 24, 1);
}

TEST_F(TableResizeTest, RightEdgeStopsAtTheFullWidthAndATenth)
{
    // Widening past the body stops at 100 %. After a relayout, a drag from the new edge narrows
    // the table down to 10 %.
    drag(frame.right(), { 400, 4000 });
    EXPECT_DOUBLE_EQ(table->format().width().rawValue(), 100);
    editor->repaginate();
    frame = editor->page_layout->geometry().frame_bounding_rect(table);
    drag(frame.right(), { -4000 });
    EXPECT_DOUBLE_EQ(table->format().width().rawValue(), 10);
    EXPECT_EQ(table->format().width().type(), QTextLength::PercentageLength);
}

TEST_F(TableResizeTest, ThePointerShowsWhatAPressWouldDo)
{
    QWidget *viewport = editor->viewport();
    // Over the divider the pointer shows horizontal resizing. Inside a cell it shows the text
    // beam, and in read-only mode it shows the beam even on the divider.
    QTest::mouseMove(viewport, screen(frame.center().x() + 1, frame.center().y()));
    EXPECT_EQ(viewport->cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseMove(viewport, screen(frame.left() + frame.width() / 4, frame.center().y()));
    EXPECT_EQ(viewport->cursor().shape(), Qt::IBeamCursor);
    editor->read_only = true;
    QTest::mouseMove(viewport, screen(frame.center().x(), frame.center().y()));
    EXPECT_EQ(viewport->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(TableResizeTest, DoubleClickInACellSelectsTheTableAndElsewhereAWord)
{
    QWidget *viewport = editor->viewport();
    // A double click inside a cell selects all cells, rows 0 to 1 and columns 0 to 1.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, screen(frame.left() + frame.width() / 4, frame.center().y()));
    int row = -1, rows = 0, column = -1, columns = 0;
    editor->cursor.selectedTableCells(&row, &rows, &column, &columns);
    EXPECT_EQ(std::tuple(row, rows, column, columns), std::tuple(0, 2, 0, 2));
    QTextCursor word(editor->document);
    // Offset 2 in "Before.". A double click there selects the word without its full stop.
    word.setPosition(block(0).position() + 2);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, editor->screen_rect(word).center().toPoint());
    EXPECT_EQ(editor->cursor.selectedText(), QStringLiteral("Before"));
}

} // namespace
} // namespace ombrine::test
