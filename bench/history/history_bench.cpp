/*
 * Benchmarks the version history store on generated manuscripts. It times appending after a
 * one-paragraph edit, unpacking a packed payload, listing ten thousand rows, consolidating a
 * thousand versions, and refusing a deflated payload that inflates to 1 GiB. Helpers either edit a
 * project between timed appends or write rows straight through SQL in one transaction, so setup
 * stays outside the timing. Each store lives in a QTemporaryDir. All times are seconds measured
 * from the fixed clock NOW, so what consolidation keeps does not depend on the wall clock.
 */
#include "manuscript_generator.h"

#include "common/ids.h"
#include "common/sqlite.h"
#include "history/history_store.h"
#include "history/payload.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <zlib.h>

using namespace ombrine;
using namespace ombrine::history;

namespace {

// A fixed "now" in seconds. MINUTE, HOUR and DAY below are also in seconds, so offsets such as NOW
// - HOUR - 2 * DAY mean "two days and an hour earlier".
constexpr double NOW = 1.8e9;
constexpr double MINUTE = 60;
constexpr double HOUR = 3600;
constexpr double DAY = 86400;

// The store files versions under this key, which is the manifest's projectId read as a string.
std::string document_of(const Project &project)
{
    return project.manifest["projectId"].get<std::string>();
}

// One paragraph retyped, as between two idle checkpoints.
void edit_one_paragraph(Project &project, int round)
{
    // Picks the middle block plus round % 50, so 50 blocks are edited in rotation; with 1,000
    // blocks, round 51 edits block 501. The project needs at least blocks.size() / 2 + 50 blocks.
    Json &runs = project.blocks[project.blocks.size() / 2 + std::size_t(round % 50)]["runs"];
    for (Json &run : runs) {
        // Only the first run with text is extended. A block with no text runs leaves only the
        // manifest changed.
        if (run.contains("text")) {
            run["text"] = run["text"].get<std::string>() + " And then " + std::to_string(round) + ".";
            break;
        }
    }
    // A new revision number and revisionId make each append see a new revision.
    project.manifest["revision"] = round;
    project.manifest["revisionId"] = uid();
}

// Rows as earlier sessions left them, written in one transaction.
void insert_versions(const HistoryStore &store, const Project &project, const std::vector<double> &times)
{
    const std::string document = document_of(project);
    // Packed and checksummed once, so every inserted row carries the same blob and checksum.
    const QByteArray payload = pack(project);
    const std::string checksum = payload_checksum(payload);
    sql::Database database = store.connect();
    // One transaction covers all inserts, so 10,000 rows are committed together rather than row by
    // row.
    sql::Transaction transaction(database);
    // OR IGNORE lets a second call for the same document pass. The document's time is the first
    // entry, so times must not be empty.
    database.prepare("INSERT OR IGNORE INTO documents VALUES (?, '', '', ?)").bind_all(document, times.front()).run();
    sql::Statement insert
        = database.prepare("INSERT INTO versions VALUES (?, ?, ?, '', ?, ?, 120000, '', '', 0, 3, 1)");
    for (double created : times) {
        // bind_all fills placeholders 1 to 4, and bind_blob fills 5. Each row gets a fresh uid.
        insert.bind_all(uid(), document, created, checksum).bind_blob(5, payload);
        insert.run();
    }
    transaction.commit();
}

void BM_HistoryAppendNovelAfterParagraphEdit(benchmark::State &state)
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath("history"));
    Project project = bench::reference_novel();
    // The first version is stored untimed, so the timed appends are never the first.
    store.append(project, {}, {}, false, NOW);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        edit_one_paragraph(project, ++round);
        state.ResumeTiming();
        // Each append is stamped one minute after the last; round 3 lands at NOW + 180.
        store.append(project, {}, {}, false, NOW + round * MINUTE);
    }
    // Reported after the loop, from the last edited project.
    state.counters["payload_bytes"] = double(pack(project).size());
}
BENCHMARK(BM_HistoryAppendNovelAfterParagraphEdit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

void BM_HistoryUnpackNovel(benchmark::State &state)
{
    // Packing and the checksum happen once. Only unpack and the document lookup run inside the
    // loop.
    const QByteArray payload = pack(bench::reference_novel());
    const std::string checksum = payload_checksum(payload);
    for (auto _ : state)
        benchmark::DoNotOptimize(unpack(payload, checksum, document_of(bench::reference_novel())));
}
BENCHMARK(BM_HistoryUnpackNovel)->Unit(benchmark::kMillisecond)->UseRealTime();

// Listing reads no payload, so its cost does not grow with the manuscript; the
// rows carry a 5,000-word payload to keep the database a few hundred megabytes.
void BM_HistoryListingTenThousandVersions(benchmark::State &state)
{
    QTemporaryDir dir;
    HistoryStore store(dir.filePath("history"));
    const Project project = bench::generate_manuscript(5000, 3);
    std::vector<double> times;
    // Rows are ten minutes apart going back in time; the oldest, i = 9999, is 99,990 minutes,
    // about 69 days, before NOW.
    for (int i = 0; i < 10000; ++i)
        times.push_back(NOW - i * 10 * MINUTE);
    insert_versions(store, project, times);
    for (auto _ : state)
        benchmark::DoNotOptimize(store.listing(document_of(project)));
    // Counted outside the loop, so this extra listing is not timed.
    state.counters["versions"] = double(store.listing(document_of(project)).size());
}
BENCHMARK(BM_HistoryListingTenThousandVersions)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A month of writing sessions of the reference novel: a version every two minutes
// for three hours a day, 1,000 in all, thinned an hour after the last one. The
// history is copied fresh for every run, and nothing has been unpacked before.
void BM_HistoryConsolidateThousandNovelVersions(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString template_dir = dir.filePath("template");
    std::vector<double> times;
    // 90 versions a day, one per two minutes over three hours. Example: i = 95 gives day 1, slot
    // 5, time NOW - HOUR - DAY - 600. i = 999 falls on day 11, and the newest version is at NOW -
    // HOUR.
    for (int i = 0; i < 1000; ++i) {
        const int day = i / 90;
        times.push_back(NOW - HOUR - day * DAY - (i % 90) * 2 * MINUTE);
    }
    {
        // The braces end the template store's lifetime before its database file is copied.
        HistoryStore store(template_dir);
        insert_versions(store, bench::reference_novel(), times);
    }
    std::size_t kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString run_dir = dir.filePath("run");
        // QFile::copy does not overwrite, so the previous run's directory is removed before the
        // fresh copy goes in.
        QDir(run_dir).removeRecursively();
        QDir().mkpath(run_dir);
        QFile::copy(template_dir + "/history.sqlite", run_dir + "/history.sqlite");
        HistoryStore store(run_dir);
        state.ResumeTiming();
        // Only consolidation is timed. Each run starts from the same 1,000 rows.
        store.consolidate(document_of(bench::reference_novel()), NOW);
        state.PauseTiming();
        // Listing is paused, so kept reports the survivors without adding the listing's cost.
        kept = store.listing(document_of(bench::reference_novel())).size();
        state.ResumeTiming();
    }
    state.counters["kept"] = double(kept);
}
BENCHMARK(BM_HistoryConsolidateThousandNovelVersions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Peak memory while a payload that inflates to 1 GiB is refused.
void BM_HistoryRefuseZlibBomb(benchmark::State &state)
{
    z_stream stream {};
    // Level 1 deflate of zeros yields a small payload. 1,024 chunks of 1 MiB inflate to 1 GiB.
    deflateInit(&stream, 1);
    const QByteArray chunk(1 << 20, '\0');
    QByteArray bomb;
    std::vector<char> buffer(1 << 16);
    for (int i = 0; i < 1024; ++i) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(chunk.constData()));
        stream.avail_in = uInt(chunk.size());
        // Only the last chunk finishes the stream. Earlier chunks stay open so the output forms
        // one deflate stream.
        const int flush = i == 1023 ? Z_FINISH : Z_NO_FLUSH;
        // Output is drained 64 KiB at a time until deflate leaves space unused, which means it has
        // nothing more to emit for this chunk.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer.data());
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, flush);
            bomb.append(buffer.data(), qsizetype(buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    // The checksum is taken over the compressed bytes, as the other benchmarks pass to unpack.
    const std::string checksum = payload_checksum(bomb);
    rusage before {};
    // ru_maxrss is a high-water mark, in kilobytes on Linux. The difference is how far the
    // refusals raised the peak above what setup had already reached.
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state) {
        try {
            // The thrown refusal is swallowed, so the loop times only how long the refusal takes.
            // A fresh uid serves as the document id.
            unpack(bomb, checksum, uid());
        } catch (const std::exception &) {
        }
    }
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    // Kilobytes divided by 1024 give MiB; 1,048,576 KiB of growth would read 1024.
    state.counters["peak_rss_growth_MiB"] = double(after.ru_maxrss - before.ru_maxrss) / 1024.0;
    state.counters["payload_KiB"] = double(bomb.size()) / 1024.0;
}
BENCHMARK(BM_HistoryRefuseZlibBomb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

// Supplies main, which parses benchmark flags and runs all the registered benchmarks.
BENCHMARK_MAIN();
