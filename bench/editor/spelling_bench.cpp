/*
 * Benchmarks the spelling dictionary on its own and the spellchecker attached to an editor.
 * fresh_words builds one shuffled list of distinct words from the system Hunspell list plus
 * letter-swapped variants; the per-word lookups and fresh_manuscript both draw on it. Scene opens
 * an editor at half zoom, scrolled to the middle, and attach hands back a Spellchecker whose pause
 * is long enough that only the benchmark starts scans. scan_ms calls start() and turns the event
 * loop until busy() reports false, so one measurement covers every batch and the gaps between
 * them.
 */
#include "manuscript_generator.h"

#include "analysis/checked_words.h"
#include "analysis/spelling_dictionary.h"
#include "editor/paged_editor.h"
#include "editor/spellchecker.h"
#include "common/ids.h"
#include "model/package.h"
#include "layout/book_layout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace ombrine;

namespace {

// Distinct words as a writer types them: every second one a word of the
// system dictionary's own list, the others the same with two letters swapped
// (mostly misspelt), in a fixed shuffled order.
const QStringList &fresh_words()
{
    // Built on first use and shared by every benchmark afterwards; if the dictionary file cannot
    // be opened, the list stays empty.
    static const QStringList words = [] {
        QFile file(QStringLiteral("/usr/share/hunspell/en_US.dic"));
        QStringList list;
        if (!file.open(QIODevice::ReadOnly))
            return list;
        QSet<QString> seen;
        // Skips repeats and anything is_checked_word rejects, so each entry appears once and is a
        // word the checker would examine.
        auto keep = [&](const QString &word) {
            if (!seen.contains(word) && is_checked_word(word)) {
                seen.insert(word);
                list << word;
            }
        };
        file.readLine(); // the count
        while (!file.atEnd()) {
            // Lines take the form word/flags; only the part before the first slash is kept,
            // trimmed.
            const QString word = QString::fromUtf8(file.readLine()).section(QLatin1Char('/'), 0, 0).trimmed();
            // The swap below touches indices 1 and 2, so words shorter than three letters are
            // skipped: "cat" gives "cta", while "at" is dropped.
            if (word.size() < 3)
                continue;
            keep(word);
            QString swapped = word;
            std::swap(swapped[1], swapped[2]);
            keep(swapped);
        }
        // The fixed seed 7 gives the same order on every run, so the results can be compared.
        std::mt19937 random(7);
        std::shuffle(list.begin(), list.end(), random);
        return list;
    }();
    return words;
}

// A manuscript of nothing but words the checker has not seen.
Project fresh_manuscript()
{
    Project project = new_project("book");
    const QStringList &words = fresh_words();
    // Makes paragraphs of 80 words and stops once 40000 words are used, so at most 500 paragraphs;
    // leftover words that do not fill a paragraph are dropped, and 1000 words give 12 paragraphs.
    for (qsizetype i = 0; i + 80 <= words.size() && i < 40000; i += 80)
        project.blocks.push_back({ { "id", uid() }, { "type", "paragraph" },
            { "runs", Json::array({ { { "text", words.mid(i, 80).join(QLatin1Char(' ')).toStdString() } } }) } });
    return project;
}

// Each timed call asks about a word not yet put to this dictionary instance; once the list runs
// out, a new instance is built with timing paused and the list starts over.
void misspelled_new_word(benchmark::State &state)
{
    QTemporaryDir dir;
    auto dictionary = std::make_unique<SpellingDictionary>(dir.path());
    const QStringList &words = fresh_words();
    qsizetype next = 0;
    for (auto _ : state) {
        if (next == words.size()) {
            state.PauseTiming();
            dictionary = std::make_unique<SpellingDictionary>(dir.path());
            next = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(dictionary->misspelled(words[next++]));
    }
    state.counters["distinct_words"] = double(words.size());
}
BENCHMARK(misspelled_new_word)->Unit(benchmark::kMicrosecond);

// Asks about the first 5000 words once before timing, then cycles through them, so each timed call
// repeats a question.
void misspelled_cached(benchmark::State &state)
{
    QTemporaryDir dir;
    SpellingDictionary dictionary(dir.path());
    const QStringList words = fresh_words().mid(0, 5000);
    for (const QString &word : words)
        dictionary.misspelled(word);
    qsizetype next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(dictionary.misspelled(words[next]));
        next = (next + 1) % words.size();
    }
}
BENCHMARK(misspelled_cached)->Unit(benchmark::kMicrosecond);

void suggestions_for_nonsense(benchmark::State &state)
{
    QTemporaryDir dir;
    SpellingDictionary dictionary(dir.path());
    const QString nonsense = QStringLiteral("qzxvbrmlkjhgfdsapoiuytrewqzxcv"); // 30 letters
    for (auto _ : state)
        benchmark::DoNotOptimize(dictionary.suggestions(nonsense));
}
// Wall-clock time, since suggestion lookups may do work outside the calling thread's CPU time.
BENCHMARK(suggestions_for_nonsense)->Unit(benchmark::kMillisecond)->UseRealTime();

struct Scene
{
    // Declared before editor, so it is destroyed after it and the directory outlives the editor
    // and any checker it uses.
    QTemporaryDir dir;
    std::unique_ptr<PagedEditor> editor;

    // An editor over the novel showing two whole pages, in the middle of the book.
    explicit Scene(const Project &project = bench::reference_novel())
    {
        editor = std::make_unique<PagedEditor>();
        editor->resize(1400, 1000);
        editor->show();
        editor->set_project(project);
        editor->set_zoom(50);
        editor->repaginate();
        scroll_to(0.5);
    }

    void scroll_to(double fraction)
    {
        QScrollBar *bar = editor->verticalScrollBar();
        // Sets the position as a fraction of the scroll range; processing events lets the editor
        // react to the scroll before anything is measured.
        bar->setValue(int(bar->maximum() * fraction));
        QApplication::processEvents();
    }

    std::unique_ptr<Spellchecker> attach()
    {
        // A long pause: only the benchmark starts scans.
        return std::make_unique<Spellchecker>(*editor, dir.path(), SpellcheckOptions { 600000, 10 });
    }

    // start() until the last batch, with the batches' 10 ms gaps.
    static double scan_ms(Spellchecker &checker, int *batches = nullptr)
    {
        // turns starts at 1 for start() and grows by one for each time the loop wakes;
        // WaitForMoreEvents sleeps until an event arrives, such as the batch timer, so the loop
        // does not spin.
        QElapsedTimer timer;
        timer.start();
        checker.start();
        int turns = 1;
        while (checker.busy()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            ++turns;
        }
        if (batches)
            *batches = turns;
        return timer.nsecsElapsed() / 1e6;
    }
};

void one_batch_of_new_words(benchmark::State &state)
{
    Scene scene(fresh_manuscript());
    std::unique_ptr<Spellchecker> checker;
    for (auto _ : state) {
        // Only the single batch() call is timed; replacing the checker, running start() and
        // reading the question count all happen with timing paused.
        state.PauseTiming();
        checker.reset();
        checker = scene.attach(); // nothing known yet
        checker->start(); // queues the pages and runs the first batch
        const long long asked = checker->dictionary().questions();
        state.ResumeTiming();
        checker->batch();
        // The dictionary questions asked during that one batch, which here are words the checker
        // has not met before.
        state.counters["new_words"] = double(checker->dictionary().questions() - asked);
    }
}
BENCHMARK(one_batch_of_new_words)->Unit(benchmark::kMillisecond)->Iterations(15);

void full_scan_of_two_pages(benchmark::State &state)
{
    Scene scene;
    state.counters["visible_pages"] = double(scene.editor->visible_pages().size());
    state.counters["words"] = double(bench::REFERENCE_NOVEL_WORDS);
    std::unique_ptr<Spellchecker> checker;
    for (auto _ : state) {
        state.PauseTiming();
        checker.reset();
        checker = scene.attach();
        state.ResumeTiming();
        int turns = 0;
        // UseManualTime reports only the scan time; scan_ms gives milliseconds, so dividing by 1e3
        // gives the seconds that SetIterationTime expects.
        state.SetIterationTime(Scene::scan_ms(*checker, &turns) / 1e3);
        state.counters["marked"] = double(scene.editor->spelling.size());
        state.counters["event_turns"] = turns;
    }
}
BENCHMARK(full_scan_of_two_pages)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

// Scans at 0.5 and then at 0.52 before timing, so every timed scan covers pages the checker has
// already checked; the loop switches between the two positions, 15 times each over 30 iterations.
void scrolling_back_over_checked_pages(benchmark::State &state)
{
    Scene scene;
    auto checker = scene.attach();
    Scene::scan_ms(*checker);
    scene.scroll_to(0.52);
    Scene::scan_ms(*checker);
    bool back = true;
    for (auto _ : state) {
        state.PauseTiming();
        scene.scroll_to(back ? 0.5 : 0.52);
        back = !back;
        state.ResumeTiming();
        state.SetIterationTime(Scene::scan_ms(*checker) / 1e3);
    }
}
BENCHMARK(scrolling_back_over_checked_pages)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

} // namespace
