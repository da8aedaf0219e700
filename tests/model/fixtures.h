/*
 * Supplies fixture data for model tests: fixed image and text-box ids, a paragraph builder, and
 * sample_project, which fills a fresh project with blocks, notes, a tombstone and extra files.
 */
#pragma once

#include "common/ids.h"
#include "model/package.h"

namespace ombrine::test {

// Fixed ids let tests find the image's bytes under "images/<IMAGE_ID>" and the text box by id.
inline constexpr const char *IMAGE_ID = "0f1e2d3c-4b5a-4968-8776-655443322110";
inline constexpr const char *BOX_ID = "1a2b3c4d-5e6f-4a0b-9c1d-2e3f4a5b6c7d";

// Builds a paragraph with a fresh uid on every call, empty paragraph properties and a single plain
// text run.
inline Json paragraph(const std::string &text)
{
    return {{"id", uid()}, {"type", "paragraph"}, {"paragraph", Json::object()}, {"runs", Json::array({{{"text", text}}})}};
}

// A small project that touches every kind of component: text, an image, a text
// box, a scene break, notes, a tombstone and an unknown component.
inline Project sample_project()
{
    Project project = new_project("book");
    project.blocks.push_back(paragraph("It was a dark and stormy night; «Ærø».") );
    Json pictured = paragraph("Before ");
    // The image run mixes an integer width with a fractional height.
    pictured["runs"].push_back({{"image", {{"id", IMAGE_ID}, {"width", 1440}, {"height", 720.5}}}});
    pictured["runs"].push_back({{"textBox", {{"id", BOX_ID}, {"x", 10}, {"y", 20.5}, {"width", 200}, {"height", 100},
                                             {"page", 1}, {"z", 2}, {"layout", "square"}, {"text", "Box"}}}});
    project.blocks.push_back(pictured);
    project.blocks.push_back({{"id", uid()}, {"type", "sceneBreak"}});
    // The note whose id sorts later is listed first.
    project.notes.push_back({{"id", "ffffffff-0000-4000-8000-000000000000"}, {"text", "later note"}});
    project.notes.push_back({{"id", "00000000-0000-4000-8000-000000000000"}, {"text", "earlier note"}});
    project.tombstones.push_back({{"id", uid()}, {"kind", "block"}, {"modified", now()}});
    // The explicit lengths are needed: both byte strings contain bytes outside plain text, and
    // "\x00" would end a C string at once.
    project.extra[std::string("images/") + IMAGE_ID] = QByteArray("\x89PNG not really", 15);
    project.extra["custom/unknown.bin"] = QByteArray("\x00\x01\x02\xff", 4);
    return project;
}

} // namespace ombrine::test
