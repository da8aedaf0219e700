/*
 * Measures the editor alone on the reference novel: a 5,000-paragraph paste with its repagination,
 * a single key press, the bare document insertion under it, and a key press followed by
 * repagination. novel_editor builds the widget with the novel paginated and the caret at the start
 * of the middle block. The paste data is built once and reused, and each paste goes into a fresh
 * editor whose undo afterwards checks that the paste came back as one step.
 */
#include "manuscript_generator.h"

#include "editor/clipboard.h"
#include "editor/paged_editor.h"
#include "layout/book_layout.h"
#include "model/fonts.h"
#include "model/package.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <memory>

using namespace ombrine;

namespace {

// 5,000 paragraphs as another document's copy would carry them.
const QMimeData &five_thousand_paragraphs()
{
    // Built on the first call and kept. Paragraphs are copied in document order from a manuscript
    // twice the reference length until 5,000 are taken; fewer remain if the source has fewer.
    static const std::unique_ptr<QMimeData> data = [] {
        const Project source = bench::generate_manuscript(bench::REFERENCE_NOVEL_WORDS * 2, 7);
        Json blocks = Json::array();
        for (const Json &block : source.blocks) {
            if (block.value("type", "") != "paragraph")
                continue;
            blocks.push_back(block);
            if (blocks.size() == 5000)
                break;
        }
        auto mime = std::make_unique<QMimeData>();
        mime->setData(QString::fromLatin1(BLOCKS_MIME), encoded(blocks));
        return mime;
    }();
    return *data;
}

std::unique_ptr<PagedEditor> novel_editor()
{
    auto editor = std::make_unique<PagedEditor>();
    // A refused paste aborts the run through qFatal instead of timing an editor that did nothing.
    editor->inform = [](const QString &, const QString &text) { qFatal("paste refused: %s", qPrintable(text)); };
    editor->resize(1200, 900);
    editor->set_project(bench::reference_novel());
    editor->repaginate();
    editor->cursor.setPosition(editor->document->findBlockByNumber(editor->document->blockCount() / 2).position());
    return editor;
}

// One paste: the plan, the insertion and the layout refresh that follows it.
void BM_Paste5000ParagraphsIntoTheNovel(benchmark::State &state)
{
    const QMimeData &data = five_thousand_paragraphs();
    int changes = 0;
    int paste_changes = 0;
    int blocks_before = 0;
    bool one_undo_step = true;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<PagedEditor> editor = novel_editor();
        blocks_before = editor->document->blockCount();
        changes = 0;
        QObject::connect(editor->document, &QTextDocument::contentsChange, [&changes] { ++changes; });
        state.ResumeTiming();

        editor->paste(&data);
        editor->repaginate();

        state.PauseTiming();
        paste_changes = changes;
        editor->undo();
        // One undo must bring back the block count from before the paste; a single failing
        // iteration sets the counter to 0.
        one_undo_step = one_undo_step && editor->document->blockCount() == blocks_before;
        state.ResumeTiming();
    }
    state.counters["document_changes"] = paste_changes;
    state.counters["one_undo_step"] = one_undo_step ? 1 : 0;
    state.counters["blocks_before"] = blocks_before;
}
BENCHMARK(BM_Paste5000ParagraphsIntoTheNovel)->Unit(benchmark::kMillisecond)->Iterations(5);

// A keystroke in the middle of the novel, as the widget receives it.
void BM_KeystrokeInTheNovel(benchmark::State &state)
{
    std::unique_ptr<PagedEditor> editor = novel_editor();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // No repagination follows, and each iteration leaves one more letter in the document.
    for (auto _ : state)
        QApplication::sendEvent(editor.get(), &press);
}
BENCHMARK(BM_KeystrokeInTheNovel)->Unit(benchmark::kMicrosecond);

// The floor under a keystroke: the same insertion straight into the document.
void BM_DocumentInsertInTheNovel(benchmark::State &state)
{
    std::unique_ptr<PagedEditor> editor = novel_editor();
    // A copy of the editor's cursor, so the insertion bypasses the widget's key handling.
    QTextCursor cursor = editor->cursor;
    for (auto _ : state)
        cursor.insertText(QStringLiteral("a"));
}
BENCHMARK(BM_DocumentInsertInTheNovel)->Unit(benchmark::kMicrosecond);

// A keystroke plus the repagination its timer triggers.
void BM_KeystrokeAndRepaginationInTheNovel(benchmark::State &state)
{
    std::unique_ptr<PagedEditor> editor = novel_editor();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    for (auto _ : state) {
        QApplication::sendEvent(editor.get(), &press);
        // Called directly, so the repagination runs inside the timed span instead of waiting on
        // its timer.
        editor->repaginate();
    }
}
BENCHMARK(BM_KeystrokeAndRepaginationInTheNovel)->Unit(benchmark::kMillisecond);

} // namespace
