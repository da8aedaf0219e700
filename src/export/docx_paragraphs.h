#pragma once

#include "common/json.h"

#include <pugixml.hpp>

namespace ombrine::docx {

// What the paragraph properties are built from.
struct ParagraphSource
{
    const Json *paragraph = nullptr; // the block's paragraph map (or the style's)
    const Json *style = nullptr; // complete style definition
    const Json *list = nullptr; // the block's list record, or nullptr
    int number = 0; // numbering instance of the list
    const Json *marker_run = nullptr; // list paragraphs: run whose look the marker takes
    // Body paragraphs inherit from their style and write only what differs;
    // style definitions are written in full.
    bool inheriting = true;
};

// Live-document values for paragraph keys a body paragraph leaves out, so Word
// shows what the editor shows.
inline constexpr double BODY_FIRST_LINE = 360;
inline constexpr double BODY_LINE_SPACING = 120;

// Appends `w:pPr` to `paragraph_node` in schema order.
pugi::xml_node paragraph_properties(pugi::xml_node paragraph_node, const ParagraphSource &source, const Json &settings);

// Word's "jc" value for Qt alignment flags.
const char *justification(double alignment);

} // namespace ombrine::docx
