/*
 * Measures three interactive table operations in a paged editor that holds the reference novel
 * with a 100-row table inserted at its middle. NovelWithTable builds the editor, lays out the
 * pages, inserts the table and clears the undo history so later counts start from zero. Each
 * benchmark times every iteration by hand in milliseconds and passes the samples to
 * report_latencies. Mouse actions go through QTest events on the editor's viewport.
 */
#include "latency.h"
#include "manuscript_generator.h"

#include "editor/paged_editor.h"
#include "editor/selection_move.h"
#include "layout/book_layout.h"
#include "model/tables.h"
#include "templates/table_controls.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

#include <benchmark/benchmark.h>

#include <memory>

using namespace ombrine;

namespace {

// The reference novel with a 100-row, 3-column table at its middle, shown
// with the table's first row on screen.
struct NovelWithTable
{
    std::unique_ptr<PagedEditor> editor;
    std::unique_ptr<TableControls> controls;
    QTextTable *table = nullptr;

    NovelWithTable()
    {
        // The editor must be shown and exposed before repaginate, so that layout and the later
        // repaint run on a real window.
        editor = std::make_unique<PagedEditor>();
        editor->resize(1200, 900);
        editor->set_project(bench::reference_novel());
        editor->show();
        QTest::qWaitForWindowExposed(editor.get());
        editor->repaginate();
        controls = std::make_unique<TableControls>(*editor);
        // The cursor goes before the last character of the middle block, so the table lands there.
        QTextBlock middle = editor->document->findBlockByNumber(editor->document->blockCount() / 2);
        editor->cursor.setPosition(middle.position() + middle.length() - 1);
        controls->insert(100, 3);
        // The table just inserted is taken as the document's first table.
        table = tables(editor->document).front();
        // Clearing the stacks makes undo_steps_after_drag count only steps added by the drag.
        editor->document->clearUndoRedoStacks();
        editor->ensure_cursor_visible();
        editor->viewport()->repaint();
    }

    // Viewport point of the first divider, in the table's first row.
    QPoint divider() const
    {
        // x is one third across the table frame and y is the middle of the first cell's block.
        // body_to_page turns this body point into a page and a point on that page, and page_origin
        // plus the zoomed local point gives viewport pixels.
        const QRectF frame = editor->page_layout->geometry().frame_bounding_rect(table);
        const QRectF row = editor->page_layout->geometry().block_bounding_rect(
            editor->document->findBlock(table->cellAt(0, 0).firstPosition()));
        const auto [page, local]
            = editor->page_layout->body_to_page(QPointF(frame.left() + frame.width() / 3, row.center().y()));
        return (editor->page_origin(page) + local * editor->zoom).toPoint();
    }
};

// One pointer move of a divider drag until the pages are laid out and painted
// again: the widths, the relayout and the repaint.
void BM_DividerDragUpdate(benchmark::State &state)
{
    NovelWithTable novel;
    QWidget *viewport = novel.editor->viewport();
    const QPoint start = novel.divider();
    // The press happens once, before timing; each iteration is one further move of the same drag.
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    std::vector<double> samples;
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // `(step % 40) - 20` sweeps the pointer from 20 px left of the divider to 19 px right of
        // it, then starts over.
        QTest::mouseMove(viewport, start + QPoint((step++ % 40) - 20, 0));
        novel.editor->repaginate();
        viewport->repaint();
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, start);
    // Read after the release, so it shows how many undo steps the whole drag left.
    state.counters["undo_steps_after_drag"] = novel.editor->document->availableUndoSteps();
    bench::report_latencies(state, samples);
}
BENCHMARK(BM_DividerDragUpdate)->Unit(benchmark::kMillisecond)->Iterations(60);

// Insert Row Below and Delete Row, each with the edit frame's repagination.
void BM_InsertAndDeleteRow(benchmark::State &state)
{
    NovelWithTable novel;
    // Inserting below row 50 and then deleting row 51 puts the table back at 100 rows each pass,
    // so every iteration starts from the same table.
    novel.editor->cursor.setPosition(novel.table->cellAt(50, 1).firstPosition());
    std::vector<double> inserts, deletes;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        novel.controls->command(QStringLiteral("below"));
        inserts.push_back(timer.nsecsElapsed() / 1e6);
        novel.editor->cursor.setPosition(novel.table->cellAt(51, 1).firstPosition());
        timer.restart();
        novel.controls->command(QStringLiteral("delete_row"));
        deletes.push_back(timer.nsecsElapsed() / 1e6);
        novel.editor->cursor.setPosition(novel.table->cellAt(50, 1).firstPosition());
    }
    bench::report_latencies(state, inserts);
    // The median is the middle element after sorting; with 30 iterations that is index 15.
    std::sort(deletes.begin(), deletes.end());
    state.counters["delete_p50_ms"] = deletes[deletes.size() / 2];
    state.counters["delete_max_ms"] = deletes.back();
}
BENCHMARK(BM_InsertAndDeleteRow)->Unit(benchmark::kMillisecond)->Iterations(30);

// One autoscroll tick of a selection move: the scroll, the new target and
// the repaint of the view with its preview.
void BM_MoveSelectionAutoscrollFrame(benchmark::State &state)
{
    NovelWithTable novel;
    PagedEditor &editor = *novel.editor;
    // Block 100 is selected from its start to just before its end.
    QTextBlock block = editor.document->findBlockByNumber(100);
    editor.cursor.setPosition(block.position());
    editor.cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    editor.ensure_cursor_visible();
    editor.start_move_selection(QPointF(600, 450));
    // Putting the pointer 10 px above the viewport's bottom edge puts the move in its autoscroll
    // area.
    QTest::mouseMove(editor.viewport(), QPoint(600, editor.viewport()->height() - 10));
    QScrollBar *bar = editor.verticalScrollBar();
    // The step is at least 18 px, or twice the scroll bar's single step when that is larger.
    const int step = std::max(18, 2 * bar->singleStep());
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(bar->value() + step); // what the 40 ms timer does
        editor.viewport()->repaint();
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    editor.cancel_move_selection();
    bench::report_latencies(state, samples);
    std::sort(samples.begin(), samples.end());
    // Frames per second come from the median frame time; for example, an 8 ms median gives 125.
    state.counters["frames_per_second_p50"] = 1000 / samples[samples.size() / 2];
}
BENCHMARK(BM_MoveSelectionAutoscrollFrame)->Unit(benchmark::kMillisecond)->Iterations(120);

} // namespace
