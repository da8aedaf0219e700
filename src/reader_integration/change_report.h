#pragma once

#include "reader_integration/records.h"

#include <string_view>
#include <vector>

namespace ombrine::reader {

// Lines of a text, each keeping its terminator: LF, CR, CR LF, VT, FF, U+001C
// to U+001E, U+0085, U+2028 or U+2029 end a line.
std::vector<std::string_view> split_lines(std::string_view text);

// What changed between the text a reader last received and the new one, line by
// line: the longest run of equal lines (earliest in the old text, then in the
// new) is matched and the parts before and after it are compared the same way;
// in a new text of 200 lines or more, a line occurring more than count / 100 + 1
// times never starts a match but may extend one. Every gap between matched runs
// is one Change whose offsets are UTF-16 positions in the new text.
std::vector<Change> change_report(std::string_view old_text, std::string_view new_text);

} // namespace ombrine::reader
