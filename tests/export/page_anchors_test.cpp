/*
 * Checks docx::anchored_on_pages, which moves pictures and text boxes to the block and UTF-16
 * offset given for their id. A text run is split where an object lands, and each piece keeps its
 * formatting. shape flattens a block's runs into strings, with images in brackets and text boxes
 * in braces, so results compare as short lists.
 */
#include "export/page_anchors.h"

#include "common/ids.h"

#include <gtest/gtest.h>

using namespace ombrine;
using docx::PageAnchors;

namespace {

Json text_block(Json runs, const char *type = "paragraph")
{
    return { { "id", uid() }, { "type", type }, { "runs", std::move(runs) } };
}

Json text(const std::string &value) { return { { "text", value }, { "bold", true } }; }
Json picture(const std::string &id) { return { { "image", { { "id", id }, { "layout", "square" } } } }; }
Json box(const std::string &id) { return { { "textBox", { { "id", id }, { "text", "note" } } } }; }

std::vector<std::string> shape(const Json &block)
{
    std::vector<std::string> parts;
    for (const Json &run : block["runs"]) {
        if (run.contains("text"))
            parts.push_back(run["text"].get<std::string>());
        else if (run.contains("image"))
            parts.push_back(std::string("[").append(run["image"]["id"].get<std::string>()).append("]"));
        else
            parts.push_back(std::string("{").append(run["textBox"]["id"].get<std::string>()).append("}"));
    }
    return parts;
}

TEST(PageAnchors, ObjectsMoveToTheirPagesParagraphSplittingTextWhereTheyLand)
{
    Project project;
    // "Ré" counts two UTF-16 units, as in the live document.
    project.blocks = { text_block({ text("Ré"), picture("p"), text("gal"), box("b") }),
        text_block({ text("Harbour lamps") }), text_block({}, "sceneBreak"), text_block({ text("Tail") }) };
    // Worked case: "p" at block 1 offset 0 goes before "Harbour". "b" at offset 7 splits "Harbour
    // lamps" right after the seven units of "Harbour". Both leave block 0 with only its two text
    // runs. The "missing" id names no object, and block 3 must come back equal.
    const PageAnchors anchors { { "p", { 1, 0 } }, { "b", { 1, 7 } }, { "missing", { 3, 0 } } };
    const Project moved = docx::anchored_on_pages(project, anchors);
    EXPECT_EQ(shape(moved.blocks[0]), (std::vector<std::string> { "Ré", "gal" }));
    EXPECT_EQ(shape(moved.blocks[1]), (std::vector<std::string> { "[p]", "Harbour", "{b}", " lamps" }));
    EXPECT_EQ(moved.blocks[1]["runs"][1]["bold"], true) << "split pieces keep their formatting";
    EXPECT_EQ(moved.blocks[3], project.blocks[3]);

    // A scene break cannot hold an object: the object stays where it was.
    const Project kept = docx::anchored_on_pages(project, { { "p", { 2, 0 } }, { "b", { 9, 0 } } });
    EXPECT_EQ(kept.blocks, project.blocks);
}

} // namespace
