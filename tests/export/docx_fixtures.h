/*
 * Builds projects for the DOCX export tests and inspects the packages the exporter produces. The
 * block helpers assemble the JSON shapes the exporter reads. parts_of runs docx::docx_parts and
 * keys each entry by name. Xml first checks a part with Qt's stream reader, then loads it into
 * pugixml for XPath queries. book_project combines these helpers into one project that holds every
 * kind of content at once.
 */
#pragma once

#include "common/ids.h"
#include "export/docx_writer.h"
#include "model/package.h"
#include "support/picture_bytes.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QXmlStreamReader>

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace ombrine::test {

// Starts from the given look, so formatting such as bold or size travels with the text. A "text"
// key already in look is overwritten.
inline Json text_run(const std::string &text, Json look = Json::object())
{
    look["text"] = text;
    return look;
}

// Each call draws a fresh uid, so two blocks built from the same arguments still have different
// ids.
inline Json block(Json runs, Json paragraph = Json::object(), const std::string &type = "paragraph")
{
    return { { "id", uid() }, { "type", type }, { "paragraph", std::move(paragraph) }, { "runs", std::move(runs) } };
}

inline Json text_block(const std::string &text, Json paragraph = Json::object())
{
    return block(Json::array({ text_run(text) }), std::move(paragraph));
}

using Parts = std::map<std::string, QByteArray>;

// Keying by name sorts the entries alphabetically and loses their package order, so tests that
// check order iterate docx_parts directly. If a name repeated, only its last data would be kept.
inline Parts parts_of(const Project &project)
{
    Parts parts;
    for (const ZipWriteEntry &entry : docx::docx_parts(project))
        parts[entry.name] = entry.data;
    return parts;
}

// Qt's stream reader refuses characters XML 1.0 forbids, raw or as references.
inline std::string well_formed_error(const QByteArray &bytes)
{
    // Reading to the end makes the reader stop at its first error. The function returns an empty
    // string only when the whole input parsed.
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd())
        reader.readNext();
    return reader.hasError() ? reader.errorString().toStdString() : std::string();
}

// Both checks use EXPECT rather than ASSERT, so a malformed part is reported and the test still
// runs its queries against whatever pugixml loaded.
struct Xml
{
    pugi::xml_document document;
    explicit Xml(const QByteArray &bytes)
    {
        EXPECT_EQ(well_formed_error(bytes), "");
        const pugi::xml_parse_result result = document.load_buffer(bytes.constData(), std::size_t(bytes.size()));
        EXPECT_TRUE(result) << result.description();
    }
    pugi::xpath_node_set all(const char *path) const { return document.select_nodes(path); }
    pugi::xml_node one(const char *path) const { return document.select_node(path).node(); }
    // Returns the attribute's value when the path ends on an attribute, as in //w:pgSz/@w:w, and
    // the element's text otherwise. A path that matches nothing yields an empty string.
    std::string value(const char *path) const
    {
        const pugi::xpath_node found = document.select_node(path);
        return found.attribute() ? found.attribute().value() : found.node().text().get();
    }
};

// Gives the direct children's names joined by single spaces, for example "w:p w:sectPr", so a test
// can check element order with one string comparison.
inline std::string names_of_children(pugi::xml_node parent)
{
    std::string names;
    for (pugi::xml_node child : parent.children()) {
        if (!names.empty())
            names += " ";
        names += child.name();
    }
    return names;
}

inline constexpr const char *BOOK_TITLE = "The Lighthouse Keeper";

// A short book with every kind of content the export carries: headings, a
// dropped capital, three list levels, a merged-cell table, inline and
// floating pictures, a text box, a scene break, a page break, and running
// heads with the title and the page number.
inline Project book_project()
{
    Project project = new_project("book");
    project.manifest["title"] = BOOK_TITLE;
    project.manifest["author"] = "Mara Quill";
    project.manifest["schemaVersion"] = 2;
    project.settings["header"] = Json::array({ "{title}", "", "{author}" });
    project.settings["footer"] = Json::array({ "", "{page}", "" });
    project.settings["pageStart"] = 3;
    // Fixed ids, so each picture run finds its bytes in extra under "images/" plus the same id.
    const std::string inline_id = "11111111-2222-4333-8444-555555555555";
    const std::string floating_id = "66666666-7777-4888-9999-aaaaaaaaaaaa";
    project.extra["images/" + inline_id] = picture_bytes("PNG", Qt::darkRed, 60, 40);
    project.extra["images/" + floating_id] = picture_bytes("JPEG", Qt::darkBlue, 80, 80);
    auto &blocks = project.blocks;

    // Captured heading runs carry their style's look.
    const auto heading = [](const std::string &text, int level) {
        // Level 1 headings get size 20 and the other levels 16, with the styleId and style name
        // built from the level.
        return block(Json::array({ text_run(text, { { "bold", true }, { "size", level == 1 ? 20 : 16 } }) }),
            { { "styleId", "heading" + std::to_string(level) }, { "style", "Heading " + std::to_string(level) },
                { "firstLine", 0 }, { "before", 240 }, { "after", 120 } });
    };
    blocks.push_back(heading("Chapter One", 1));
    blocks.push_back(block(
        Json::array({ text_run("It was the first night of the storm. "), text_run("The lamp", { { "italic", true } }),
            text_run(" turned slowly above the harbour, and the keeper "
                     "counted the seconds between each sweep of light across the "
                     "water, as his father had taught him long before the war.") }),
        { { "dropCapLines", 3 }, { "dropCapPosition", "dropped" }, { "firstLine", 0 } }));
    blocks.push_back(block(Json::array({ text_run("Before the picture "),
        { { "image", { { "id", inline_id }, { "width", 900 }, { "height", 600 } } } },
        text_run(" after the picture.") })));
    blocks.push_back(
        block(Json::array({ { { "image",
                                { { "id", floating_id }, { "layout", "square" }, { "x", 500 }, { "y", 300 },
                                    { "floatWidth", 1440 }, { "floatHeight", 1440 }, { "altText", "Lamp" } } } },
            text_run("The keeper climbed the stairs every evening.") })));
    blocks.push_back(heading("Lists", 2));
    const std::string list = "12345678-aaaa-4bbb-8ccc-1234567890ab";
    const std::vector<std::pair<std::string, int>> items { { "Oil for the lamp", 1 }, { "Wicks", 2 },
        { "Spare wicks", 3 }, { "Matches", 1 } };
    // All four items share one list id, so they number as a single list across levels 1 to 3.
    for (const auto &[text, level] : items) {
        Json item = text_block(text, { { "firstLine", 0 } });
        item["list"] = { { "id", list }, { "level", level }, { "style", "number" } };
        blocks.push_back(item);
    }
    blocks.push_back(block(Json::array({ text_run("A box stands beside this paragraph."),
        { { "textBox",
            { { "id", "abcdef01-2345-4678-9abc-def012345678" }, { "text", "Boxed note" }, { "x", 420 }, { "y", 600 },
                { "width", 200 }, { "height", 80 }, { "layout", "front" } } } } })));
    blocks.push_back(heading("The Log", 2));
    const std::string table = "fedcba98-7654-4321-8fed-cba987654321";
    const std::vector<std::tuple<int, int, std::string>> cells { { 0, 0, "Night and weather" }, { 0, 2, "Oil" },
        { 1, 0, "Monday" }, { 1, 1, "Storm" }, { 1, 2, "Two pints" } };
    for (const auto &[row, column, text] : cells) {
        Json member = text_block(text, { { "firstLine", 0 } });
        member["tableCell"] = { { "tableId", table }, { "row", row }, { "column", column } };
        // Only the first cell, recognised because the block before it is not a table cell, carries
        // the table's own id and the tableSpec. Cell (0,0) spans two columns, which is why row 0
        // lists no cell at column 1.
        if (blocks.back().find("tableCell") == blocks.back().end()) {
            member["id"] = table;
            member["tableSpec"] = { { "rows", 2 }, { "columns", 3 }, { "border", 15 }, { "headerRows", 1 },
                { "cells", { { { "row", 0 }, { "column", 0 }, { "columnSpan", 2 }, { "background", "#e0e8f0" } } } } };
        }
        blocks.push_back(member);
    }
    blocks.push_back(text_block("After the table the night went on."));
    // Unlike the page break below, the scene break carries no paragraph key at all.
    blocks.push_back({ { "id", uid() }, { "type", "sceneBreak" }, { "runs", Json::array() } });
    blocks.push_back(text_block("Morning came grey."));
    blocks.push_back(
        { { "id", uid() }, { "type", "pageBreak" }, { "paragraph", Json::object() }, { "runs", Json::array() } });
    blocks.push_back(heading("Chapter Two", 1));
    blocks.push_back(text_block("The supply boat was late."));
    return project;
}

} // namespace ombrine::test
