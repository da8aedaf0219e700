/*
 * Builds projects in the native block model, writes them with write_docx to a temporary file and
 * reads them back with import_docx, checking that headings, run formatting, lists, an embedded
 * image, a merged table, page breaks and running heads survive the trip. Blocks are JSON objects
 * made by the block helper; a table is spread over several blocks tied together by a table id, and
 * images live in project.extra keyed by "images/<id>".
 */
#include "docx_builder.h"

#include "common/ids.h"
#include "export/docx_writer.h"
#include "model/package.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ombrine {
namespace {

using test::has_warning;
using test::text_of;

// Every run starts with explicit plain formatting in Lora at size 12, and run_extra's keys replace
// those defaults through update, so callers pass only what differs; each call takes a fresh id
// from uid().
Json block(const std::string &text, Json paragraph = Json::object(), Json run_extra = Json::object())
{
    Json run { { "text", text }, { "bold", false }, { "italic", false }, { "underline", false }, { "font", "Lora" },
        { "size", 12 } };
    run.update(run_extra);
    return Json { { "id", uid() }, { "type", "paragraph" }, { "paragraph", paragraph },
        { "runs", Json::array({ run }) } };
}

// The image check calls this again and compares the result, so it relies on the same 8 x 4 blue
// image encoding to the same PNG bytes each time.
QByteArray png()
{
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(WordRoundTrip, ExportedDocumentImportsWithItsStructure)
{
    Project project = new_project("document");
    const std::string list_id = uid();
    project.blocks.push_back(block(
        "Chapter", { { "style", "Heading 1" }, { "styleId", "heading1" } }, { { "size", 20 }, { "bold", true } }));
    project.blocks.push_back(block("Plain and italic", { { "alignment", 8 } }, { { "italic", true }, { "highlight", "#fff2a8" } }));
    Json first_item = block("first item");
    first_item["list"] = { { "id", list_id }, { "level", 1 }, { "style", "bullet" } };
    Json inner_item = block("inner item");
    inner_item["list"] = { { "id", list_id }, { "level", 2 }, { "style", "bullet" } };
    project.blocks.push_back(first_item);
    project.blocks.push_back(inner_item);

    const std::string image_id = uid();
    project.extra["images/" + image_id] = png();
    Json picture = block("");
    // The picture block's text run is replaced by a single image run whose bytes were stored in
    // extra under the same id just above.
    picture["runs"] = Json::array(
        { Json { { "image", { { "id", image_id }, { "width", 1440 }, { "height", 720 }, { "altText", "Blue" } } } } });
    project.blocks.push_back(picture);

    // A 2 x 2 table whose first column is merged down.
    Json merged = block("merged");
    // The first cell's block id doubles as the table id, and its tableSpec lists only the merged
    // cell; the other cells are plain blocks whose tableCell points back at that id. Cell (1, 0)
    // has no block because the row span covers it.
    const std::string table_id = merged["id"];
    const Json edge { { "border", 20 }, { "style", 3 }, { "color", "#606060" } };
    merged["tableSpec"] = { { "rows", 2 }, { "columns", 2 },
        { "cells",
            Json::array({
                { { "row", 0 }, { "column", 0 }, { "rowSpan", 2 }, { "columnSpan", 1 }, { "top", edge },
                    { "bottom", edge }, { "left", edge }, { "right", edge } },
            }) } };
    merged["tableCell"] = { { "tableId", table_id }, { "row", 0 }, { "column", 0 } };
    Json right_top = block("right top");
    right_top["tableCell"] = { { "tableId", table_id }, { "row", 0 }, { "column", 1 } };
    Json right_bottom = block("right bottom");
    right_bottom["tableCell"] = { { "tableId", table_id }, { "row", 1 }, { "column", 1 } };
    project.blocks.push_back(merged);
    project.blocks.push_back(right_top);
    project.blocks.push_back(right_bottom);
    project.blocks.push_back(block("New page", { { "pageBreakBefore", true } }));
    project.manifest["schemaVersion"] = 2;
    validate(project);

    QTemporaryDir dir;
    const QString path = dir.filePath("Round.docx");
    write_docx(project, path);
    const ImportResult result = import_docx(path);
    const auto &blocks = result.project.blocks;

    std::vector<std::string> texts;
    for (const Json &imported : blocks) {
        // Only blocks without runs are left out, so the picture block stays in with empty text,
        // which is the "" in the expected list.
        if (!imported["runs"].empty())
            texts.push_back(text_of(imported));
    }
    EXPECT_EQ(texts,
        (std::vector<std::string> { "Chapter", "Plain and italic", "first item", "inner item", "", "merged",
            "right top", "right bottom", "New page" }));
    // Looks up the first block with the given text, records a failure when none exists and then
    // returns a null Json instead of dereferencing end().
    auto find = [&](const std::string &text) {
        const auto it = std::find_if(blocks.begin(), blocks.end(), [&](const Json &b) { return text_of(b) == text; });
        EXPECT_NE(it, blocks.end()) << text;
        return it == blocks.end() ? Json() : *it;
    };
    EXPECT_EQ(find("Chapter")["paragraph"]["style"], "Heading 1");
    EXPECT_EQ(find("Plain and italic")["runs"][0]["italic"], true);
    EXPECT_EQ(find("Plain and italic")["runs"][0]["font"], "Lora");
    EXPECT_EQ(find("Plain and italic")["runs"][0]["highlight"], "#fff2a8");
    // 8 is Qt::AlignJustify; the alignment value goes out and comes back unchanged.
    EXPECT_EQ(find("Plain and italic")["paragraph"]["alignment"], 8);
    EXPECT_EQ(find("first item")["list"]["level"], 1);
    EXPECT_EQ(find("inner item")["list"]["level"], 2);
    EXPECT_EQ(find("first item")["list"]["id"], find("inner item")["list"]["id"]);
    EXPECT_EQ(find("merged")["tableSpec"]["cells"][0]["rowSpan"], 2);
    EXPECT_EQ(find("right bottom")["tableCell"]["row"], 1);
    EXPECT_EQ(find("New page")["paragraph"]["pageBreakBefore"], true);

    bool image_found = false;
    for (const Json &imported : blocks) {
        for (const Json &run : imported["runs"]) {
            if (!run.contains("image"))
                continue;
            image_found = true;
            EXPECT_EQ(run["image"]["width"], 1440);
            EXPECT_EQ(run["image"]["altText"], "Blue");
            EXPECT_EQ(result.project.extra.at("images/" + run["image"]["id"].get<std::string>()), png());
        }
    }
    EXPECT_TRUE(image_found);
}

// The running heads come back with their page fields, page count included.
TEST(WordRoundTrip, RunningHeadsKeepPageAndPageCountFields)
{
    Project project = new_project("document");
    project.manifest["title"] = "Harbour";
    // {title} is replaced by the manifest title, so it comes back as the text "Harbour", while
    // {page} and {pages} return as fields and pageStart keeps the numbering start of 5.
    project.settings["header"] = Json::array({ "{title}", "", "{page}" });
    project.settings["footer"] = Json::array({ "", "Page {page} of {pages}", "" });
    project.settings["pageStart"] = 5;
    project.blocks.push_back(block("Text"));
    QTemporaryDir dir;
    const QString path = dir.filePath("Heads.docx");
    write_docx(project, path);
    const ImportResult result = import_docx(path);
    EXPECT_EQ(result.project.settings["header"], Json::array({ "Harbour", "", "{page}" }));
    EXPECT_EQ(result.project.settings["footer"], project.settings["footer"]);
    EXPECT_EQ(result.project.settings["pageStart"], 5);
    EXPECT_FALSE(has_warning(result, "headers and footers")) << testing::PrintToString(result.warnings);
}

} // namespace
} // namespace ombrine
