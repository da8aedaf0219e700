#include "reader_integration/change_report.h"
#include "reader_integration/protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace ombrine::reader;

// Two texts split at the first NUL. Every change must lie inside the new text
// and its old and new lines must come from the two texts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view old_text = input.substr(0, split);
    const std::string_view new_text = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    const std::int64_t length = utf16_length(new_text);
    std::int64_t last = 0;
    for (const Change &change : change_report(old_text, new_text)) {
        if (change.start_offset < last || change.end_offset < change.start_offset || change.end_offset > length)
            std::abort();
        if (old_text.find(change.before) == std::string_view::npos || new_text.find(change.after) == std::string_view::npos)
            std::abort();
        last = change.end_offset;
    }
    return 0;
}
