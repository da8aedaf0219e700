#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace ombrine {

// Decodes one code point of valid UTF-8 at `at` and advances past it; nullopt on
// overlong forms, surrogates, values past U+10FFFF and truncated sequences.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t &at);

// Whether `text` is valid UTF-8; `count` receives the number of code points.
bool valid_utf8(std::string_view text, std::size_t *count = nullptr);

} // namespace ombrine
