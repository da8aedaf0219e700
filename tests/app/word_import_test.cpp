/*
 * Checks that opening a Word file installs an unsaved native copy without touching the source
 * file, and that a damaged Word file is refused while the current text stays. Both tests call the
 * session's open_file through the window fixture and read results from the editor, the session
 * fields and the scripted prompter.
 */
#include "app_fixture.h"

#include "app/document_session.h"
#include "export/docx_writer.h"
#include "model/package.h"

#include <QMessageBox>
#include <QTextDocument>

using namespace ombrine;
using ombrine::test::WindowTest;

namespace {

class WordImport : public WindowTest
{};

TEST_F(WordImport, OpeningADocxInstallsAnUnsavedCopyAndLeavesTheFileAlone)
{
    Project source = new_project("document");
    for (const char *text : {"Imported opening.", "Second paragraph."})
        source.blocks.push_back({{"id", uid()}, {"type", "paragraph"}, {"runs", Json::array({{{"text", text}}})}});
    // The upper-case extension is still opened as Word; the bytes kept here prove later that
    // neither import nor save rewrites the file.
    const QString docx = file(QStringLiteral("Story.DOCX"));
    write_docx(source, docx);
    const QByteArray before = read_whole_file(docx);

    auto window = make_window();
    ASSERT_EQ(window->session->open_file(docx), std::optional<bool>(true)) << prompter.texts.join(" | ").toStdString();
    EXPECT_EQ(window->editor()->document->toPlainText(), QStringLiteral("Imported opening.\nSecond paragraph."));
    // With no path and no saved revision, the next save must ask for a name.
    EXPECT_FALSE(window->session->path.has_value());
    EXPECT_FALSE(window->session->saved_revision.has_value());
    EXPECT_TRUE(window->session->dirty);
    EXPECT_EQ(window->session->save_status.text(), QStringLiteral("Word imported · save as .omd"));
    EXPECT_NE(window->findChild<QMessageBox *>(QStringLiteral("wordImportNotice")), nullptr);
    EXPECT_EQ(read_whole_file(docx), before);

    // Saving asks for a native name, proposed from the Word file's.
    prompter.save_names.push_back(file(QStringLiteral("Story")));
    // The queued name "Story" lands as Story.omd beside the Word file.
    ASSERT_TRUE(window->session->save(false));
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("Story.omd"))));
    EXPECT_EQ(read_whole_file(docx), before);
}

TEST_F(WordImport, ADamagedWordFileIsRefusedAndTheCurrentDocumentStays)
{
    auto window = make_window();
    type(*window, QStringLiteral("keep me"));
    const QString broken = file(QStringLiteral("broken.docx"));
    // The bytes start with the zip signature a .docx begins with but hold nothing usable after it.
    write_file_atomically(broken, "PK\x03\x04 not really a word document");
    // Discard is queued for any prompt about the typed text; the import still fails and that text
    // remains.
    prompter.answers.push_back(QMessageBox::Discard);
    EXPECT_EQ(window->session->open_file(broken), std::optional<bool>(false));
    EXPECT_TRUE(prompter.titles.contains(QStringLiteral("Unable to import Word document")));
    EXPECT_EQ(window->editor()->document->toPlainText(), QStringLiteral("keep me"));
}

} // namespace
