/*
 * Exercises the main window's PDF, Word and EPUB export commands through the fixture's scripted
 * prompter. The prompter supplies queued save names and dialog answers, and it records the
 * messages shown and the files opened. Each test types text, queues the answers the command will
 * ask for, and triggers the command. It then inspects the written file, the status bar text, the
 * opened-file list and the session's dirty flag. Word and EPUB outputs are opened with ZipReader
 * so the typed text can be found inside the archive. The failure and cancellation cases check that
 * no output, temporary file or opened file is left behind.
 */
#include "app_fixture.h"

#include "common/zip_archive.h"

#include <QCheckBox>
#include <QTextBlock>
#include <QTextDocument>

using namespace ombrine;
using ombrine::test::WindowTest;

namespace {

class ExportFlows : public WindowTest
{};

TEST_F(ExportFlows, PdfExportAppendsTheSuffixReportsAndOpensTheFile)
{
    auto window = make_window();
    type(*window, QStringLiteral("The harbour lamps were lit."));
    // The save name has no suffix; the export is expected to append .pdf, which is why the test
    // then looks for Lamps.pdf.
    prompter.save_names.push_back(file(QStringLiteral("Lamps")));
    window->command(QStringLiteral("Export &PDF…"))->trigger();
    const QString pdf = file(QStringLiteral("Lamps.pdf"));
    // If the file is missing, the joined prompter texts show whatever message the export
    // displayed.
    ASSERT_TRUE(QFileInfo::exists(pdf)) << prompter.texts.join(" | ").toStdString();
    // A PDF file begins with the %PDF- header, so this checks the content type without parsing the
    // file.
    EXPECT_TRUE(read_whole_file(pdf).startsWith("%PDF-"));
    EXPECT_EQ(window->save_status->text(), QStringLiteral("PDF exported · Lamps.pdf"));
    EXPECT_EQ(prompter.opened, QStringList{pdf});
    EXPECT_TRUE(prompter.titles.contains(QStringLiteral("Export PDF")));
    // An exported PDF is not a save.
    EXPECT_TRUE(window->session->dirty);
}

TEST_F(ExportFlows, FailedPdfExportLeavesTheExistingFileAndSaysSo)
{
    auto window = make_window();
    type(*window, QStringLiteral("Words"));
    // A directory where the file should go: the rename cannot replace it.
    const QString target = file(QStringLiteral("Taken.PDF"));
    ASSERT_TRUE(QDir().mkpath(target));
    prompter.save_names.push_back(target);
    window->command(QStringLiteral("Export &PDF…"))->trigger();
    EXPECT_TRUE(prompter.titles.contains(QStringLiteral("PDF export failed")));
    EXPECT_TRUE(QFileInfo(target).isDir());
    EXPECT_TRUE(prompter.opened.isEmpty());
    QDir folder(dir.path());
    // A failed export must not leave its temporary file behind. QDir::Hidden widens the search to
    // hidden files as well.
    EXPECT_TRUE(folder.entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ExportFlows, WordExportWritesTheSnapshotAndWarnsAboutSuppressedRunningHeads)
{
    auto window = make_window();
    type(*window, QStringLiteral("Opening line"));
    prompter.save_names.push_back(file(QStringLiteral("Manuscript")));
    window->command(QStringLiteral("Microsoft Word (.docx)…"))->trigger();
    const QString docx = file(QStringLiteral("Manuscript.docx"));
    ASSERT_TRUE(QFileInfo::exists(docx));
    const ZipReader reader = ZipReader::from_file(docx, QStringLiteral("Word document"));
    bool found = false;
    // The text is looked for only in word/document.xml, the main body part of a .docx package.
    for (const auto &entry : reader.entries())
        if (entry.name == "word/document.xml")
            found = reader.read(entry).contains("Opening line");
    EXPECT_TRUE(found);
    EXPECT_EQ(window->save_status->text(), QStringLiteral("Word document exported · Manuscript.docx"));

    QTextCursor cursor(window->editor()->document->begin());
    QTextBlockFormat format = cursor.blockFormat();
    format.setProperty(QTextFormat::UserProperty + 3, true); // suppress the header on this page
    cursor.setBlockFormat(format);
    // The second export reuses the path that already carries the .docx suffix.
    prompter.save_names.push_back(docx);
    window->command(QStringLiteral("Microsoft Word (.docx)…"))->trigger();
    // When any block carries the suppression property, the status reports the unsupported feature
    // instead of the file name.
    EXPECT_EQ(window->save_status->text(),
              QStringLiteral("Word exported · page-specific header/footer suppression is not supported"));
}

TEST_F(ExportFlows, EpubExportAsksAboutFontsThenWritesTheEbook)
{
    auto window = make_window();
    type(*window, QStringLiteral("A ship in the bay."));
    // The queued callback ticks the first check box in the EPUB options dialog and accepts it. The
    // font entries checked below depend on that box being set.
    prompter.dialogs.push_back([](QDialog &dialog) {
        dialog.findChild<QCheckBox *>()->setChecked(true);
        return int(QDialog::Accepted);
    });
    prompter.save_names.push_back(file(QStringLiteral("Ebook")));
    window->command(QStringLiteral("EPUB…"))->trigger();
    const QString epub = file(QStringLiteral("Ebook.epub"));
    ASSERT_TRUE(QFileInfo::exists(epub)) << prompter.texts.join(" | ").toStdString();
    const ZipReader reader = ZipReader::from_file(epub, QStringLiteral("ebook"));
    // The EPUB container format requires the mimetype entry to come first in the archive.
    EXPECT_EQ(reader.entries().front().name, "mimetype");
    bool text = false, fonts = false;
    for (const auto &entry : reader.entries()) {
        text = text || reader.read(entry).contains("A ship in the bay.");
        // rfind starting at position 0 can only match at the start, so this is a prefix test on
        // the entry name.
        fonts = fonts || entry.name.rfind("OEBPS/fonts/", 0) == 0;
    }
    EXPECT_TRUE(text);
    EXPECT_TRUE(fonts);
    EXPECT_EQ(window->save_status->text(), QStringLiteral("EPUB exported · Ebook.epub"));
    EXPECT_EQ(prompter.opened, QStringList { epub });
    // Like a PDF export, an EPUB export leaves the session dirty.
    EXPECT_TRUE(window->session->dirty);
}

TEST_F(ExportFlows, CancelledExportsWriteNothing)
{
    auto window = make_window();
    // No save names or dialog answers are queued here. The test relies on the prompter treating
    // each unanswered request as a cancellation.
    window->command(QStringLiteral("Export &PDF…"))->trigger();
    window->command(QStringLiteral("Microsoft Word (.docx)…"))->trigger();
    window->command(QStringLiteral("EPUB…"))->trigger(); // the options dialog is cancelled
    prompter.dialogs.push_back([](QDialog &) { return int(QDialog::Accepted); });
    window->command(QStringLiteral("EPUB…"))->trigger(); // then the file name
    // Only files are listed, so any subfolders of the test directory are not counted.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(prompter.opened.isEmpty());
}

} // namespace
