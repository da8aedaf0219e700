#pragma once

#include "common/json.h"

#include <string_view>

namespace ombrine::reader {

inline constexpr int MAX_JSON_DEPTH = 64;

// Reads JSON that came from another device. Integers, floats and booleans stay
// apart; duplicate keys, nesting deeper than MAX_JSON_DEPTH, integers outside
// the signed 64-bit range, non-finite numbers, invalid UTF-8 and lone surrogate
// escapes are refused. Every failure throws UserError(message), never a library
// exception, and the parser keeps its own stack, so depth costs no recursion.
Json parse_strict_json(std::string_view bytes, const char *message);

} // namespace ombrine::reader
