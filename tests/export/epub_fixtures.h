/*
 * Builds the manuscripts and helpers that the ebook tests share. Block builders produce headings,
 * list items and table cells in the shapes the editor stores. `merged_table` and `rich_book`
 * combine them into projects that exercise every kind of content. `archive_of` runs the EPUB
 * exporter and indexes its entries by name while keeping their original order. `paragraph_texts`
 * reads the chapters back as a flat list of paragraph strings, so tests can compare them with the
 * manuscript.
 */
#pragma once

#include "export/docx_fixtures.h"
#include "export/epub_writer.h"
#include "model/fixtures.h"

#include <QRegularExpression>

#include <map>
#include <string>
#include <vector>

namespace ombrine::test {

// As captured from the editor: the runs carry the heading style's look.
inline Json heading(const std::string &text, int level)
{
    // Run sizes by heading level: level 1 is 20, level 2 is 16, level 3 is 14, and any level from
    // 4 up uses 12 through the `std::min` clamp.
    static const int SIZES[] = { 20, 16, 14, 12 };
    // Only levels 1 to 3 get a heading style. Deeper levels stay "normal" paragraphs, which carry
    // the level in `outlineLevel` instead.
    Json paragraph = { { "styleId", level <= 3 ? "heading" + std::to_string(level) : std::string("normal") } };
    if (level > 3)
        paragraph["outlineLevel"] = level;
    return block(Json::array({ text_run(text, { { "bold", true }, { "size", SIZES[std::min(level, 4) - 1] } }) }),
        paragraph);
}

// The default style is "number"; callers pass another style name for other list kinds.
inline Json list_item(const std::string &text, const std::string &list_id, int level, const char *style = "number")
{
    Json block = text_block(text);
    block["list"] = { { "id", list_id }, { "level", level }, { "style", style } };
    return block;
}

inline Json cell_block(const std::string &text, const std::string &table_id, int row, int column)
{
    Json block = text_block(text);
    block["tableCell"] = { { "tableId", table_id }, { "row", row }, { "column", column } };
    return block;
}

// A 2 × 3 table whose first row's first two cells are merged.
inline std::vector<Json> merged_table()
{
    // Cell (0,1) gets no block because the span covers it. The blocks are built with an empty
    // table id, which is filled in once the first block's generated id is known.
    std::vector<Json> blocks { cell_block("Merged", "", 0, 0), cell_block("Right", "", 0, 2),
        cell_block("A", "", 1, 0), cell_block("B", "", 1, 1), cell_block("C", "", 1, 2) };
    // The first block's own id becomes the table id, matching the rule that the block carrying the
    // `tableSpec` is identified by the table id.
    const std::string table_id = blocks[0]["id"];
    for (Json &block : blocks)
        block["tableCell"]["tableId"] = table_id;
    blocks[0]["tableSpec"] = { { "rows", 2 }, { "columns", 3 },
        { "cells", Json::array({ { { "row", 0 }, { "column", 0 }, { "columnSpan", 2 } } }) } };
    return blocks;
}

// A small book with every kind of content the ebook carries.
inline Project rich_book()
{
    Project project = new_project("book");
    project.manifest["title"] = "Rich <Book>";
    project.manifest["author"] = "A. Writer";
    auto &blocks = project.blocks;
    blocks.push_back(text_block("Front matter before any heading."));
    blocks.push_back(heading("Chapter One", 1));
    // The superscript "2" and the U+2028 line break inside a run test inline formatting that
    // changes the text flow.
    blocks.push_back(block(Json::array({ text_run("Plain, "), text_run("bold", { { "bold", true } }),
        text_run(" and "), text_run("italic", { { "italic", true } }), text_run(" with x"),
        text_run("2", { { "vertical", "superscript" } }), text_run(" and a\u2028break.") })));
    blocks.push_back(heading("A section", 2));
    const std::string list = uid();
    blocks.push_back(list_item("Gather", list, 1));
    blocks.push_back(list_item("Paper", list, 2));
    blocks.push_back(list_item("Ink", list, 2));
    blocks.push_back(list_item("Write", list, 1));
    blocks.push_back(list_item("Read", list, 2));
    // A scene break carries no runs and is not a paragraph, so paragraph-based comparisons skip
    // it.
    blocks.push_back({ { "id", uid() }, { "type", "sceneBreak" } });
    for (Json &block : merged_table())
        blocks.push_back(block);
    Json pictured = text_block("A picture: ");
    // The image's size and alt text, with quotes inside the alt text, are written into the run.
    // The picture bytes themselves are stored under `images/` plus the image id further down.
    pictured["runs"].push_back({ { "image", { { "id", IMAGE_ID }, { "width", 2880 }, { "height", 1440 },
                                             { "altText", "A \"blue\" square" } } } });
    pictured["runs"].push_back({ { "textBox", { { "id", BOX_ID }, { "text", "Boxed aside" } } } });
    blocks.push_back(pictured);
    // A heading whose text looks like markup, used to check that the text is escaped into the
    // chapter and the navigation.
    blocks.push_back(heading("Chapter <script>alert(1)</script>", 1));
    Json capital = text_block("Once upon a time.", { { "dropCapLines", 3 } });
    blocks.push_back(capital);
    project.extra[std::string("images/") + IMAGE_ID] = picture_bytes("PNG", Qt::blue);
    project.manifest["schemaVersion"] = 2;
    return project;
}

// `names` keeps the exporter's entry order, which matters for spine order and for the mimetype
// coming first. `entries` gives lookup by name.
struct Archive
{
    std::vector<std::string> names;
    std::map<std::string, QByteArray> entries;
};

inline Archive archive_of(const Project &project, const EpubOptions &options = {}, QStringList *warnings = nullptr)
{
    Archive archive;
    for (ZipWriteEntry &entry : epub::epub_entries(project, options, warnings)) {
        archive.names.push_back(entry.name);
        archive.entries[entry.name] = entry.data;
    }
    return archive;
}

// The text of every paragraph-level element of the chapters, in spine order.
inline std::vector<std::string> paragraph_texts(const Archive &archive)
{
    std::vector<std::string> texts;
    for (const std::string &name : archive.names) {
        // A prefix test: `rfind` anchored at position 0 only matches names that start with
        // `OEBPS/chapter-`.
        if (name.rfind("OEBPS/chapter-", 0) != 0)
            continue;
        Xml xml(archive.entries.at(name));
        // `local-name()` matches XHTML elements whatever their namespace prefix.
        for (const auto &found : xml.all("//*[local-name()='p' or local-name()='h1' or local-name()='h2' "
                                         "or local-name()='h3']")) {
            // Paragraphs directly inside an `aside` hold text-box content. They are skipped so
            // that the list matches the manuscript's body paragraphs.
            if (std::string(found.node().parent().name()) == "aside")
                continue;
            std::string text;
            // All descendant text nodes are joined, so text split across `b`, `span` or `sup`
            // elements reads as one string.
            for (const auto &piece : found.node().select_nodes(".//text()"))
                text += piece.node().value();
            texts.push_back(text);
        }
    }
    return texts;
}

} // namespace ombrine::test
