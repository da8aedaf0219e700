/*
 * Splits both texts into lines that keep their terminators, as views into the original text, and
 * turns each non-equal step of the line matcher into a Change. The byte range of a step comes from
 * where its first and past-the-end lines start within their text, and its offsets from running
 * sums of the new lines' UTF-16 lengths, so every line must stay a view into old_text or new_text.
 */
#include "reader_integration/change_report.h"

#include "reader_integration/protocol.h"
#include "history/sequence_matcher.h"

namespace ombrine::reader {

namespace {

// Tells whether a line break starts at byte `at` and stores its length in bytes; the multibyte
// cases are the UTF-8 forms of U+0085, U+2028 and U+2029. CR followed by LF is one break of length
// 2, and a lone CR has length 1.
bool ends_line(std::string_view text, std::size_t at, std::size_t &length)
{
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '\r') {
        length = at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
        return true;
    }
    if (c == '\n' || c == 0x0b || c == 0x0c || c == 0x1c || c == 0x1d || c == 0x1e) {
        length = 1;
        return true;
    }
    // The size checks make a sequence cut off at the end of the text count as ordinary bytes.
    if (c == 0xc2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85) {
        length = 2;
        return true;
    }
    if (c == 0xe2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80) {
        const auto last = static_cast<unsigned char>(text[at + 2]);
        if (last == 0xa8 || last == 0xa9) {
            length = 3;
            return true;
        }
    }
    return false;
}

// Byte offset where the joined lines [from, to) start, for lines that are
// consecutive views into one text.
std::size_t line_start(const std::vector<std::string_view> &lines, std::size_t index, std::string_view text)
{
    // An index equal to the line count, as at the end of a range, maps to the end of the text.
    // Example: in "a\nb\n" the lines start at 0 and 2, so index 2 gives 4.
    return index < lines.size() ? std::size_t(lines[index].data() - text.data()) : text.size();
}

} // namespace

std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 0;
        if (ends_line(text, at, length)) {
            lines.push_back(text.substr(start, at + length - start));
            at += length;
            start = at;
        } else {
            ++at;
        }
    }
    // A last line without a terminator is still kept; an empty text gives no lines, and "a\n"
    // gives one line, not two.
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::vector<Change> change_report(std::string_view old_text, std::string_view new_text)
{
    const std::vector<std::string_view> old_lines = split_lines(old_text);
    const std::vector<std::string_view> new_lines = split_lines(new_text);

    // UTF-16 offset of each new line's start, and of the end.
    std::vector<std::int64_t> offsets(new_lines.size() + 1, 0);
    for (std::size_t j = 0; j < new_lines.size(); ++j)
        offsets[j + 1] = offsets[j] + utf16_length(new_lines[j]);

    std::vector<Change> changes;
    for (const history::Opcode &step : history::opcodes(old_lines, new_lines, true)) {
        if (step.operation == history::Operation::Equal)
            continue;
        Change change;
        // Any step that is neither replace nor delete is reported as insert.
        change.kind = step.operation == history::Operation::Replace ? "replace"
            : step.operation == history::Operation::Delete          ? "delete"
                                                                    : "insert";
        const std::size_t old_from = line_start(old_lines, std::size_t(step.i1), old_text);
        const std::size_t old_to = line_start(old_lines, std::size_t(step.i2), old_text);
        const std::size_t new_from = line_start(new_lines, std::size_t(step.j1), new_text);
        const std::size_t new_to = line_start(new_lines, std::size_t(step.j2), new_text);
        // before and after are the exact bytes, terminators included; for a delete, after is empty
        // and both offsets are the same.
        change.before = std::string(old_text.substr(old_from, old_to - old_from));
        change.after = std::string(new_text.substr(new_from, new_to - new_from));
        change.start_offset = offsets[std::size_t(step.j1)];
        change.end_offset = offsets[std::size_t(step.j2)];
        changes.push_back(std::move(change));
    }
    return changes;
}

} // namespace ombrine::reader
