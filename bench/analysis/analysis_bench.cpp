/*
 * Times the writing-analysis engine and the statistics pass on a generated novel of the reference
 * length. The novel is generated once, flattened into paragraph records and cached in a
 * function-local static, so both benchmarks share it. The analysis benchmark runs on a
 * 60,000-character cut from the novel's middle. The statistics benchmark takes the whole novel.
 */
#include "manuscript_generator.h"

#include "analysis/manuscript_statistics.h"
#include "analysis/writing_analysis.h"

#include <benchmark/benchmark.h>

using namespace ombrine;
using namespace ombrine::analysis;

namespace {

// The novel's blocks as the editor hands them over: run texts joined, one
// separator between blocks, headings marked as not body prose.
std::vector<ParagraphRecord> novel_paragraphs()
{
    const Project project = bench::generate_manuscript(bench::REFERENCE_NOVEL_WORDS);
    std::vector<ParagraphRecord> paragraphs;
    // Positions count characters of the joined run text plus one separator per block, so a
    // 10-character block starting at 0 puts the next block at 11.
    qint64 position = 0;
    for (const Json &block : project.blocks) {
        ParagraphRecord record;
        record.start = position;
        record.kind = QString::fromStdString(value_or(block, "type", "paragraph").get<std::string>());
        for (const Json &run : value_or(block, "runs", Json::array()))
            record.text += QString::fromStdString(value_or(run, "text", "").get<std::string>());
        const Json format = value_or(block, "paragraph", Json::object());
        const std::string style = value_or(format, "style", "").get<std::string>();
        // rfind from position 0 is a prefix test: a paragraph counts as body prose only if its
        // style does not begin with Heading.
        record.body = record.kind == u"paragraph" && style.rfind("Heading", 0) != 0;
        position += record.text.size() + 1;
        paragraphs.push_back(std::move(record));
    }
    return paragraphs;
}

const std::vector<ParagraphRecord> &novel()
{
    // Built on the first call; later calls and later benchmarks reuse the same vector.
    static const std::vector<ParagraphRecord> paragraphs = novel_paragraphs();
    return paragraphs;
}

// A 60,000-character stretch from the middle of the novel, cut like the
// overlay's sample: the last paragraph is a truncated slice.
std::vector<ParagraphRecord> sample(qsizetype characters)
{
    std::vector<ParagraphRecord> out;
    qsizetype total = 0;
    for (size_t i = novel().size() / 2; i < novel().size() && total < characters; ++i) {
        ParagraphRecord record = novel()[i];
        // When a paragraph would overrun the budget it is cut to what is left. With 59,900
        // characters taken and a 300-character paragraph, it keeps 100 and is marked truncated,
        // and the total reaching 60,000 then ends the loop.
        if (total + record.text.size() > characters) {
            record.text.truncate(characters - total);
            record.truncated = true;
        }
        total += record.text.size();
        out.push_back(std::move(record));
    }
    return out;
}

void BM_AnalyzeSampleAllLayers(benchmark::State &state)
{
    const std::vector<ParagraphRecord> paragraphs = sample(60000);
    size_t hits = 0;
    for (auto _ : state) {
        const std::vector<Hit> found = analyze(paragraphs, all_layers());
        hits = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["paragraphs"] = double(paragraphs.size());
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_AnalyzeSampleAllLayers)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_StatisticsReferenceNovel(benchmark::State &state)
{
    qint64 words = 0;
    for (auto _ : state) {
        const Statistics stats = statistics(novel());
        words = stats.words;
        benchmark::DoNotOptimize(stats.frequency.data());
    }
    state.counters["words"] = double(words);
    state.counters["paragraphs"] = double(novel().size());
}
BENCHMARK(BM_StatisticsReferenceNovel)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
