/*
 * Feeds damaged or oversized Word packages to the importer and checks that each one either imports
 * within bounds or is refused with a message for the user. The refusal helper turns a UserError
 * into its text and a normal return into the marker "imported", so the tests just compare strings.
 * Archives are either built from DocxParts by test::docx and then altered, or written entry by
 * entry with write_zip when the package layout itself must be odd.
 */
#include "docx_builder.h"

#include "common/errors.h"
#include "support/zip_surgery.h"

#include <gtest/gtest.h>

namespace ombrine {
namespace {

using test::DocxParts;
using test::import_body;
using test::paragraph;
using test::text_of;

// Runs the byte importer and returns the UserError text, or "imported" when it returns normally;
// any other exception escapes and fails the test, so a failure of another kind cannot pass as a
// refusal.
std::string refusal(const QByteArray &bytes)
{
    try {
        import_docx_bytes(bytes, "Hostile.docx");
    } catch (const UserError &error) {
        return error.what();
    }
    return "imported";
}

TEST(HostileWord, EntityDeclarationsAreRefused)
{
    DocxParts parts { paragraph("x") };
    QByteArray bytes = test::docx(parts);
    // Rebuild the main part with a billion-laughs prologue.
    std::vector<ZipWriteEntry> entries;
    // The refusal must name the document type declaration, so the DOCTYPE itself is rejected and
    // not only the expansion of lol1 inside the paragraph text.
    const std::string laughs = R"(<?xml version="1.0"?><!DOCTYPE w:document [<!ENTITY lol "lol">)"
                               R"(<!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">]>)";
    entries.push_back({ "_rels/.rels",
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="r" Type="x/officeDocument" Target="word/document.xml"/></Relationships>)",
        false });
    entries.push_back({ "word/document.xml",
        QByteArray::fromStdString(laughs + "<w:document" + test::WORD_NAMESPACES + "><w:body>" + paragraph("&lol1;")
            + "</w:body></w:document>"),
        false });
    EXPECT_NE(refusal(write_zip(entries)).find("document type declaration"), std::string::npos);

    // An external entity in the styles part is refused the same way.
    parts.body = paragraph("x");
    parts.styles = "<w:style/>";
    bytes = test::docx(parts);
    // This main document has no DOCTYPE, so the refusal can only come from the styles part, which
    // is reached through word/_rels/document.xml.rels.
    std::vector<ZipWriteEntry> with_external { { "_rels/.rels", entries[0].data, false },
        { "word/_rels/document.xml.rels",
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="s" Type="x/styles" Target="styles.xml"/></Relationships>)",
            false },
        { "word/styles.xml", R"(<!DOCTYPE s [<!ENTITY e SYSTEM "file:///etc/passwd">]><w:styles>&e;</w:styles>)",
            false },
        { "word/document.xml",
            QByteArray::fromStdString(std::string("<w:document") + test::WORD_NAMESPACES + "><w:body>" + paragraph("x")
                + "</w:body></w:document>"),
            false } };
    EXPECT_NE(refusal(write_zip(with_external)).find("document type declaration"), std::string::npos);
}

TEST(HostileWord, LyingSizeIsDamageNotACrash)
{
    QByteArray bytes = test::docx(DocxParts { paragraph(std::string(5000, 'a')) });
    // The declared size of word/document.xml is set to 100 while the paragraph alone holds 5000
    // characters; the mismatch must surface as a Word document error and not as "imported".
    test::set_declared_size(bytes, "word/document.xml", 100);
    const std::string message = refusal(bytes);
    EXPECT_NE(message, "imported");
    EXPECT_NE(message.find("Word document"), std::string::npos) << message;
}

TEST(HostileWord, TooManyEntriesAreRefusedBeforeParsing)
{
    std::vector<ZipWriteEntry> entries;
    entries.reserve(100001);
    // The main part is broken XML: reaching the parser would give another message.
    entries.push_back({ "word/document.xml", "<w:document", true });
    // 100001 entries in total: the main part plus 100000 empty files under f/.
    for (int i = 1; i < 100001; ++i)
        entries.push_back({ "f/" + std::to_string(i), QByteArray(), true });
    EXPECT_EQ(refusal(write_zip(entries)), "Word document exceeds import size limits");
}

TEST(HostileWord, OversizedDeclaredContentIsRefused)
{
    QByteArray bytes = test::docx(DocxParts { paragraph("x") });
    // 268435457 is 2^28 + 1 bytes, declared for a part whose real content is one short paragraph.
    test::set_declared_size(bytes, "word/document.xml", 268435457u);
    EXPECT_EQ(refusal(bytes), "Word document exceeds import size limits");
}

TEST(HostileWord, NotAWordDocumentIsAnErrorNotAnEmptyImport)
{
    std::vector<ZipWriteEntry> entries { { "mimetype", "application/x-other", true } };
    EXPECT_NE(refusal(write_zip(entries)).find("not a Word document"), std::string::npos);
    // Bytes that begin with the zip signature "PK" but have no archive behind them must still be
    // refused.
    EXPECT_NE(refusal("PK not really"), "imported");
    // A document part without w:body counts as not a Word document rather than as an empty import.
    std::vector<ZipWriteEntry> bodiless { { "word/document.xml",
        QByteArray("<w:document xmlns:w=\"x\"><w:other/></w:document>"), false } };
    EXPECT_NE(refusal(write_zip(bodiless)).find("not a Word document"), std::string::npos);
}

TEST(HostileWord, DeepNestingImportsWithoutExhaustingTheStack)
{
    std::string open, close;
    // 100000 nested smartTag wrappers surround one run; the import must finish and keep the
    // following paragraph as the second block.
    for (int i = 0; i < 100000; ++i) {
        open += "<w:smartTag>";
        close += "</w:smartTag>";
    }
    const ImportResult result
        = import_body("<w:p>" + open + "<w:r><w:t>deep</w:t></w:r>" + close + "</w:p>" + paragraph("shallow"));
    ASSERT_EQ(result.project.blocks.size(), 2u);
    EXPECT_EQ(text_of(result.project.blocks[1]), "shallow");
}

TEST(HostileWord, InvalidUtf8TextStillValidates)
{
    // \xe9 and \xff\xfe are not valid UTF-8; the text must still come through non-empty.
    const ImportResult result = import_body(paragraph("caf\xe9 \xff\xfe"));
    EXPECT_FALSE(text_of(result.project.blocks[0]).empty());
}

} // namespace
} // namespace ombrine

namespace ombrine {
namespace {

TEST(HostileWord, ManyWideTablesAreBoundedAcrossTheDocument)
{
    // Each short row claims a hundred positions, each of which becomes a block.
    std::string rows;
    // Each row's gridBefore of 99 plus its one cell makes 100 positions, so one table has 100000
    // and the three tables together 300000.
    for (int r = 0; r < 1000; ++r)
        rows += R"(<w:tr><w:trPr><w:gridBefore w:val="99"/></w:trPr><w:tc/></w:tr>)";
    std::string body;
    for (int t = 0; t < 3; ++t)
        body += "<w:tbl><w:tblPr/>" + rows + "</w:tbl>";
    EXPECT_EQ(refusal(test::docx(test::DocxParts { body })), "Word document exceeds import size limits");
}

} // namespace
} // namespace ombrine
