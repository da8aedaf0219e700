// Help articles: loading a large set, searching it, and opening the help
// window until its first paint.

#include "help/help_center.h"
#include "help/help_content.h"

#include "common/json.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace ombrine;

namespace {

const char *const WORDS[] = { "page", "margin", "gutter", "chapter", "style", "heading", "export", "table", "font",
    "scene", "break", "history", "recovery", "print", "shortcut", "word", "list", "indent", "title", "author" };

// Twenty files of a hundred articles each, written like the shipped ones.
const QTemporaryDir &generated_help()
{
    static QTemporaryDir dir;
    static bool written = false;
    if (!written) {
        for (int file = 0; file < 20; ++file) {
            Json articles = Json::array();
            for (int i = 0; i < 100; ++i) {
                const int n = file * 100 + i;
                Json body = Json::array();
                for (int paragraph = 0; paragraph < 4; ++paragraph) {
                    std::string text;
                    for (int w = 0; w < 40; ++w)
                        text += std::string(WORDS[(n * 7 + paragraph * 3 + w * 11) % 20]) + (w % 9 == 8 ? ". " : " ");
                    body.push_back(text);
                }
                articles.push_back(Json { { "id", "article_" + std::to_string(n) },
                    { "title", std::string("About the ") + WORDS[n % 20] + " " + std::to_string(n) },
                    { "category", std::string("Category ") + std::to_string(n % 12) },
                    { "summary", std::string("How the ") + WORDS[(n + 3) % 20] + " works." }, { "body", body },
                    { "keywords", { WORDS[(n + 5) % 20], WORDS[(n + 9) % 20] } },
                    { "related", { "article_" + std::to_string((n + 1) % 2000) } } });
            }
            QFile out(dir.filePath(QStringLiteral("%1.json").arg(file, 2, 10, QLatin1Char('0'))));
            out.open(QIODevice::WriteOnly);
            out.write(encoded(articles));
        }
        written = true;
    }
    return dir;
}

void BM_LoadHelpSet(benchmark::State &state)
{
    const QString folder = generated_help().path();
    for (auto _ : state) {
        HelpContent content(folder);
        benchmark::DoNotOptimize(content.articles().size());
    }
    state.SetLabel("2,000 articles");
}
BENCHMARK(BM_LoadHelpSet)->Unit(benchmark::kMillisecond);

// A word in many titles and bodies, one in every summary, one nowhere (every
// text is read to the end), and an exact title.
void BM_SearchHelpSet(benchmark::State &state)
{
    static const HelpContent content(generated_help().path());
    const QString queries[] = { QStringLiteral("gutter"), QStringLiteral("Works"), QStringLiteral("zebra"),
        QStringLiteral("About the heading 19") };
    const QString &query = queries[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(content.search(query).size());
    state.SetLabel(query.toStdString());
}
BENCHMARK(BM_SearchHelpSet)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// From nothing to a painted help window: read the articles, build the window,
// open the home article and render it once.
void open_to_first_paint(benchmark::State &state, const QString &folder)
{
    for (auto _ : state) {
        auto content = std::make_shared<const HelpContent>(folder);
        HelpCenter center(content, {});
        center.open_article(QStringLiteral("welcome"));
        center.show();
        const QPixmap painted = center.grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        center.hide();
    }
}

void BM_HelpCenterFirstPaintShipped(benchmark::State &state)
{
    open_to_first_paint(state, QStringLiteral(OMBRINE_SOURCE_DIR "/assets/help"));
    state.SetLabel("shipped articles");
}
BENCHMARK(BM_HelpCenterFirstPaintShipped)->Unit(benchmark::kMillisecond);

void BM_HelpCenterFirstPaintLarge(benchmark::State &state)
{
    open_to_first_paint(state, generated_help().path());
    state.SetLabel("2,000 articles");
}
BENCHMARK(BM_HelpCenterFirstPaintLarge)->Unit(benchmark::kMillisecond);

} // namespace
