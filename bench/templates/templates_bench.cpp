// Templates: building documents, drawing thumbnails, opening the gallery,
// and personal templates as large as the reference novel.
#include "manuscript_generator.h"
#include "model/package.h"
#include "templates/document_templates.h"
#include "templates/template_gallery.h"
#include "templates/thumbnails.h"
#include "templates/user_templates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace ombrine;

void BM_CreateDocument(benchmark::State &state)
{
    const Template &chosen = TEMPLATES[std::size_t(state.range(0))];
    for (auto _ : state)
        benchmark::DoNotOptimize(create_document(chosen.id));
    state.SetLabel(chosen.id);
}
BENCHMARK(BM_CreateDocument)->DenseRange(0, 12)->Unit(benchmark::kMillisecond);

// What a card costs when it comes into view: the document, laid out, page 1 drawn.
void BM_Thumbnail(benchmark::State &state)
{
    const Template &chosen = TEMPLATES[std::size_t(state.range(0))];
    for (auto _ : state)
        benchmark::DoNotOptimize(preview(chosen.id, QString(), 1.0));
    state.SetLabel(chosen.id);
}
BENCHMARK(BM_Thumbnail)->DenseRange(0, 12)->Unit(benchmark::kMillisecond);

class PaintSpy : public QObject
{
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        painted = painted || event->type() == QEvent::Paint;
        return false;
    }
};

// From construction to the first painted cards (iteration time), and on until
// every visible card has its thumbnail (counter).
void BM_GalleryFirstPaint(benchmark::State &state)
{
    QTemporaryDir location;
    double thumbnails_ms = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        TemplateGallery gallery(location.path());
        PaintSpy spy;
        gallery.cards()->viewport()->installEventFilter(&spy);
        gallery.show();
        while (!spy.painted)
            QCoreApplication::processEvents();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        while (gallery.thumbnails_pending())
            QCoreApplication::processEvents();
        thumbnails_ms += double(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["all_visible_thumbnails_ms"] = thumbnails_ms / double(state.iterations());
}
BENCHMARK(BM_GalleryFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

// 29 small personal templates and one made from the reference novel.
class PersonalTemplates
{
public:
    PersonalTemplates()
    {
        for (int i = 0; i < 29; ++i)
            save_user_template(directory.path(), create_document(TEMPLATES[std::size_t(i % 13)].id),
                QStringLiteral("Template %1").arg(i));
        save_user_template(
            directory.path(), bench::generate_manuscript(bench::REFERENCE_NOVEL_WORDS), QStringLiteral("The novel"));
    }
    QTemporaryDir directory;
};

// The gallery's worker job: every template read and checked, first pages kept.
void BM_ListPersonalTemplates(benchmark::State &state)
{
    static PersonalTemplates templates;
    for (auto _ : state) {
        std::size_t pages = 0;
        const auto listed
            = list_user_templates(templates.directory.path(), [&pages](const UserTemplate &, Project &&p) {
                  pages += first_page_part(user_document_from(std::move(p))).blocks.size();
              });
        if (listed.size() != 30)
            state.SkipWithError("expected 30 templates");
        benchmark::DoNotOptimize(pages);
    }
}
BENCHMARK(BM_ListPersonalTemplates)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveNovelAsTemplate(benchmark::State &state)
{
    const Project novel = bench::generate_manuscript(bench::REFERENCE_NOVEL_WORDS);
    QTemporaryDir location;
    for (auto _ : state)
        benchmark::DoNotOptimize(save_user_template(location.path(), novel, QStringLiteral("The novel")));
}
BENCHMARK(BM_SaveNovelAsTemplate)->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole process, start to exit, as a batch job sees it.
void BM_NewFromTemplateProcess(benchmark::State &state)
{
    QTemporaryDir directory;
    const QString out = directory.filePath(QStringLiteral("out.pdf"));
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral(OMBRINE_PROGRAM),
            { QStringLiteral("--new-from-template"), QStringLiteral("novel-manuscript"), out });
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            state.SkipWithError("the program failed");
    }
}
BENCHMARK(BM_NewFromTemplateProcess)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
