/*
 * Assembles a minimal Word package as a zip. It holds the content types, a root relationship
 * pointing at word/document.xml, optional styles, numbering and theme parts each linked from
 * document.xml.rels, and the document part wrapping the given body. DocxParts carries the pieces,
 * and its namespace and relationship fields let tests swap the main namespace or the root
 * relationship type. The remaining helpers pass the package to import_docx_bytes and read the
 * resulting blocks and warnings.
 */
#pragma once

// Builds small Word packages in memory, part by part, for import tests.

#include "common/zip_archive.h"
#include "importers/docx_import.h"

#include <QByteArray>

#include <string>
#include <vector>

namespace ombrine::test {

// Declared on the root element of the document, styles and numbering parts. Its w namespace is
// swapped for DocxParts::document_namespace before use.
inline const char *const WORD_NAMESPACES
    = R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
      R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
      R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
      R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
      R"( xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture")"
      R"( xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office")"
      R"( xmlns:w10="urn:schemas-microsoft-com:office:word")"
      R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")";

struct DocxParts
{
    std::string body; // content of w:body
    std::string styles; // content of w:styles; no part when empty
    std::string numbering; // content of w:numbering; no part when empty
    std::string theme; // whole theme part; none when empty
    std::string relationships; // extra <Relationship/> elements of the main part
    // Appended after the generated parts, for media or any other extra files.
    std::vector<ZipWriteEntry> entries; // further archive entries
    std::string document_namespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
    std::string office_relationship
        = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
};

inline QByteArray docx(const DocxParts &parts)
{
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::string namespaces = WORD_NAMESPACES;
    const std::string transitional = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
    // WORD_NAMESPACES always holds the transitional URI, so find succeeds. Only the w prefix is
    // rebound, and every other prefix stays.
    namespaces.replace(namespaces.find(transitional), transitional.size(), parts.document_namespace);
    std::vector<ZipWriteEntry> entries;
    auto add = [&](const std::string &name, const std::string &text) {
        entries.push_back({ name, QByteArray::fromStdString(text), false });
    };
    add("[Content_Types].xml",
        R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="xml" ContentType="application/xml"/></Types>)");
    // rId1 is the only root relationship, so office_relationship alone decides the type under
    // which the main part is announced.
    add("_rels/.rels",
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type=")"
            + parts.office_relationship + R"(" Target="word/document.xml"/></Relationships>)");
    // The fixed ids rSt, rNu and rTh are appended after the caller's own relationships.
    std::string relationships = parts.relationships;
    if (!parts.styles.empty()) {
        add("word/styles.xml", "<w:styles" + namespaces + ">" + parts.styles + "</w:styles>");
        relationships += R"(<Relationship Id="rSt" Type=")" + rel + R"(styles" Target="styles.xml"/>)";
    }
    if (!parts.numbering.empty()) {
        add("word/numbering.xml", "<w:numbering" + namespaces + ">" + parts.numbering + "</w:numbering>");
        relationships += R"(<Relationship Id="rNu" Type=")" + rel + R"(numbering" Target="numbering.xml"/>)";
    }
    if (!parts.theme.empty()) {
        add("word/theme/theme1.xml", parts.theme);
        relationships += R"(<Relationship Id="rTh" Type=")" + rel + R"(theme" Target="theme/theme1.xml"/>)";
    }
    add("word/_rels/document.xml.rels",
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            + relationships + "</Relationships>");
    add("word/document.xml",
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document)" + namespaces + "><w:body>" + parts.body
            + "</w:body></w:document>");
    for (const ZipWriteEntry &entry : parts.entries)
        entries.push_back(entry);
    return write_zip(entries);
}

inline ImportResult import_parts(const DocxParts &parts)
{
    return import_docx_bytes(docx(parts), "Sample.docx");
}
inline ImportResult import_body(const std::string &body)
{
    // Only body is set, so no styles, numbering or theme part is written and the default namespace
    // and root relationship apply.
    return import_parts(DocxParts { body });
}

// A paragraph with one run of plain text.
inline std::string paragraph(const std::string &text, const std::string &properties = {})
{
    // Properties, when given, go into w:pPr, and xml:space="preserve" keeps leading and trailing
    // spaces. The text is inserted as is, so markup characters must already be escaped.
    return "<w:p>" + (properties.empty() ? "" : "<w:pPr>" + properties + "</w:pPr>")
        + "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

// The text of a block's text runs.
inline std::string text_of(const nlohmann::json &block)
{
    std::string out;
    // Runs without a text field, such as images, add nothing.
    for (const auto &run : block["runs"]) {
        if (run.contains("text"))
            out += run["text"].get<std::string>();
    }
    return out;
}

inline bool has_warning(const ImportResult &result, const std::string &label)
{
    // Needs an exact match of the whole label.
    return std::find(result.warnings.begin(), result.warnings.end(), label) != result.warnings.end();
}

} // namespace ombrine::test
