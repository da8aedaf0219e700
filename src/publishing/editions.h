#pragma once

#include "publishing/book_model.h"

#include "common/json.h"

#include <string>
#include <string_view>

namespace ombrine {
struct Project;
}

namespace ombrine::publishing {

// The formatter's metadata lives in the project's settings under "publishing"
// as plain JSON: the book setup, front matter, editions and accepted issues.
// Every function works on plain records and may run on any thread; a bad value
// fails with UserError carrying the writer's sentence.

inline constexpr const char *METADATA_KEY = "publishing";
inline constexpr int METADATA_VERSION = 1;
inline constexpr int LAYOUT_VERSION = 1;

// Manifest values overlaid with the edition's setup and front matter, or, with
// no edition (a null value), with the stored formatter metadata.
BookMetadata publishing_metadata(const Project &project, const Json &edition = Json());

// Title and author from the manifest, the first trim size and book font,
// 12 points, the classic chapter design.
Json default_setup(const Json &manifest);

// A deep copy of the stored metadata with its missing parts filled in (the
// caller writes it back whole), or a new one when none is stored. Unsupported
// or invalid stored metadata fails and is left exactly as it was.
Json metadata(const Project &project);

void validate_setup(const Json &setup);

// Validates the setup first.
Json new_edition(const Json &setup, const Json &front_matter, const std::string &revision);

Json review_flag(const Json &edition, const std::string &element_id, int page, const std::string &note);

// Sets (true/false) or, with a null value, removes an edition override:
// "firstLineIndent" for one element, "swapRunningHeads" for the whole edition.
void set_override(Json &edition, std::string_view kind, const Json &value, const Json &element_id = Json());

// The edition's boolean override of `kind` for `element_id` (null for the
// edition-wide kind), or nullopt when none is set.
std::optional<bool> override_value(const Json &edition, std::string_view kind, const Json &element_id = Json());

} // namespace ombrine::publishing
