/*
 * Benchmarks the reader side against a generated reference novel: change reports between two
 * versions of the text, preparing a whole-novel push for ten readers, receiving a comment,
 * resolving stored anchors and polling threads. Journal builds a store with the novel pushed to
 * one reader and acknowledged, then writes thousands of comments straight into its comments table.
 * The comment, anchor and thread benchmarks keep a static Journal, so its setup runs once per
 * process. The text is generated once, flattened to plain text through a QTextDocument and cached.
 */
#include "manuscript_generator.h"

#include "model/mapping.h"
#include "reader_integration/anchor_resolver.h"
#include "reader_integration/change_report.h"
#include "reader_integration/protocol.h"
#include "reader_integration/reader_service.h"

#include "common/ids.h"
#include "common/sqlite.h"

#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

using namespace ombrine;
using namespace ombrine::reader;

namespace {

const QString &novel_text()
{
    static const QString text = [] {
        QTextDocument document;
        populate(document, bench::generate_manuscript(bench::REFERENCE_NOVEL_WORDS));
        return document.toPlainText();
    }();
    return text;
}

// The novel with one paragraph in the middle retyped.
QString edited(const QString &text)
{
    // Finds the first line break at or after the midpoint, then inserts the sentence just before
    // it, so one paragraph grows and no line is added.
    const qsizetype middle = text.indexOf(QLatin1Char('\n'), text.size() / 2);
    return text.left(middle) + QStringLiteral(" And then, much later, the rain stopped.") + text.mid(middle);
}

std::string utf8(const QString &text)
{
    // toStdString encodes as UTF-8, the form the service's content and offsets are given in.
    return text.toStdString();
}

// A journal holding the novel as received by one reader, and `count` comments on it.
struct Journal
{
    // Declared first, so it is destroyed last: the service, then the store, go away before their
    // directory is deleted.
    QTemporaryDir dir;
    // Created in the constructor body, after dir exists, because the store path is inside it.
    std::unique_ptr<ReaderStore> store;
    std::unique_ptr<ReaderService> service;
    std::string reader;
    std::string device;
    Snapshot snapshot;
    std::string document = uid();

    explicit Journal(int comments)
    {
        store = std::make_unique<ReaderStore>(dir.filePath(QStringLiteral("reader")));
        service = std::make_unique<ReaderService>(*store);
        reader = store->add_reader("ann@example.org", "Ann");
        device = uid();
        store->add_device(device, reader, "Phone", sha256_hex(device));
        PushPayload payload;
        payload.document_id = document;
        payload.title = "Reference novel";
        payload.content = utf8(novel_text());
        payload.push_type = "whole";
        payload.source_version = uid();
        // One reader gives one snapshot, which is acknowledged so the comments below refer to a
        // received snapshot.
        snapshot = service->prepare(payload, { reader }).at(0);
        service->acknowledge(reader, snapshot.snapshot_id);

        sql::Database database = store->connect();
        // All inserts run in one transaction, committed after the last row.
        sql::Transaction transaction(database);
        sql::Statement insert = database.prepare("INSERT INTO comments (id, document, payload) VALUES (?, ?, ?)");
        for (int i = 0; i < comments; ++i) {
            Json record = annotation(i);
            record["status"] = "submitted";
            record["reader_name"] = "Ann";
            record["document_title"] = "Reference novel";
            record["source_version"] = snapshot.source_version;
            record["submitted_at"] = now();
            // The row's id and its document come from the annotation; the full record is stored as
            // encoded payload.
            insert.bind_all(record["comment_id"].get<std::string>(), document, encoded(record).toStdString());
            insert.run();
        }
        transaction.commit();
    }

    // A valid annotation on a passage of 40 units spread over the novel.
    Json annotation(int index) const
    {
        const QString &text = novel_text();
        const qsizetype start = (qsizetype(index) * 7919 * 13) % (text.size() - 200) + 50;
        const qsizetype end = start + 40;
        // Moves an offset sitting on the second half of a surrogate pair one unit forward, so no
        // selection splits a character.
        const auto fix = [&](qsizetype at) { return at > 0 && text.at(at).isLowSurrogate() ? at + 1 : at; };
        const qsizetype from = fix(start);
        const qsizetype to = fix(end);
        const std::string before = utf8(text.mid(from - 40, 40));
        const std::string after = utf8(text.mid(to, 40));
        return Json { { "comment_id", uid() }, { "snapshot_id", snapshot.snapshot_id }, { "document_id", document },
            { "reader_id", reader }, { "selected_text", utf8(text.mid(from, to - from)) }, { "start_offset", from },
            { "end_offset", to }, { "text_before", std::string(last_code_points(before, CONTEXT_CHARACTERS)) },
            { "text_after", std::string(first_code_points(after, CONTEXT_CHARACTERS)) },
            { "comment", "A thought on this passage." }, { "created_at", "2026-01-05T15:07:00Z" },
            { "status", "sending" } };
    }
};

void BM_RecentChangeReportAfterOneParagraph(benchmark::State &state)
{
    const std::string before = utf8(novel_text());
    const std::string after = utf8(edited(novel_text()));
    for (auto _ : state) {
        // The single inserted sentence must come out as exactly one change; otherwise the run is
        // flagged as an error.
        const std::vector<Change> changes = change_report(before, after);
        if (changes.size() != 1)
            state.SkipWithError("expected one change");
        benchmark::DoNotOptimize(changes);
    }
}
BENCHMARK(BM_RecentChangeReportAfterOneParagraph)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PrepareNovelForTenReaders(benchmark::State &state)
{
    QTemporaryDir dir;
    ReaderStore store(dir.filePath(QStringLiteral("reader")));
    ReaderService service(store);
    std::vector<std::string> readers;
    // Ten readers, so each prepare call builds the novel's snapshot for all ten.
    for (int i = 0; i < 10; ++i)
        readers.push_back(store.add_reader("reader" + std::to_string(i) + "@example.org"));
    PushPayload payload;
    payload.document_id = uid();
    payload.title = "Reference novel";
    payload.content = utf8(novel_text());
    payload.push_type = "whole";
    payload.source_version = uid();
    for (auto _ : state)
        benchmark::DoNotOptimize(service.prepare(payload, readers));
}
BENCHMARK(BM_PrepareNovelForTenReaders)->Unit(benchmark::kMillisecond)->Iterations(8)->Repetitions(3);

void BM_ReceiveCommentWith10000Stored(benchmark::State &state)
{
    // Static, so the 10,000 seeded comments are written once and shared by every repetition; each
    // run adds more on top.
    static Journal journal(10000);
    for (auto _ : state) {
        state.PauseTiming();
        // Indices start at 20000, past the 0 to 9999 used for seeding, and building the annotation
        // is left out of the timing.
        const Json annotation = journal.annotation(int(state.iterations()) + 20000);
        state.ResumeTiming();
        benchmark::DoNotOptimize(journal.service->receive_comment(journal.reader, annotation));
    }
}
BENCHMARK(BM_ReceiveCommentWith10000Stored)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(5);

void BM_NoteRowsAndAnchorsOf2000OnTheEditedNovel(benchmark::State &state)
{
    static Journal journal(2000);
    QTextDocument document;
    // Anchors are resolved against the edited text, so comments after the insertion must be
    // relocated rather than matched at their stored offsets.
    document.setPlainText(edited(novel_text()));
    int resolved = 0;
    for (auto _ : state) {
        const std::vector<Json> rows = journal.service->note_rows(journal.document);
        std::vector<std::string> snapshots;
        for (const Json &row : rows)
            snapshots.push_back(row["annotation"]["snapshot_id"].get<std::string>());
        // Bases are fetched in one call for all rows' snapshots, then looked up per row; at()
        // throws if one is missing.
        const std::map<std::string, AnchorBasis> bases = journal.service->anchor_bases(snapshots);
        AnchorResolver resolver(&document);
        resolved = 0;
        for (const Json &row : rows)
            if (resolver.resolve(row["annotation"], bases.at(row["annotation"]["snapshot_id"])))
                ++resolved;
        benchmark::DoNotOptimize(resolved);
    }
    // The count from the last iteration is reported.
    state.counters["resolved"] = resolved;
}
BENCHMARK(BM_NoteRowsAndAnchorsOf2000OnTheEditedNovel)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ThreadPollWith2000Current(benchmark::State &state)
{
    static Journal journal(2000);
    // Runs once: writes a receipt for each stored comment, with the revision computed from its
    // annotation fields plus the store's author id. This marks every thread as already seen by the
    // device.
    static const bool acknowledged = [] {
        sql::Database database = journal.store->connect();
        sql::Transaction transaction(database);
        for (const Json &record : journal.store->comments(journal.document)) {
            ThreadHistoryItem item;
            for (const std::string &key : annotation_fields())
                item.original[key] = record[key];
            item.original["author_id"] = journal.store->author_id();
            database.prepare("INSERT INTO thread_receipts (device, comment, revision) VALUES (?, ?, ?)")
                .bind_all(journal.device, record["comment_id"].get<std::string>(), ReaderService::thread_revision(item))
                .run();
        }
        transaction.commit();
        return true;
    }();
    benchmark::DoNotOptimize(acknowledged);
    for (auto _ : state) {
        // With every thread acknowledged, the poll should find nothing; any result is reported as
        // an error.
        if (journal.service->next_reader_history(journal.device, journal.reader))
            state.SkipWithError("every thread should be current");
    }
}
BENCHMARK(BM_ThreadPollWith2000Current)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Two texts of 2,000,000 characters in 40,000 lines, every other line blank.
void BM_ChangeReportOfTwoMillionCharacters(benchmark::State &state)
{
    std::string old_text;
    old_text.reserve(2'000'000);
    // Even lines are padded to 98 characters plus a newline, odd lines are blank, and building
    // stops once fewer than 100 characters remain below 2,000,000.
    for (int line = 0; old_text.size() < 2'000'000 - 100; ++line) {
        if (line % 2) {
            old_text += "\n";
        } else {
            std::string text = "Line " + std::to_string(line) + " of the manuscript, with words that run on";
            text.resize(98, '.');
            old_text += text + "\n";
        }
    }
    std::string new_text;
    std::size_t at = 0;
    for (int line = 0; at < old_text.size(); ++line) {
        const std::size_t end = old_text.find('\n', at) + 1;
        if (line % 997 == 0)
            new_text += "An inserted line " + std::to_string(line) + "\n";
        if (line % 1499 != 0)
            new_text.append(old_text, at, end - at);
        at = end;
    }
    // Computed outside the loop, so splitting the lines is not timed.
    state.counters["lines"] = double(split_lines(old_text).size());
    for (auto _ : state)
        benchmark::DoNotOptimize(change_report(old_text, new_text));
}
BENCHMARK(BM_ChangeReportOfTwoMillionCharacters)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
