/*
 * Runs the built program as a child process with --convert on packages written to a temporary
 * directory, then reads back what it produced. The tests cover a package round trip, an integrity
 * failure that leaves the existing output alone, a conversion through the live document that keeps
 * ids and chains the revision, PDF output, and EPUB output with and without fonts. The convert
 * helper collects the exit code and stderr, and entry_names lists a zip's entries in archive order
 * so two packages can be compared entry by entry.
 */
#include "../model/fixtures.h"

#include "common/atomic_file.h"
#include "common/ids.h"
#include "common/zip_archive.h"
#include "model/package.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombrine;

namespace {

// Keeps the exit code and the text the program wrote to stderr. Its stdout is not collected.
struct ProcessResult
{
    int code;
    QString err;
};

// Arguments go in the order --convert, then any options, then input and output paths. The wait is
// limited to sixty seconds.
ProcessResult convert(const QString &in, const QString &out, const QStringList &options = {})
{
    QProcess process;
    process.start(QStringLiteral(OMBRINE_PROGRAM), QStringList{QStringLiteral("--convert")} + options + QStringList{in, out});
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

// Collects the entry names in the order the archive stores them, so comparing two lists also
// compares their order.
std::vector<std::string> entry_names(const QString &path)
{
    std::vector<std::string> names;
    const ZipReader reader = ZipReader::from_file(path, "package");
    for (const auto &entry : reader.entries())
        names.push_back(entry.name);
    return names;
}

} // namespace

// Converts a .tomex input to .omd and expects the same entries, the same loaded project and the
// same bytes for every entry except the last.
TEST(Converter, RoundTripsAPackageWithItsEntriesAndUnknownComponents)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("in.tomex");
    const QString out = dir.filePath("out.omd");
    // Notes are stored in ascending order of their ids, so start from a saved form.
    const Project project = load_bytes(package_bytes(test::sample_project()));
    write_file_atomically(in, package_bytes(project));
    const ProcessResult run = convert(in, out);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(entry_names(in), entry_names(out));
    EXPECT_EQ(load(out), load(in));
    const ZipReader a = ZipReader::from_file(in, "package"), b = ZipReader::from_file(out, "package");
    for (size_t i = 0; i + 1 < a.entries().size(); ++i) // all but the checksums, which hold no time
        EXPECT_EQ(a.read(a.entries()[i]), b.read(b.entries()[i])) << a.entries()[i].name;
}

// Builds a zip from the project's components but gives it an empty checksums.json. The program
// reports an integrity failure on manifest.json and must not touch the existing output.
TEST(Converter, FailureReportsTheWritersMessageAndLeavesTheOutputAlone)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("bad.omd");
    const QString out = dir.filePath("out.omd");
    Project project = test::sample_project();
    // Known bytes placed at the output path beforehand show whether a failed conversion wrote
    // anything.
    write_file_atomically(out, "previous bytes");
    Components parts = components(project);
    std::vector<ZipWriteEntry> entries;
    for (const auto &[name, bytes] : parts)
        entries.push_back({name, bytes, false});
    entries.push_back({"checksums.json", "{}", false});
    write_file_atomically(in, write_zip(entries));

    const ProcessResult run = convert(in, out);
    EXPECT_NE(run.code, 0);
    EXPECT_TRUE(run.err.contains("Integrity check failed: manifest.json. Original file preserved.")) << run.err.toStdString();
    EXPECT_EQ(read_whole_file(out), QByteArray("previous bytes"));

    // An input path that does not exist fails with a nonzero code and some message.
    const ProcessResult missing = convert(dir.filePath("absent.omd"), out);
    EXPECT_NE(missing.code, 0);
    EXPECT_FALSE(missing.err.isEmpty());
}

// With --via-document the project passes through the editor's document and is captured back. Block
// ids and types survive, the curly-quoted text comes back unchanged, and the new manifest names
// the input's revisionId as its parent.
TEST(Converter, ThroughTheLiveDocumentKeepsIdsTextAndChainsTheRevision)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("in.omd");
    const QString out = dir.filePath("out.omd");
    Project project = new_project();
    for (const char *text : {"It was late.", "\u201cWho\u2019s there?\u201d she asked."})
        project.blocks.push_back({{"id", uid()}, {"type", "paragraph"}, {"runs", Json::array({{{"text", text}}})}});
    // A scene break carries no runs, so only the block count, ids and types are compared for it.
    project.blocks.push_back({{"id", uid()}, {"type", "sceneBreak"}});
    write_file_atomically(in, package_bytes(project));

    const ProcessResult run = convert(in, out, {QStringLiteral("--via-document")});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const Project captured = load(out);
    ASSERT_EQ(captured.blocks.size(), project.blocks.size());
    for (size_t i = 0; i < project.blocks.size(); ++i) {
        EXPECT_EQ(captured.blocks[i]["id"], project.blocks[i]["id"]);
        EXPECT_EQ(captured.blocks[i]["type"], project.blocks[i]["type"]);
    }
    EXPECT_EQ(captured.blocks[1]["runs"][0]["text"], project.blocks[1]["runs"][0]["text"]);
    EXPECT_EQ(captured.manifest["parentRevisionId"], project.manifest["revisionId"]);
    EXPECT_EQ(captured.manifest["revision"], 1);
}

// Forty paragraphs of more than six hundred characters each fill several pages. The footer's
// centre holds the {page} token.
TEST(Converter, WritesAPdfOfThePagesWithoutADisplay)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("in.omd");
    const QString out = dir.filePath("out.pdf");
    Project project = new_project();
    project.manifest["title"] = "Harbour";
    project.settings["footer"] = Json::array({"", "{page}", ""});
    for (int i = 0; i < 40; ++i)
        project.blocks.push_back({{"id", uid()}, {"type", "paragraph"},
                                  {"runs", Json::array({{{"text", std::string(600, 'a') + " office affluent flower"}}})}});
    write_file_atomically(in, package_bytes(project));
    const ProcessResult run = convert(in, out);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QByteArray pdf = read_whole_file(out);
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    // Each needle is "/Type /Page" followed by a newline, carriage return or space, so "/Type
    // /Pages" entries are not counted. More than one page object must be found.
    EXPECT_GT(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 1);

    // An output extension the program does not know is refused, and the message lists the formats
    // it can write.
    const ProcessResult unknown = convert(in, dir.filePath("out.rtf"));
    EXPECT_NE(unknown.code, 0);
    EXPECT_TRUE(unknown.err.contains(".omd, .docx, .pdf or .epub")) << unknown.err.toStdString();
}

// The title is erased, so the ebook's title must come from the input's file name, "Harbour Tales".
// Each pass differs only by --epub-embed-fonts.
TEST(Converter, WritesAnEbookWithOrWithoutItsFonts)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("Harbour Tales.omd");
    Project project = test::sample_project();
    project.manifest.erase("title");
    write_file_atomically(in, package_bytes(project));
    for (const bool fonts : { false, true }) {
        const QString out = dir.filePath(fonts ? "with-fonts.epub" : "plain.epub");
        const ProcessResult run
            = convert(in, out, fonts ? QStringList { QStringLiteral("--epub-embed-fonts") } : QStringList {});
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        const ZipReader reader = ZipReader::from_file(out, "ebook");
        // The EPUB container format requires mimetype to be the first entry in the archive.
        EXPECT_EQ(reader.entries().front().name, "mimetype");
        bool has_fonts = false;
        QByteArray opf;
        for (const auto &entry : reader.entries()) {
            // rfind with position 0 acts as a starts-with test on the entry name.
            has_fonts = has_fonts || entry.name.rfind("OEBPS/fonts/", 0) == 0;
            if (entry.name == "OEBPS/content.opf")
                opf = reader.read(entry);
        }
        EXPECT_EQ(has_fonts, fonts);
        // A manuscript without a title takes its file name.
        EXPECT_TRUE(opf.contains("<dc:title>Harbour Tales</dc:title>")) << opf.toStdString();
        // The sample's picture bytes are not a picture: left out, and the writer told.
        EXPECT_TRUE(run.err.contains("picture could not be read")) << run.err.toStdString();
    }
}
