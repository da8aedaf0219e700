#pragma once

#include "common/json.h"

#include <pugixml.hpp>

#include <map>
#include <utility>

namespace ombrine::docx {

inline constexpr double DEFAULT_TEXT_WIDTH = 9360;

using CellElements = std::map<std::pair<int, int>, pugi::xml_node>;

// Appends one `w:tbl` for a table structure record to `body` and returns the
// `w:tc` of every cell's top-left grid position, to receive its paragraphs.
// Continuation rows of a vertical merge already hold their empty paragraph.
CellElements export_table(pugi::xml_node body, const Json &structure, double text_width = DEFAULT_TEXT_WIDTH);

} // namespace ombrine::docx
