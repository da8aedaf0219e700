// Text flowing around pictures on the reference novel: building the flow,
// moving a picture, scanning for objects, and PDF output with and without
// wrapped pictures.
#include "manuscript_generator.h"

#include "layout/book_layout.h"
#include "layout/image_flow.h"
#include "layout/object_scan.h"
#include "layout/pdf_export.h"

#include "common/ids.h"
#include "model/fonts.h"
#include "model/format_properties.h"
#include "model/manuscript_hooks.h"
#include "model/mapping.h"
#include "model/package.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

using namespace ombrine;

namespace {

QByteArray photograph()
{
    QImage image(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The reference novel with `count` square pictures, the first on page 40 and
// the others on every 30th page after it.
Project novel_with_pictures(int count)
{
    Project project = bench::generate_manuscript(bench::REFERENCE_NOVEL_WORDS);
    const QByteArray bytes = count ? photograph() : QByteArray();
    for (int i = 0; i < count; ++i) {
        const std::string id = uid();
        project.extra["images/" + id] = bytes;
        Json &block = project.blocks[size_t(10 + i)];
        block["runs"].push_back({ { "image",
            { { "id", id }, { "layout", "square" }, { "page", 40 + 30 * i }, { "x", 96 }, { "y", 300 },
                { "floatWidth", 3600 }, { "floatHeight", 2700 }, { "z", 0 } } } });
    }
    return project;
}

const Project &novel(int pictures)
{
    static const Project none = novel_with_pictures(0);
    static const Project one = novel_with_pictures(1);
    static const Project ten = novel_with_pictures(10);
    return pictures == 0 ? none : pictures == 1 ? one : ten;
}

std::unique_ptr<QTextDocument> populated(const Project &project)
{
    auto document = std::make_unique<QTextDocument>();
    populate(*document, project, manuscript_hooks());
    return document;
}

// Qt's layout, then the flow, from a fresh document.
void BM_FlowFirstLayout(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto document = populated(novel(1));
        state.ResumeTiming();
        BookLayout layout(document.get(), novel(1));
        state.counters["pages"] = layout.pages();
    }
    // The same book without the picture, laid out by Qt and protected pagination.
    auto plain = populated(novel(0));
    state.counters["pages_without_flow"] = BookLayout(plain.get(), novel(0)).pages();
}
BENCHMARK(BM_FlowFirstLayout)->Unit(benchmark::kMillisecond)->Iterations(3);

// The flow alone, every block shaped anew.
void BM_FlowFullBuild(benchmark::State &state)
{
    auto document = populated(novel(1));
    BookLayout layout(document.get(), novel(1));
    const auto *built = dynamic_cast<const ImageFlow *>(layout.flow());
    TextFlowInput input { document.get(), layout.body_width(), layout.body_height(), layout.page_geometry(),
        built->objects() };
    for (auto _ : state) {
        ImageFlow flow(input);
        state.counters["pages"] = flow.page_count();
    }
}
BENCHMARK(BM_FlowFullBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every revision scans the document for pictures and text boxes.
void BM_ObjectScan(benchmark::State &state)
{
    auto document = populated(novel(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(anchored_objects(*document));
}
BENCHMARK(BM_ObjectScan)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

// One drag update: the picture on page 40 moves, the layout follows.
void BM_FlowDragUpdate(benchmark::State &state)
{
    auto document = populated(novel(1));
    BookLayout layout(document.get(), novel(1));
    int position = -1;
    for (const AnchoredObject &object : anchored_objects(*document))
        position = object.position;
    QTextCursor cursor(document.get());
    cursor.setPosition(position);
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    QTextImageFormat format = cursor.charFormat().toImageFormat();
    int step = 0;
    for (auto _ : state) {
        format.setProperty(IMAGE_FLOAT_Y, 200.0 + (step++ % 40) * 7);
        cursor.joinPreviousEditBlock();
        cursor.setCharFormat(format);
        cursor.endEditBlock();
        benchmark::DoNotOptimize(layout.refresh());
    }
    state.counters["reshaped"] = dynamic_cast<const ImageFlow *>(layout.flow())->reshaped_blocks();
    state.counters["updates_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FlowDragUpdate)->Unit(benchmark::kMillisecond);

// One typed character, then the refresh the editor's timer asks for.
void BM_FlowTyping(benchmark::State &state)
{
    auto document = populated(novel(1));
    BookLayout layout(document.get(), novel(1));
    const int count = document->blockCount();
    const QTextBlock block = document->findBlockByNumber(std::clamp(int(state.range(0) * (count - 1) / 100), 1, count - 1));
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock);
    for (auto _ : state) {
        cursor.insertText(QStringLiteral("x"));
        benchmark::DoNotOptimize(layout.refresh());
    }
    state.counters["reshaped"] = dynamic_cast<const ImageFlow *>(layout.flow())->reshaped_blocks();
}
BENCHMARK(BM_FlowTyping)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// The whole book as PDF, with none or ten wrapped pictures.
void BM_PdfWithWrappedPictures(benchmark::State &state)
{
    const Project &project = novel(int(state.range(0)));
    for (auto _ : state) {
        auto document = populated(project);
        BookLayout layout(document.get(), project);
        state.counters["bytes"] = double(pdf_bytes(layout).size());
        state.counters["pages"] = layout.pages();
    }
}
BENCHMARK(BM_PdfWithWrappedPictures)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    load_fonts(QStringLiteral(OMBRINE_SOURCE_DIR "/assets/fonts"));
    // --write-novels=DIR saves the novel without and with ten wrapped pictures,
    // for timing the converter as a whole process.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-novels=", 15) == 0) {
            const QDir dir(QString::fromLocal8Bit(argv[i] + 15));
            safe_save(dir.filePath(QStringLiteral("novel.omd")), novel(0));
            safe_save(dir.filePath(QStringLiteral("novel-pictures.omd")), novel(10));
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
