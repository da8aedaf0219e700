#pragma once

#include "common/json.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ombrine::reader {

inline constexpr int PROTOCOL = 1;
// Limits on texts count code points; offsets count UTF-16 code units.
inline constexpr std::size_t MAX_CONTENT = 2'000'000;
inline constexpr std::size_t MAX_TITLE = 500;
inline constexpr std::size_t MAX_NAME = 200;
inline constexpr std::size_t MAX_COMMENT = 20'000;
inline constexpr std::size_t MAX_CONTEXT = 64;
inline constexpr std::size_t MAX_TIMESTAMP = 64;
// Characters of context each side of a passage that an annotation quotes.
inline constexpr std::size_t CONTEXT_CHARACTERS = 32;

inline constexpr std::array<std::string_view, 5> PUSH_TYPES { "whole", "recent", "chapters", "scenes", "selection" };
inline constexpr std::array<std::string_view, 4> COMMENT_ACTIONS { "reply", "resolve", "dismiss", "reopen" };
inline constexpr std::array<std::string_view, 4> FEEDBACK_STATUSES { "local", "sending", "submitted", "failed" };
inline constexpr std::array<std::string_view, 4> REPLY_DELIVERY_STATUSES { "local", "sending", "failed", "submitted" };
inline constexpr std::array<std::string_view, 4> ACTION_DELIVERY_STATES { "pending", "sent", "received", "failed" };

template <std::size_t N>
bool one_of(const std::array<std::string_view, N> &words, std::string_view word)
{
    for (std::string_view each : words)
        if (each == word)
            return true;
    return false;
}

// Field validators shared by every record. Each returns the accepted value or
// throws UserError with the record's message.

// A UUID in any usual spelling, returned in canonical lower-case hyphenated form.
std::string identifier(const Json &value);
// A valid UTF-8 text of at most `limit` code points; not blank unless
// `empty_allowed`.
std::string text(const Json &value, std::size_t limit, bool empty_allowed);
// An ISO 8601 date and time with a UTC offset ("Z" counts as +00:00).
std::string timestamp(const Json &value);

// UTF-16 code units of a UTF-8 text.
std::int64_t utf16_length(std::string_view utf8);
// The text between two UTF-16 offsets; both must be JSON integers inside the
// text and must not cut a surrogate pair.
std::string utf16_slice(std::string_view utf8, const Json &start, const Json &end);
// Byte positions of two UTF-16 offsets found in one walk; nothing when they
// are reversed, outside the text or between the halves of a surrogate pair.
std::optional<std::pair<std::size_t, std::size_t>> utf16_bytes(
    std::string_view utf8, std::int64_t start, std::int64_t end);
std::string utf16_slice(std::string_view utf8, std::int64_t start, std::int64_t end);

// Code point helpers over valid UTF-8.
std::size_t code_points(std::string_view utf8);
std::string_view last_code_points(std::string_view utf8, std::size_t count);
std::string_view first_code_points(std::string_view utf8, std::size_t count);
// True when the text is empty or only white space.
bool blank(std::string_view utf8);
// Strips leading and trailing white space.
std::string_view trimmed(std::string_view utf8);

// The text member `key` of an object, or an empty text when it is absent or no text.
const std::string &string_member(const Json &object, const char *key);

// SHA-256 of the bytes, 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes);

} // namespace ombrine::reader
