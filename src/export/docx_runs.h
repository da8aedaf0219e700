#pragma once

#include "common/json.h"

#include <pugixml.hpp>

#include <string_view>

namespace ombrine::docx {

// Appends the `w:r` of a text run record. With `defaults` (normally the
// paragraph style's definition) font, flags and size are written only where
// they differ; without, the run properties are complete.
pugi::xml_node run(pugi::xml_node parent, const Json &record, const Json *defaults = nullptr);

// The `w:rPr` children of a run record, appended to `properties`.
void run_properties(pugi::xml_node properties, const Json &record, const Json *defaults);

// Appends the run's text: tabs, line breaks and soft hyphens become their
// elements, everything else `w:t` without control characters.
void run_text(pugi::xml_node run_node, std::string_view text);

} // namespace ombrine::docx
