// Reading "My Ombrine Styles" with 500 styles: a fresh library object (the
// file is parsed and checked) and a repeated read served from the cache.
#include "templates/style_library.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace ombrine;

// Five hundred styles keyed by id. The counter fills the last twelve digits, with zero padding, so
// every id is distinct. Half of the styles are italic, which keeps the entries from being
// identical.
Json five_hundred_styles()
{
    Json styles = Json::object();
    for (int i = 0; i < 500; ++i) {
        char id[64];
        std::snprintf(id, sizeof id, "custom-00000000-0000-4000-8000-%012d", i);
        const std::string name = "Style " + std::to_string(i);
        styles[id] = { { "id", id }, { "displayName", name }, { "font", "Lora" }, { "size", 12 }, { "bold", false },
            { "italic", i % 2 == 0 }, { "underline", false }, { "strike", false }, { "vertical", nullptr },
            { "color", nullptr }, { "highlight", nullptr }, { "outlineLevel", 0 },
            { "paragraph",
                { { "alignment", 1 }, { "firstLine", 360 }, { "left", 0 }, { "right", 0 }, { "before", 0 },
                    { "after", 120 }, { "lineSpacing", 120 }, { "lineSpacingExact", nullptr },
                    { "lineSpacingMinimum", nullptr }, { "keepNext", false }, { "keepTogether", false },
                    { "pageBreakBefore", false }, { "style", name }, { "styleId", id } } } };
    }
    return styles;
}

void BM_StyleLibraryReadCold(benchmark::State &state)
{
    QTemporaryDir directory;
    // The file is written once, outside the timed loop, by a library object that is then
    // discarded.
    StyleLibrary(directory.path()).write(five_hundred_styles());
    for (auto _ : state) {
        // A new object on each pass has no cache, so every read parses and checks the file again.
        StyleLibrary library(directory.path());
        benchmark::DoNotOptimize(library.read());
    }
}
BENCHMARK(BM_StyleLibraryReadCold)->Unit(benchmark::kMillisecond);

void BM_StyleLibraryReadCached(benchmark::State &state)
{
    QTemporaryDir directory;
    StyleLibrary library(directory.path());
    library.write(five_hundred_styles());
    // This first read fills the cache before timing, so the loop measures only cached reads.
    library.read();
    for (auto _ : state)
        benchmark::DoNotOptimize(library.read());
}
BENCHMARK(BM_StyleLibraryReadCached)->Unit(benchmark::kMicrosecond);

} // namespace
