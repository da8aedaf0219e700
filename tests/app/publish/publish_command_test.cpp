/*
 * Runs the program as a subprocess with --convert and --check, then opens the resulting .omr zip
 * to check its manifest, HTML and cover. small_book saves a titled, authored project in a
 * temporary folder, and entry pulls one named member out of the package. The tests cover a
 * conversion the check accepts, a supplied cover and a draft that applies only to its own project.
 * They also check that failures exit with code 1, print a message and leave no file, while misused
 * options exit with code 2.
 */
#include "../program_run.h"

#include "common/atomic_file.h"
#include "common/ids.h"
#include "common/json.h"
#include "common/zip_archive.h"
#include "model/package.h"
#include "publishing/publication_package.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombrine;

namespace {

// Each block gets a fresh uid and a single text run; with a style, the paragraph properties take
// that style name and always styleId "heading1".
Json paragraph(const std::string &text, const char *style = nullptr)
{
    Json block { { "id", uid() }, { "type", "paragraph" }, { "paragraph", Json::object() },
        { "runs", Json::array({ Json { { "text", text } } }) } };
    if (style)
        block["paragraph"] = { { "style", style }, { "styleId", "heading1" } };
    return block;
}

// A small book saved as an .omd in `folder`.
QString small_book(
    const QTemporaryDir &folder, const std::vector<std::string> &chapters = { "The Crossing", "Landfall" })
{
    // Each chapter name adds three blocks: a Heading 1 paragraph, then two body paragraphs; an
    // empty list saves a book with no blocks.
    Project project = new_project("book");
    project.manifest["title"] = "The Harbour Lamps";
    project.manifest["author"] = "Ada Writer";
    for (const std::string &chapter : chapters) {
        project.blocks.push_back(paragraph(chapter, "Heading 1"));
        project.blocks.push_back(paragraph("The lamps were lit at dusk; nobody remembered who lit them."));
        project.blocks.push_back(paragraph("Part of me wanted to stay, she said."));
    }
    const QString path = folder.filePath(QStringLiteral("book.omd"));
    safe_save(path, project);
    return path;
}

QByteArray entry(const QString &package, const char *name)
{
    // Scans the zip entries in order and returns the first member whose name matches exactly, or
    // an empty QByteArray when none does.
    const ZipReader reader = ZipReader::from_file(package, QStringLiteral("publication"));
    for (const ZipEntryInfo &info : reader.entries())
        if (info.name == name)
            return reader.read(info);
    return {};
}

TEST(ReadingEditionCommand, ConvertsABookThatTheCheckAccepts)
{
    QTemporaryDir folder;
    const QString book = small_book(folder);
    const QString omr = folder.filePath(QStringLiteral("book.omr"));
    const test::ProgramRun convert = test::run_program({ "--convert", book, omr });
    ASSERT_EQ(convert.code, 0) << convert.err.toStdString();
    // A successful conversion prints nothing on stdout.
    EXPECT_TRUE(convert.out.isEmpty());

    const test::ProgramRun check = test::run_program({ "--check", omr });
    ASSERT_EQ(check.code, 0) << check.err.toStdString();
    // --check prints a JSON summary whose publicationId and version must match the manifest that
    // validate_package reads from the same file.
    const Json summary = parse_json(check.out.toUtf8(), "summary");
    const Json manifest = publishing::validate_package(read_whole_file(omr));
    EXPECT_EQ(summary["publicationId"], manifest["publicationId"]);
    EXPECT_EQ(summary["version"], manifest["version"]);
    EXPECT_EQ(manifest["title"], "The Harbour Lamps");
    EXPECT_EQ(manifest["author"]["name"], "Ada Writer");
    EXPECT_EQ(manifest["readEdition"]["theme"], "Classic");

    const QString html = QString::fromUtf8(entry(omr, "content.html"));
    // With the Classic theme, chapter numbers come out spelled and upper-cased before each heading
    // text.
    EXPECT_TRUE(html.contains(QLatin1String("<h2>CHAPTER ONE The Crossing</h2>")));
    EXPECT_TRUE(html.contains(QLatin1String("<h2>CHAPTER TWO Landfall</h2>")));
    // "Part of me…" is the second body paragraph of each chapter and is the one expected with
    // class "indent".
    EXPECT_TRUE(html.contains(QLatin1String("<p class=\"indent\">Part of me wanted to stay, she said.</p>")));
    const QImage cover = QImage::fromData(entry(omr, "cover.png"), "PNG");
    // No --cover was given, so the package holds a 1600 by 2400 cover the program made itself.
    EXPECT_EQ(cover.size(), QSize(1600, 2400));
}

TEST(ReadingEditionCommand, TakesTheCoverAndTheDraftOfThisBookOnly)
{
    QTemporaryDir folder;
    const QString book = small_book(folder);
    // The draft takes its projectId from the saved book, so the program accepts it as this
    // manuscript's draft.
    const Json project_id = load(book).manifest["projectId"];
    QImage picture(400, 600, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    const QString cover = folder.filePath(QStringLiteral("cover.jpg"));
    ASSERT_TRUE(picture.save(cover, "JPEG"));
    // The draft overrides the title and genre and sets the theme and number style, but names no
    // author.
    const Json draft = { { "version", 1 }, { "projectId", project_id },
        { "workDetails", { { "title", "Lamps" }, { "genre", "Drama" } } },
        { "readEdition", { { "theme", "Modern" }, { "numberStyle", "Chapter 1" }, { "alignment", "Left" } } } };
    const QString draft_path = folder.filePath(QStringLiteral("draft.json"));
    write_file_atomically(draft_path, encoded(draft));
    const QString omr = folder.filePath(QStringLiteral("book.omr"));
    const test::ProgramRun run = test::run_program({ "--convert", "--cover", cover, "--draft", draft_path, book, omr });
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const Json manifest = publishing::validate_package(read_whole_file(omr));
    EXPECT_EQ(manifest["title"], "Lamps");
    EXPECT_EQ(manifest["genre"], "Drama");
    EXPECT_EQ(manifest["author"]["name"], "Ada Writer"); // the draft had none
    // A width of 400 shows the supplied 400 by 600 picture was used.
    EXPECT_EQ(manifest["cover"]["width"], 400);
    // The "Chapter 1" number style gives headings like "Chapter 1 The Crossing" instead of spelled
    // capitals.
    EXPECT_TRUE(
        QString::fromUtf8(entry(omr, "content.html")).contains(QLatin1String("<h2>Chapter 1 The Crossing</h2>")));

    // Only projectId changes, so the run still succeeds, warns on stderr and keeps the manifest
    // title from the book.
    Json foreign = draft;
    foreign["projectId"] = uid();
    write_file_atomically(draft_path, encoded(foreign));
    const test::ProgramRun ignored = test::run_program({ "--convert", "--draft", draft_path, book, omr });
    ASSERT_EQ(ignored.code, 0) << ignored.err.toStdString();
    EXPECT_TRUE(ignored.err.contains(QLatin1String("belongs to another manuscript")));
    EXPECT_EQ(publishing::validate_package(read_whole_file(omr))["title"], "The Harbour Lamps");
}

TEST(ReadingEditionCommand, FailuresLeaveNoFileAndSayWhy)
{
    QTemporaryDir folder;
    // A book with no chapters has no blocks, so conversion stops before writing the .omr.
    const QString empty = small_book(folder, {});
    const QString omr = folder.filePath(QStringLiteral("book.omr"));
    test::ProgramRun run = test::run_program({ "--convert", empty, omr });
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.trimmed(), "The manuscript has no reading content.");
    EXPECT_FALSE(QFile::exists(omr));

    const QString book = small_book(folder);
    const QString junk = folder.filePath(QStringLiteral("cover.png"));
    // The file has a picture's extension but not picture bytes.
    write_file_atomically(junk, "not a picture");
    run = test::run_program({ "--convert", "--cover", junk, book, omr });
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.trimmed(), "The publication cover is missing or unreadable.");
    EXPECT_FALSE(QFile::exists(omr));

    // Checking an .omd rather than a package fails with code 1, a message on stderr and nothing on
    // stdout.
    run = test::run_program({ "--check", book });
    EXPECT_EQ(run.code, 1);
    EXPECT_FALSE(run.err.isEmpty());
    EXPECT_TRUE(run.out.isEmpty());

    // A misspelt option and --check with no file are usage errors, given code 2 rather than 1.
    EXPECT_EQ(test::run_program({ "--convert", "--covr", junk, book, omr }).code, 2);
    EXPECT_EQ(test::run_program({ "--check" }).code, 2);
}

} // namespace
