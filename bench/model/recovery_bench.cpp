/*
 * Times the recovery store on the reference novel: a checkpoint after a one-paragraph edit, a
 * first checkpoint into an empty store, and listing candidates. Edits are made with timing paused,
 * so only the store's work is measured.
 */
#include "manuscript_generator.h"

#include "common/ids.h"
#include "model/recovery.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace ombrine;

namespace {

// One paragraph retyped, as the session's snapshot after an idle pause.
void edit_one_paragraph(Project &project, int round)
{
    // Always the middle block's first text run. The appended words alternate by round parity.
    const std::size_t index = project.blocks.size() / 2;
    Json &runs = project.blocks[index]["runs"];
    for (Json &run : runs) {
        if (run.contains("text")) {
            run["text"] = run["text"].get<std::string>() + (round % 2 ? " And then" : " so");
            break;
        }
    }
    // The old revisionId becomes the parent before a new one is made, so the checkpoints form a
    // chain.
    project.manifest["parentRevisionId"] = project.manifest["revisionId"];
    project.manifest["revisionId"] = uid();
    project.manifest["revision"] = round;
    project.manifest["modified"] = now();
}

void BM_RecoveryCheckpointAfterParagraphEdit(benchmark::State &state)
{
    QTemporaryDir dir;
    const RecoveryStore store(dir.filePath("recovery"));
    Project project = bench::reference_novel();
    // The first checkpoint is untimed. Later ones also pass a novel.omd path in the same
    // directory.
    store.checkpoint(project);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        edit_one_paragraph(project, ++round);
        state.ResumeTiming();
        store.checkpoint(project, dir.filePath("novel.omd"));
    }
    state.counters["blocks"] = double(project.blocks.size());
}
BENCHMARK(BM_RecoveryCheckpointAfterParagraphEdit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_RecoveryFirstCheckpoint(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // A new directory each iteration makes every timed checkpoint a store's first.
        QTemporaryDir dir;
        const RecoveryStore store(dir.filePath("recovery"));
        state.ResumeTiming();
        store.checkpoint(bench::reference_novel());
    }
}
BENCHMARK(BM_RecoveryFirstCheckpoint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_RecoveryCandidates(benchmark::State &state)
{
    QTemporaryDir dir;
    const RecoveryStore store(dir.filePath("recovery"));
    // One checkpoint gives candidates something to find.
    store.checkpoint(bench::reference_novel());
    for (auto _ : state)
        benchmark::DoNotOptimize(store.candidates());
}
BENCHMARK(BM_RecoveryCandidates)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
