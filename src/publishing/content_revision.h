#pragma once

#include <string>

namespace ombrine {
struct Project;
}

namespace ombrine::publishing {

// Content revision of a manuscript: changes with its text, structure, heading
// levels, tables and pictures, never with save times, the manifest or the
// formatter's own metadata. An edition made from another revision is stale.
std::string source_revision(const Project &project);

} // namespace ombrine::publishing
