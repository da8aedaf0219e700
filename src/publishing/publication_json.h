#pragma once

#include "common/json.h"

#include <QByteArray>

namespace ombrine::publishing {

// The byte form that publication checksums and versions are computed over:
// keys in code-point order, no white space, non-ASCII as itself, only the
// quotation mark, backslash and control characters escaped, and an integral
// number always written as an integer (12.0 → 12) so that a version never
// depends on how a number was typed. Throws UserError for NaN or infinity.
QByteArray publication_json(const Json &value);

} // namespace ombrine::publishing
