#include "manuscript_generator.h"

#include "common/ids.h"
#include "model/fonts.h"
#include "model/manuscript_hooks.h"
#include "model/mapping.h"
#include "model/package.h"
#include "model/style_registry.h"
#include "model/styles.h"
#include "model/tables.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

using namespace ombrine;

namespace {

// A project holding one rows x columns table, one short paragraph per cell,
// followed by an ordinary paragraph.
Project table_project(int rows, int columns)
{
    Project project = new_project("book");
    project.manifest["schemaVersion"] = 2;
    const std::string table_id = uid();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            Json block = {{"id", row == 0 && column == 0 ? table_id : uid()},
                          {"type", "paragraph"},
                          {"paragraph", Json::object()},
                          {"runs", Json::array({{{"text", "cell text"}, {"font", "EB Garamond"}, {"size", 12}}})},
                          {"tableCell", {{"tableId", table_id}, {"row", row}, {"column", column}}}};
            project.blocks.push_back(std::move(block));
        }
    }
    project.blocks.front()["tableSpec"] = {{"rows", rows}, {"columns", columns}};
    project.blocks.push_back({{"id", uid()}, {"type", "paragraph"}, {"runs", Json::array()}});
    return project;
}

// Redefines Normal (11 pt, then 13 pt, alternating) in the populated novel: one
// edit block touching every body paragraph. `laid_out` keeps Qt's layout live,
// as an editor showing the book has, and waits for the re-layout.
void redefine_normal(benchmark::State &state, bool laid_out)
{
    QTextDocument document;
    populate(document, bench::reference_novel(), manuscript_hooks());
    if (laid_out)
        benchmark::DoNotOptimize(document.pageCount());
    DocumentStyleEditor editor(&document, bench::reference_novel().settings);
    bool small = true;
    for (auto _ : state) {
        Json normal = definition("normal", editor.settings());
        normal["size"] = small ? 11 : 13;
        small = !small;
        change_definition(editor, "normal", normal);
        if (laid_out)
            benchmark::DoNotOptimize(document.pageCount());
    }
    state.counters["blocks"] = double(document.blockCount());
}

void BM_RedefineNormalNovel(benchmark::State &state) { redefine_normal(state, false); }
BENCHMARK(BM_RedefineNormalNovel)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_RedefineNormalNovelLaidOut(benchmark::State &state) { redefine_normal(state, true); }
BENCHMARK(BM_RedefineNormalNovelLaidOut)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ValidateTables100kCells(benchmark::State &state)
{
    const Project project = table_project(10000, 10);
    for (auto _ : state)
        validate_tables(project);
    state.counters["cells"] = 100000;
}
BENCHMARK(BM_ValidateTables100kCells)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The whole project validation on the same table, for context.
void BM_ValidateProject100kCells(benchmark::State &state)
{
    const Project project = table_project(10000, 10);
    for (auto _ : state)
        validate(project);
}
BENCHMARK(BM_ValidateProject100kCells)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Opening: package bytes -> project -> live document with the table restored.
void BM_OpenTable1000x5(benchmark::State &state)
{
    const QByteArray bytes = package_bytes(table_project(1000, 5));
    for (auto _ : state) {
        QTextDocument document;
        populate(document, load_bytes(bytes), manuscript_hooks());
        benchmark::DoNotOptimize(tables(&document).size());
    }
}
BENCHMARK(BM_OpenTable1000x5)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The same, with Qt laying the table out as a view showing it would.
void BM_OpenTable1000x5LaidOut(benchmark::State &state)
{
    const QByteArray bytes = package_bytes(table_project(1000, 5));
    for (auto _ : state) {
        QTextDocument document;
        populate(document, load_bytes(bytes), manuscript_hooks());
        benchmark::DoNotOptimize(document.pageCount());
    }
}
BENCHMARK(BM_OpenTable1000x5LaidOut)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_CaptureTable1000x5(benchmark::State &state)
{
    const Project project = table_project(1000, 5);
    QTextDocument document;
    populate(document, project, manuscript_hooks());
    CaptureOptions options;
    options.hooks = manuscript_hooks();
    for (auto _ : state)
        benchmark::DoNotOptimize(capture(document, project, options));
}
BENCHMARK(BM_CaptureTable1000x5)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
