/*
 * Measures the publishing code on the generator's reference novel with Google Benchmark.
 * In-process cases time parsing, print layout, page painting, content and quality scans,
 * fingerprinting, reading-edition packaging and the live preview. Whole-program cases go through a
 * Launcher forked during static initialization. For each request, the Launcher execs the program
 * and sends back its wall time, CPU time and peak resident memory. The saved novel file, its plain
 * text and a live QTextDocument are each built on first use and then shared by the benchmarks that
 * need them.
 */
#include "manuscript_generator.h"

#include "model/package.h"
#include "model/manuscript_hooks.h"
#include "model/mapping.h"
#include "publishing/content_checker.h"
#include "publishing/content_revision.h"
#include "publishing/editions.h"
#include "publishing/preflight.h"
#include "publishing/manuscript_fingerprint.h"
#include "publishing/plain_cover.h"
#include "publishing/print_layout.h"
#include "publishing/publication_package.h"
#include "publishing/quality_check.h"
#include "publishing/read_edition_settings.h"
#include "publishing/reading_preview.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QTextBrowser>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace ombrine;
using namespace ombrine::publishing;

namespace {

// Builds the edition the layout benchmarks print: the stored metadata's setup and front matter,
// tied to the novel's current source revision.
Json current_edition()
{
    const Json stored = metadata(bench::reference_novel());
    return new_edition(stored["setup"], stored["frontMatter"], source_revision(bench::reference_novel()));
}

void BM_Parse(benchmark::State &state)
{
    for (auto _ : state) {
        // The counter is overwritten on every iteration, so the reported section count is the last
        // parse's.
        const Book book = parse(bench::reference_novel());
        state.counters["sections"] = double(book.sections.size());
    }
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SourceRevision(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(source_revision(bench::reference_novel()));
}
BENCHMARK(BM_SourceRevision)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The whole body, step by step, with the slowest single step.
void BM_FullBodyLayout(benchmark::State &state)
{
    const Book book = parse(bench::reference_novel());
    const Json edition = current_edition();
    // Reads CPU time used by this thread alone, in milliseconds; for example 2 s and 500000 ns
    // give 2000.5. Set beside the wall clock, it shows how much of a step was spent off the CPU.
    const auto thread_cpu_ms = [] {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    };
    // Both maxima are locals, so each repetition starts again from zero.
    double slowest = 0, slowest_cpu = 0;
    std::size_t pages = 0;
    for (auto _ : state) {
        PrintLayout layout(book, edition, true);
        auto steps = layout.build();
        QElapsedTimer step;
        // Each call to next() runs one layout step; the final call, the one that returns no value,
        // is timed too.
        for (;;) {
            step.start();
            const double cpu = thread_cpu_ms();
            const bool more = steps.next().has_value();
            // nsecsElapsed is wall time in nanoseconds, divided down to milliseconds to match the
            // CPU figure.
            slowest = std::max(slowest, double(step.nsecsElapsed()) / 1e6);
            slowest_cpu = std::max(slowest_cpu, thread_cpu_ms() - cpu);
            if (!more)
                break;
        }
        pages = layout.pages().size();
    }
    state.counters["pages"] = double(pages);
    state.counters["slowest_step_ms"] = slowest;
    state.counters["slowest_step_cpu_ms"] = slowest_cpu;
}
// Iterations(1) makes each repetition exactly one full layout, so the slowest step is taken within
// that single pass.
BENCHMARK(BM_FullBodyLayout)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// One page painted, cycling through the whole book.
void BM_DrawPage(benchmark::State &state)
{
    // The layout is run to completion before timing, so the loop measures painting only.
    PrintLayout layout(parse(bench::reference_novel()), current_edition(), true);
    auto steps = layout.build();
    while (steps.next()) { }
    const PageMeasures &m = layout.measures();
    // The image is sized from the layout's page measures and painted over on every iteration, so
    // no allocation falls inside the timed loop.
    QImage image(int(m.page_width), int(m.page_height), QImage::Format_ARGB32_Premultiplied);
    int page = 0;
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        layout.draw_page(painter, page);
        // Wraps to page 0 after the last page; with 300 pages, page 299 is followed by page 0.
        page = (page + 1) % int(layout.pages().size());
    }
}
BENCHMARK(BM_DrawPage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Runs of the program, started by a small process forked before this one
// allocates anything: a child inherits its starter's memory high-water mark at
// exec, so starting the program from here would report this process's peak.
class Launcher
{
public:
    // What one program run reports back over the reply pipe, copied as raw bytes; both processes
    // come from the same binary, so the layout matches.
    struct Run
    {
        // Keeps -1 when the fork or wait4 fails, so a failed launch never looks like an exit
        // status of 0.
        int status = -1;
        double seconds = 0;
        double cpu_seconds = 0;
        double peak_mib = 0;
    };

    // The child keeps the read end of requests and the write end of replies; the parent keeps the
    // opposite ends. If a pipe fails, m_pid stays -1 and every run() returns nullopt.
    Launcher()
    {
        if (pipe(m_request) != 0 || pipe(m_reply) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(m_request[1]);
            close(m_reply[0]);
            serve();
            // _exit skips static destructors, so the forked copy never tears down state it shares
            // with the parent.
            _exit(0);
        }
        close(m_request[0]);
        close(m_reply[1]);
    }

    ~Launcher()
    {
        // Closing the request pipe makes serve's next read_all reach end of file, so the child
        // leaves its loop and exits. The waitpid call then reaps it.
        if (m_pid > 0) {
            close(m_request[1]);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // Sends a 32-bit length followed by the argument bytes, then blocks until the reply struct
    // arrives. Returns nullopt if the launcher never started or either pipe transfer fails.
    std::optional<Run> run(const std::string &arguments) // NUL-separated
    {
        const std::uint32_t size = std::uint32_t(arguments.size());
        Run result;
        if (m_pid <= 0 || !write_all(m_request[1], &size, sizeof size)
            || !write_all(m_request[1], arguments.data(), size) || !read_all(m_reply[0], &result, sizeof result))
            return std::nullopt;
        return result;
    }

private:
    // Moves all `size` bytes through read() or write(), or fails.
    template <typename Transfer> static bool all(Transfer transfer, int fd, void *data, std::size_t size)
    {
        char *at = static_cast<char *>(data);
        while (size > 0) {
            const ssize_t done = transfer(fd, at, size);
            // A return of 0 (end of file) or an error both count as failure, so a closed peer ends
            // the transfer instead of looping.
            if (done <= 0)
                return false;
            at += done;
            size -= std::size_t(done);
        }
        return true;
    }
    static bool write_all(int fd, const void *data, std::size_t size)
    {
        // write takes a const buffer, but the shared helper takes void*; the cast only fits the
        // signature.
        return all(::write, fd, const_cast<void *>(data), size);
    }
    static bool read_all(int fd, void *data, std::size_t size) { return all(::read, fd, data, size); }

    void serve()
    {
        std::uint32_t size = 0;
        // Serves requests until the parent closes its end; a length with no following bytes also
        // ends the loop.
        while (read_all(m_request[0], &size, sizeof size)) {
            std::string arguments(size, '\0');
            if (!read_all(m_request[0], arguments.data(), size))
                return;
            // argv[0] is the program path, followed by one pointer per NUL-terminated argument in
            // the buffer. With "--preflight\0file\0", the pointers sit at offsets 0 and 12.
            std::vector<char *> argv { const_cast<char *>(OMBRINE_PROGRAM) };
            for (std::size_t at = 0; at < arguments.size(); at += std::strlen(arguments.data() + at) + 1)
                argv.push_back(arguments.data() + at);
            argv.push_back(nullptr);
            Run result;
            const auto start = std::chrono::steady_clock::now();
            const pid_t child = fork();
            if (child == 0) {
                const int null = open("/dev/null", O_WRONLY);
                // The program's standard output goes to /dev/null so its output does not mix with
                // the benchmark report.
                dup2(null, 1);
                execv(OMBRINE_PROGRAM, argv.data());
                // Reached only if execv fails; 127 then shows up as a nonzero exit status.
                _exit(127);
            }
            rusage usage {};
            if (child > 0 && wait4(child, &result.status, 0, &usage) == child) {
                result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                // On Linux, ru_maxrss is in kilobytes, so dividing by 1024 gives MiB.
                result.peak_mib = double(usage.ru_maxrss) / 1024.0;
                // CPU time is user plus system time of the reaped child, with seconds and
                // microseconds summed separately.
                result.cpu_seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                    + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
            }
            if (!write_all(m_reply[1], &result, sizeof result))
                return;
        }
    }

    pid_t m_pid = -1;
    int m_request[2] = { -1, -1 };
    int m_reply[2] = { -1, -1 };
};

// A namespace-scope object, so the fork happens during static initialization, before the
// benchmarks allocate anything.
Launcher launcher; // before main, while this process is still small

// Wall time and peak memory of one run of the program.
void run_program(benchmark::State &state, const std::vector<std::string> &arguments, int also_success = 0)
{
    std::string joined;
    for (const std::string &argument : arguments)
        joined += argument + '\0';
    for (auto _ : state) {
        const auto run = launcher.run(joined);
        if (!run || !WIFEXITED(run->status) || (WEXITSTATUS(run->status) != 0 && WEXITSTATUS(run->status) != also_success)) {
            state.SkipWithError("the program failed");
            break;
        }
        // With UseManualTime, the reported time is the child's wall time from fork to reap, not
        // the time spent in this loop.
        state.SetIterationTime(run->seconds);
        state.counters["peak_rss_MiB"] = run->peak_mib;
        state.counters["cpu_s"] = run->cpu_seconds; // what the machine's load cannot inflate much
    }
}

const QString &novel_file()
{
    // Static, so the directory and the novel written into it last until the process exits, and all
    // process benchmarks share one file.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("novel.omd"));
        safe_save(file, bench::reference_novel());
        return file;
    }();
    return path;
}

void BM_ConvertEditionProcess(benchmark::State &state)
{
    // The PDF is written beside the novel in the same temporary directory.
    const std::string pdf = (QFileInfo(novel_file()).absolutePath() + QStringLiteral("/proof.pdf")).toStdString();
    run_program(state, { "--convert", novel_file().toStdString(), pdf, "--edition", "current" });
}
BENCHMARK(BM_ConvertEditionProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_PreflightProcess(benchmark::State &state)
{
    run_program(state, { "--preflight", novel_file().toStdString() });
}
BENCHMARK(BM_PreflightProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The novel's document text, as the publish flow scans it.
const QString &novel_text()
{
    // Built once, on the first call from any benchmark, and shared by the content scan and the
    // quality check.
    static const QString text = [] {
        QTextDocument document;
        populate(document, bench::reference_novel(), manuscript_hooks());
        return document.toPlainText();
    }();
    return text;
}

// Later repetitions reuse the process's pattern cache; the first is the cold load.
void BM_LexiconLoad(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ContentChecker().version());
}
// ReportAggregatesOnly is left off so each repetition is reported on its own and the cold first
// load stays visible.
BENCHMARK(BM_LexiconLoad)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_ContentScan(benchmark::State &state)
{
    // Constructed before the loop, so loading the lexicon is kept out of the scan timing.
    const ContentChecker checker;
    const QString &text = novel_text();
    for (auto _ : state) {
        const Json result = checker.scan(text);
        state.counters["findings"] = double(result["totalFindings"].get<int>());
    }
    state.counters["phrases"] = double(checker.phrase_count());
}
BENCHMARK(BM_ContentScan)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_CheckContentProcess(benchmark::State &state)
{
    // Exit status 3 is accepted as well as 0.
    run_program(state, { "--check-content", novel_file().toStdString() }, 3);
}
BENCHMARK(BM_CheckContentProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The novel as a live document, the way the publish flow reads it.
QTextDocument &novel_document()
{
    // Populated once and kept for the whole process; the packaging, fingerprint and preview
    // benchmarks all read this same document.
    static QTextDocument *document = [] {
        auto *made = new QTextDocument;
        populate(*made, bench::reference_novel(), manuscript_hooks());
        return made;
    }();
    return *document;
}

void BM_BuildReadingEdition(benchmark::State &state)
{
    publishing::PackageSource source;
    // The package reads the shared document through a pointer, so the document must outlive the
    // source.
    source.document = &novel_document();
    source.project_id = "6f0e2c1a-1111-4222-8333-944445555666";
    source.draft = Json { { "readEdition", theme_settings("Classic") } };
    // The inputs are fixed, so every iteration builds the same package and the size counter
    // reflects that one build.
    source.cover = plain_cover(QStringLiteral("The Reference Novel"), QStringLiteral("A. Writer"));
    source.fingerprint = QByteArray(64, '0');
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = std::size_t(build_package(source).bytes.size());
    state.counters["package_MiB"] = double(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_BuildReadingEdition)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ManuscriptFingerprint(benchmark::State &state)
{
    QTextDocument &document = novel_document();
    for (auto _ : state)
        benchmark::DoNotOptimize(manuscript_fingerprint(document));
}
BENCHMARK(BM_ManuscriptFingerprint)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_QualityCheck(benchmark::State &state)
{
    const QString &text = novel_text();
    for (auto _ : state) {
        const QualityReport report = quality_check(text);
        state.counters["words"] = double(report.words);
    }
}
BENCHMARK(BM_QualityCheck)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One refresh of the live reading preview as the writer sees it: the blocks
// read, the page written, and the view showing its first screen (the view
// lays out the rest in the background).
void BM_LivePreviewRefresh(benchmark::State &state)
{
    QTextDocument &document = novel_document();
    const QString ornaments = QStringLiteral(OMBRINE_SOURCE_DIR "/assets/read_ornaments");
    QTextBrowser view;
    view.resize(560, 640);
    // Showing the view and processing events before the loop keeps window creation and the first
    // layout out of the timed refreshes.
    view.show();
    QCoreApplication::processEvents();
    bool traditional = false;
    for (auto _ : state) {
        // Alternate themes so that every refresh changes what is shown.
        traditional = !traditional;
        view.setHtml(publishing::reading_preview_html(
            publishing::preview_blocks(document), theme_settings(traditional ? "Traditional" : "Classic"), ornaments));
        // repaint paints at once instead of scheduling an update, so the time includes drawing the
        // first screen.
        view.viewport()->repaint();
    }
}
BENCHMARK(BM_LivePreviewRefresh)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_ConvertReadingEditionProcess(benchmark::State &state)
{
    const std::string omr = (QFileInfo(novel_file()).absolutePath() + QStringLiteral("/novel.omr")).toStdString();
    // The same convert option as the PDF case, with an .omr output path and no --edition argument.
    run_program(state, { "--convert", novel_file().toStdString(), omr });
}
BENCHMARK(BM_ConvertReadingEditionProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
