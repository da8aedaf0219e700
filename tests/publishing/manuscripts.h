#pragma once

#include "common/errors.h"
#include "common/ids.h"
#include "model/package.h"

#include <string>
#include <vector>

namespace ombrine::test {

inline constexpr const char *PICTURE_ID = "0f1e2d3c-4b5a-4968-8776-655443322110";

// A manuscript written one paragraph per line:
//   ""              blank paragraph          "# text"   Heading 1
//   "## text"       Heading 2                "---"      native scene break
//   "[page]"        page-break block         "[page] text"   one holding text
//   "[image] text"  text and a picture
//   "[list] text"   list item                "[cell] text"   table-cell paragraph
//   anything else   a plain paragraph of that text
inline Json block_for(const std::string &line)
{
    const auto starts = [&](const char *prefix) { return line.rfind(prefix, 0) == 0; };
    const auto text_run = [](const std::string &text) { return Json { { "text", text } }; };
    Json block { { "id", uid() }, { "type", "paragraph" }, { "paragraph", Json::object() }, { "runs", Json::array() } };
    if (line == "---") {
        block["type"] = "sceneBreak";
    } else if (starts("[page]")) {
        block["type"] = "pageBreak";
        if (line.size() > 7)
            block["runs"].push_back(text_run(line.substr(7)));
    } else if (starts("## ")) {
        block["paragraph"] = { { "style", "Heading 2" }, { "styleId", "heading2" } };
        block["runs"].push_back(text_run(line.substr(3)));
    } else if (starts("# ")) {
        block["paragraph"] = { { "style", "Heading 1" }, { "styleId", "heading1" } };
        block["runs"].push_back(text_run(line.substr(2)));
    } else if (starts("[image] ")) {
        block["runs"].push_back(text_run(line.substr(8)));
        block["runs"].push_back({ { "image", { { "id", PICTURE_ID }, { "altText", "A lighthouse" } } } });
    } else if (starts("[list] ")) {
        block["runs"].push_back(text_run(line.substr(7)));
        block["list"] = { { "id", uid() }, { "level", 1 }, { "style", "bullet" } };
    } else if (starts("[cell] ")) {
        block["runs"].push_back(text_run(line.substr(7)));
        block["tableCell"] = { { "tableId", block["id"] }, { "row", 0 }, { "column", 0 } };
    } else if (!line.empty()) {
        block["runs"].push_back(text_run(line));
    }
    return block;
}

// "# " + title, built by appending: GCC 12 misreads "literal" + string.
inline std::string heading_line(const std::string &title)
{
    std::string line = "# ";
    line += title;
    return line;
}

inline Project manuscript(const std::vector<std::string> &lines)
{
    Project project = new_project("book");
    project.manifest["title"] = "The Harbour Lamps";
    project.manifest["author"] = "Ada Writer";
    for (const std::string &line : lines)
        project.blocks.push_back(block_for(line));
    project.extra[std::string("images/") + PICTURE_ID] = QByteArray("\x89PNG picture", 12);
    return project;
}

// The writer's sentence a call fails with, or "(no error)".
template <typename Call> std::string error_of(Call &&call)
{
    try {
        call();
    } catch (const UserError &error) {
        return error.what();
    }
    return "(no error)";
}

} // namespace ombrine::test
