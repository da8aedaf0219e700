#pragma once

#include "common/json.h"

#include <string>
#include <vector>

namespace ombrine::docx {

// Reading of the paragraph-style registry stored in the project settings, as
// export needs it: complete definitions with every character key and a full
// paragraph map. Unreadable data falls back to Normal, never fails.

// Built-in id for a built-in display name or id; "normal" for null or empty
// text; anything else unchanged.
std::string style_identity(const Json &value);

// The complete definition in force for a style id or display name.
Json style_definition(const Json &value, const Json &settings);

// The built-ins in fixed order, then the custom styles by case-folded name.
std::vector<Json> style_entries(const Json &settings);

// "Normal", "NoSpacing", "Heading1".. for built-ins; "Ombrine" + hex of the
// UTF-8 bytes of a custom id.
std::string word_style_id(const std::string &id);

} // namespace ombrine::docx
