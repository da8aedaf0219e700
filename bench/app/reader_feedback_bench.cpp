// What reader feedback costs the window: the periodic refresh with and
// without news in the journal, the inbox drawing 5,000 comments, and the
// anchors of 500 comments on the edited reference novel.
#include "app/main_window.h"
#include "app/reader_controller.h"
#include "app/reader_inbox.h"
#include "app/reader_setup.h"
#include "common/ids.h"
#include "common/sqlite.h"
#include "editor/paged_editor.h"
#include "latency.h"
#include "manuscript_generator.h"
#include "reader_integration/protocol.h"
#include "reader_integration/reader_service.h"
#include "window_fixture.h"

#include <QApplication>
#include <QListWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

using namespace ombrine;

// Rows the fixture writes to the journal: indices below ON_THE_NOVEL carry the novel's document
// id, and the other 4,500 share a single id of another book.
constexpr int ALL_COMMENTS = 5000;
constexpr int ON_THE_NOVEL = 500;

// Thread CPU time: the machine is shared, and wall time there mostly
// measures the neighbours.
double cpu_ms()
{
    // The calling thread's CPU clock, with seconds and nanoseconds folded into milliseconds, so 2
    // s and 500,000 ns read 2000.5; only the difference between two readings is ever used.
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The novel open in a window whose journal holds 5,000 comments, 500 of them
// on the novel's passages and the rest on other books.
class Fixture
{
public:
    // The order matters: every generated comment needs the reader id and the plain text, and the
    // snapshot id comes from preparing a whole-text push for that reader, so all three exist
    // before any row is written.
    Fixture()
        : window(bench::reference_novel())
    {
        MainWindow &shown = *window.window;
        reader::ReaderStore &store = *shown.reader->store();
        reader = store.add_reader("ann@example.org", "Ann");
        text = shown.editor()->document->toPlainText();
        document = shown.project().manifest["projectId"].get<std::string>();
        reader::PushPayload payload;
        payload.document_id = document;
        payload.title = "Reference novel";
        payload.content = text.toStdString();
        payload.push_type = "whole";
        payload.source_version = uid();
        snapshot = shown.reader->service()->prepare(payload, { reader }).at(0).snapshot_id;
        sql::Database database = store.connect();
        // All 5,000 inserts share one transaction and one prepared statement that is rebound for
        // each row, so setup ends in a single commit.
        sql::Transaction transaction(database);
        sql::Statement insert = database.prepare("INSERT INTO comments (id, document, payload) VALUES (?, ?, ?)");
        // One id for every comment that is not on the novel, so they all fall on a single other
        // document.
        const std::string elsewhere = uid();
        for (int i = 0; i < ALL_COMMENTS; ++i) {
            const Json record = comment(i, i < ON_THE_NOVEL ? document : elsewhere);
            insert.bind_all(record["comment_id"].get<std::string>(), record["document_id"].get<std::string>(),
                encoded(record).toStdString());
            insert.run();
        }
        transaction.commit();
        // Notes are shown and a refresh with argument true runs once here, before any benchmark
        // starts timing.
        shown.toggle_notes(true);
        shown.readers->refresh(true);
    }

    // A comment on 40 units of the novel; its document decides where it lists.
    Json comment(int index, const std::string &on) const
    {
        // The multiplier spreads consecutive indices across the text, and the modulus and the +50
        // keep start between 50 and size − 151. This leaves room for the 32 units before start and
        // the 72 after it, and it needs a text longer than 200 units. Index 1 gives 102,947 mod
        // (size − 200) + 50.
        const qsizetype start = (qsizetype(index) * 7919 * 13) % (text.size() - 200) + 50;
        const qsizetype end = start + 40;
        // One index in three (0, 3, 6 …) gets the typo note and the others get the remark; the
        // title follows the document the comment is placed on.
        return Json { { "comment_id", uid() }, { "snapshot_id", snapshot }, { "document_id", on },
            { "reader_id", reader }, { "selected_text", text.mid(start, 40).toStdString() }, { "start_offset", start },
            { "end_offset", end }, { "text_before", text.mid(start - 32, 32).toStdString() },
            { "text_after", text.mid(end, 32).toStdString() },
            { "comment", index % 3 ? "💬 Comment\nThis drags a little." : "📝 Possible typo\nteh" },
            { "created_at", "2026-01-05T15:07:00Z" }, { "status", "submitted" }, { "reader_name", "Ann" },
            { "document_title", on == document ? "Reference novel" : "Another book" }, { "source_version", uid() },
            { "submitted_at", now() } };
    }

    // Writes one more row on the novel through a fresh connection, without an explicit
    // transaction; indices from 5,000 upward reuse the offset formula above.
    void add_comment(int index)
    {
        const Json record = comment(index, document);
        sql::Database database = window.window->reader->store()->connect();
        database.prepare("INSERT INTO comments (id, document, payload) VALUES (?, ?, ?)")
            .bind_all(record["comment_id"].get<std::string>(), document, encoded(record).toStdString())
            .run();
    }

    ReaderController &controller() { return *window.window->readers; }

    bench::WindowFixture window;
    std::string reader;
    std::string document;
    std::string snapshot;
    QString text;
};

void BM_RefreshWithoutNews(benchmark::State &state)
{
    Fixture fixture;
    std::vector<double> samples;
    // Only refresh() falls between the two CPU readings. SetIterationTime takes seconds, hence the
    // division by 1,000, and UseManualTime makes the reported time this CPU time.
    for (auto _ : state) {
        const double start = cpu_ms();
        fixture.controller().refresh();
        samples.push_back(cpu_ms() - start);
        state.SetIterationTime(samples.back() / 1000);
    }
    bench::report_latencies(state, samples);
    state.counters["journal_reads"] = fixture.controller().journal_reads();
}
BENCHMARK(BM_RefreshWithoutNews)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RefreshWithOneNewComment(benchmark::State &state)
{
    Fixture fixture;
    std::vector<double> samples;
    // Starts past the fixture's indices. Each iteration adds its row before the first reading, so
    // only the refresh that finds it is measured.
    int index = ALL_COMMENTS;
    for (auto _ : state) {
        fixture.add_comment(index++);
        const double start = cpu_ms();
        fixture.controller().refresh();
        samples.push_back(cpu_ms() - start);
        state.SetIterationTime(samples.back() / 1000);
    }
    bench::report_latencies(state, samples);
}
BENCHMARK(BM_RefreshWithOneNewComment)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_InboxRenderOf5000(benchmark::State &state)
{
    Fixture fixture;
    fixture.controller().show_notifications();
    ReaderInbox &inbox = *fixture.controller().inbox();
    std::vector<double> samples;
    for (auto _ : state) {
        const double start = cpu_ms();
        inbox.render();
        // Events posted by render() are processed inside the timed span, so their cost counts.
        QCoreApplication::processEvents();
        samples.push_back(cpu_ms() - start);
        state.SetIterationTime(samples.back() / 1000);
    }
    bench::report_latencies(state, samples);
    state.counters["rows"] = inbox.list->count();
}
BENCHMARK(BM_InboxRenderOf5000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// Every anchor resolved afresh on the novel with a paragraph retyped, then
// once more from the cache.
void BM_AnchorsOf500OnTheEditedNovel(benchmark::State &state)
{
    Fixture fixture;
    PagedEditor &editor = *fixture.window.window->editor();
    // Text inserted in the middle block shifts every later offset, so stored offsets after it no
    // longer match the document.
    QTextCursor middle(editor.document->findBlockByNumber(editor.document->blockCount() / 2));
    middle.insertText(QStringLiteral("And then, much later, the rain stopped. "));
    ReaderController &controller = fixture.controller();
    const std::vector<Json> rows = controller.rows();
    std::vector<double> cached;
    int found = 0;
    for (auto _ : state) {
        // Dropping the anchors makes the first pass resolve every row anew. The second pass, with
        // no drop, measures the cache and goes only into a counter.
        controller.drop_anchors();
        double start = cpu_ms();
        found = 0;
        for (const Json &row : rows)
            found += controller.anchor(row) ? 1 : 0;
        const double first = cpu_ms() - start;
        start = cpu_ms();
        for (const Json &row : rows)
            benchmark::DoNotOptimize(controller.anchor(row));
        cached.push_back(cpu_ms() - start);
        state.SetIterationTime(first / 1000);
    }
    // With 10 iterations, index 5 of the sorted samples is the upper median.
    std::sort(cached.begin(), cached.end());
    state.counters["rows"] = double(rows.size());
    state.counters["resolved"] = found;
    state.counters["cached_p50_ms"] = cached[cached.size() / 2];
}
BENCHMARK(BM_AnchorsOf500OnTheEditedNovel)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
