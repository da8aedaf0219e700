#pragma once

namespace ombrine {

struct Project;

// Table records and membership; throws UserError with the writer-facing
// message of the first broken rule.
void validate_tables(const Project &project);

} // namespace ombrine
