#include "reader_integration/change_report.h"

#include "reader_integration/protocol.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

namespace ombrine::reader {

namespace {

struct Match
{
    std::size_t a = 0;
    std::size_t b = 0;
    std::size_t size = 0;
};

// The matcher works on line numbers: equal lines share one number.
class LineMatcher
{
public:
    LineMatcher(const std::vector<int> &a, const std::vector<int> &b, int distinct)
        : m_a(a)
        , m_b(b)
        , m_positions(std::size_t(distinct))
    {
        for (std::size_t j = 0; j < b.size(); ++j)
            m_positions[std::size_t(b[j])].push_back(j);
        if (b.size() >= 200) {
            const std::size_t most = b.size() / 100 + 1;
            for (auto &positions : m_positions)
                if (positions.size() > most)
                    positions.clear();
        }
    }

    // Matched runs in order, found without recursion.
    std::vector<Match> matching_blocks()
    {
        std::vector<Match> blocks;
        std::vector<std::tuple<std::size_t, std::size_t, std::size_t, std::size_t>> pending { { 0, m_a.size(), 0,
            m_b.size() } };
        while (!pending.empty()) {
            const auto [alo, ahi, blo, bhi] = pending.back();
            pending.pop_back();
            const Match found = longest_match(alo, ahi, blo, bhi);
            if (found.size == 0)
                continue;
            blocks.push_back(found);
            if (alo < found.a && blo < found.b)
                pending.emplace_back(alo, found.a, blo, found.b);
            if (found.a + found.size < ahi && found.b + found.size < bhi)
                pending.emplace_back(found.a + found.size, ahi, found.b + found.size, bhi);
        }
        std::sort(blocks.begin(), blocks.end(),
            [](const Match &x, const Match &y) { return std::tie(x.a, x.b, x.size) < std::tie(y.a, y.b, y.size); });
        return blocks;
    }

private:
    Match longest_match(std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi)
    {
        Match best { alo, blo, 0 };
        // Lengths of the runs ending at each position of the previous and the
        // current line of a, as (j, length) in rising j.
        m_previous.clear();
        for (std::size_t i = alo; i < ahi; ++i) {
            m_current.clear();
            const auto &positions = m_positions[std::size_t(m_a[i])];
            auto j = std::lower_bound(positions.begin(), positions.end(), blo);
            std::size_t p = 0;
            for (; j != positions.end() && *j < bhi; ++j) {
                std::size_t run = 1;
                if (*j > 0) {
                    while (p < m_previous.size() && m_previous[p].first < *j - 1)
                        ++p;
                    if (p < m_previous.size() && m_previous[p].first == *j - 1)
                        run = m_previous[p].second + 1;
                }
                m_current.emplace_back(*j, run);
                if (run > best.size)
                    best = { i + 1 - run, *j + 1 - run, run };
            }
            std::swap(m_previous, m_current);
        }
        // Extend by equal lines on both ends, popular ones included.
        while (best.a > alo && best.b > blo && m_a[best.a - 1] == m_b[best.b - 1]) {
            --best.a;
            --best.b;
            ++best.size;
        }
        while (best.a + best.size < ahi && best.b + best.size < bhi && m_a[best.a + best.size] == m_b[best.b + best.size])
            ++best.size;
        return best;
    }

    const std::vector<int> &m_a;
    const std::vector<int> &m_b;
    std::vector<std::vector<std::size_t>> m_positions;
    std::vector<std::pair<std::size_t, std::size_t>> m_previous;
    std::vector<std::pair<std::size_t, std::size_t>> m_current;
};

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
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::vector<Change> change_report(std::string_view old_text, std::string_view new_text)
{
    const std::vector<std::string_view> old_lines = split_lines(old_text);
    const std::vector<std::string_view> new_lines = split_lines(new_text);

    std::unordered_map<std::string_view, int> numbers;
    numbers.reserve(old_lines.size() + new_lines.size());
    const auto number = [&numbers](std::string_view line) {
        return numbers.try_emplace(line, int(numbers.size())).first->second;
    };
    std::vector<int> a;
    a.reserve(old_lines.size());
    for (std::string_view line : old_lines)
        a.push_back(number(line));
    std::vector<int> b;
    b.reserve(new_lines.size());
    for (std::string_view line : new_lines)
        b.push_back(number(line));

    LineMatcher matcher(a, b, int(numbers.size()));
    std::vector<Match> blocks = matcher.matching_blocks();
    blocks.push_back({ a.size(), b.size(), 0 });

    // UTF-16 offset of each new line's start, and of the end.
    std::vector<std::int64_t> offsets(new_lines.size() + 1, 0);
    for (std::size_t j = 0; j < new_lines.size(); ++j)
        offsets[j + 1] = offsets[j] + utf16_length(new_lines[j]);

    std::vector<Change> changes;
    std::size_t i = 0;
    std::size_t j = 0;
    for (const Match &block : blocks) {
        if (i < block.a || j < block.b) {
            Change change;
            change.kind = i < block.a && j < block.b ? "replace" : i < block.a ? "delete" : "insert";
            const std::size_t old_from = line_start(old_lines, i, old_text);
            const std::size_t old_to = line_start(old_lines, block.a, old_text);
            const std::size_t new_from = line_start(new_lines, j, new_text);
            const std::size_t new_to = line_start(new_lines, block.b, new_text);
            change.before = std::string(old_text.substr(old_from, old_to - old_from));
            change.after = std::string(new_text.substr(new_from, new_to - new_from));
            change.start_offset = offsets[j];
            change.end_offset = offsets[block.b];
            changes.push_back(std::move(change));
        }
        i = block.a + block.size;
        j = block.b + block.size;
    }
    return changes;
}

} // namespace ombrine::reader
