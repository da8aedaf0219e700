#pragma once

#include "common/json.h"

#include <cstddef>
#include <string>

namespace ombrine::reader {

// JSON written the way the reading application writes it: keys sorted, ", "
// and ": " between items, and every character outside printable ASCII as a
// lower-case \uXXXX escape (surrogate pairs beyond U+FFFF). Thread revisions
// hash these exact bytes, so a device and this program agree on them.
std::string spaced_ascii_json(const Json &value);

// Bytes of the same spaced form with non-ASCII written as itself (UTF-8), as
// a delivery message is sent; computed without building the text.
std::size_t spaced_json_size(const Json &value);

} // namespace ombrine::reader
