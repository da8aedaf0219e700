// Importing the reference novel (120,000 words) from a Word file written by an
// independent word processor; the file is made once per run from generated HTML.

#include "importers/docx_import.h"
#include "manuscript_generator.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using ombrine::Json;

QByteArray escaped(const std::string &text)
{
    // Escapes <, > and & so manuscript text cannot turn into markup.
    return QString::fromStdString(text).toHtmlEscaped().toUtf8();
}

QByteArray novel_html(int words)
{
    const ombrine::Project project = ombrine::bench::generate_manuscript(words);
    QByteArray html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>\n";
    for (const Json &block : project.blocks) {
        // Scene breaks become a centered "* * *" paragraph.
        if (block.value("type", "") == "sceneBreak") {
            html += "<p style=\"text-align:center\">* * *</p>\n";
            continue;
        }
        const std::string style = block.value("paragraph", Json::object()).value("style", "Normal");
        // Styles beginning with "Heading" map to h plus their last character, so "Heading2"
        // becomes h2. Every other style becomes p.
        const QByteArray tag = style.rfind("Heading", 0) == 0 ? "h" + QByteArray(1, style.back()) : "p";
        html += "<" + tag + ">";
        for (const Json &run : block.value("runs", Json::array())) {
            // Runs without text contribute nothing. Italic runs are wrapped in <i>.
            if (!run.contains("text"))
                continue;
            const QByteArray text = escaped(run["text"].get<std::string>());
            html += run.value("italic", false) ? "<i>" + text + "</i>" : text;
        }
        html += "</" + tag + ">\n";
    }
    return html + "</body></html>\n";
}

// The converted file, made once; empty when no converter is installed.
QString novel_docx()
{
    // Statics keep the directory and result for the whole process, so conversion runs at most once
    // when it succeeds. After a failure, made stays empty and the next call tries again.
    static QTemporaryDir dir;
    static QString made;
    if (!made.isEmpty())
        return made;
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        return {};
    QFile html(dir.filePath(QStringLiteral("novel.html")));
    if (!html.open(QIODevice::WriteOnly))
        return {};
    html.write(novel_html(ombrine::bench::REFERENCE_NOVEL_WORDS));
    html.close();
    QProcess process;
    process.start(office,
        { QStringLiteral("--headless"),
            QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
            QStringLiteral("--convert-to"), QStringLiteral("docx:MS Word 2007 XML"), QStringLiteral("--outdir"),
            dir.path(), html.fileName() });
    // Waits up to 600,000 ms, ten minutes, then kills the converter.
    if (!process.waitForFinished(600000))
        process.kill();
    const QString docx = dir.filePath(QStringLiteral("novel.docx"));
    // Success is judged only by the output file existing.
    if (QFile::exists(docx))
        made = docx;
    return made;
}

void BM_ImportNovelDocx(benchmark::State &state)
{
    const QString path = novel_docx();
    if (path.isEmpty()) {
        // Without the file, the benchmark reports an error instead of timing anything.
        state.SkipWithError("no office converter to write the Word file");
        return;
    }
    std::size_t blocks = 0;
    for (auto _ : state) {
        const ombrine::ImportResult result = ombrine::import_docx(path);
        blocks = result.project.blocks.size();
        benchmark::DoNotOptimize(blocks);
    }
    state.counters["blocks"] = double(blocks);
    state.counters["bytes"] = double(QFile(path).size());
}
// Five imports per repetition, three repetitions, and only the aggregate statistics are reported.
BENCHMARK(BM_ImportNovelDocx)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace
