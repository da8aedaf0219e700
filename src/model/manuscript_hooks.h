#pragma once

#include "model/mapping.h"

namespace ombrine {

// Styles and tables plugged into populate and capture: the style registry,
// style definitions, table restoring and table membership.
MappingHooks manuscript_hooks();

} // namespace ombrine
