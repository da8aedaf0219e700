// Every ebook we write goes through the independent EPUB validator, which must
// report nothing at all: no error, no warning.

#include "export/epub_fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace ombrine;
using namespace ombrine::test;

namespace {

// Fixed path of the validator jar; when nothing is installed there the test fails at once instead
// of being skipped.
constexpr const char *VALIDATOR = "/usr/share/java/epubcheck.jar";

// One parameter of the suite: name becomes the test name through the generator at the end, make
// builds a fresh project on each run, and embed_fonts decides whether the exporter is given a
// fonts directory.
struct Case
{
    const char *name;
    Project (*make)();
    bool embed_fonts = false;
};

Project empty_document() { return new_project("document"); }

// An empty title, an empty level-two heading and a level-three heading, with no level-one heading
// anywhere, so the ebook's table of contents must be built without a top level.
Project headings_only_at_level_two()
{
    Project project = new_project("book");
    project.manifest["title"] = "";
    project.blocks = { heading("", 2), text_block("Text under an empty heading."), heading("Deep first", 3) };
    return project;
}

// Four pictures with different layouts and widths. Three get bytes from picture_bytes for a named
// format and the fourth holds plain text, so the ebook must still validate when one picture cannot
// be decoded.
Project pictures_of_every_kind()
{
    Project project = new_project("document");
    const std::string webp = uid(), bmp = uid(), gif = uid(), broken = uid();
    project.blocks = { block(Json::array({ { { "image", { { "id", webp }, { "width", 2000 } } } },
        { { "image", { { "id", bmp }, { "layout", "topbottom" }, { "floatWidth", 3000 } } } },
        { { "image", { { "id", gif }, { "layout", "square" }, { "x", 20 }, { "floatWidth", 1000 } } } },
        { { "image", { { "id", broken }, { "width", 1000 } } } } })) };
    project.extra["images/" + webp] = picture_bytes("WEBP");
    project.extra["images/" + bmp] = picture_bytes("BMP");
    project.extra["images/" + gif] = picture_bytes("GIF");
    project.extra["images/" + broken] = "not a picture";
    return project;
}

class Validator : public ::testing::TestWithParam<Case>
{
};

} // namespace

// Writes the ebook into a temporary directory and runs the validator with java -jar. Stdout and
// stderr are merged so the report printed on failure holds everything. The exit code alone is not
// relied on: the phrase "No errors or warnings detected" must also appear.
TEST_P(Validator, AcceptsTheEbookWithNothingToReport)
{
    ASSERT_TRUE(QFile::exists(QLatin1String(VALIDATOR))) << "the validator is missing; run tools/install-deps.sh --tests";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.epub"));
    EpubOptions options;
    options.fallback_title = QStringLiteral("book");
    if (GetParam().embed_fonts)
        options.fonts_directory = QStringLiteral(OMBRINE_SOURCE_DIR "/assets/fonts");
    write_epub(GetParam().make(), path, options);

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("java"), { QStringLiteral("-jar"), QLatin1String(VALIDATOR), path });
    // Waits up to 120 seconds (120000 ms); a validator still running after that stops the test
    // here.
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString report = QString::fromUtf8(process.readAll());
    EXPECT_EQ(process.exitCode(), 0) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("No errors or warnings detected"))) << report.toStdString();
}

// The lambda turns each Case's name into the test name, e.g.
// Ebooks/Validator.AcceptsTheEbookWithNothingToReport/RichBookWithFonts.
INSTANTIATE_TEST_SUITE_P(Ebooks, Validator,
    ::testing::Values(Case { "RichBook", &rich_book }, Case { "RichBookWithFonts", &rich_book, true },
        Case { "EmptyDocument", &empty_document }, Case { "HeadingsWithoutLevelOne", &headings_only_at_level_two },
        Case { "PicturesOfEveryKind", &pictures_of_every_kind }),
    [](const auto &info) { return std::string(info.param.name); });
