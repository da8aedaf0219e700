/*
 * Finds matching blocks between two integer sequences and turns them into an edit script. Matcher
 * indexes the positions of each element value in b and answers longest-match queries over a window
 * of both sequences. matching_blocks drives it with an explicit stack of windows, splitting each
 * window around its match, then sorts the blocks, merges adjacent ones and appends a zero-size
 * sentinel. opcodes walks those blocks to emit Replace, Delete, Insert and Equal ranges. Elements
 * index vectors directly, so they must be non-negative, which the interning template guarantees by
 * numbering from zero.
 */
#include "history/sequence_matcher.h"

#include <algorithm>
#include <tuple>

namespace ombrine::history {

namespace {

class Matcher
{
public:
    Matcher(const std::vector<int> &a, const std::vector<int> &b, bool autojunk)
        : m_a(a)
        , m_b(b)
        , m_length(b.size() + 1, 0)
        , m_next_length(b.size() + 1, 0)
    {
        // alphabet is the largest element plus one, so every value of a and b indexes m_b2j. A
        // value of a that never occurs in b gets an empty list. For example, a = {0, 3} and b =
        // {1} give alphabet 4.
        int alphabet = 0;
        for (int element : a)
            alphabet = std::max(alphabet, element + 1);
        for (int element : b)
            alphabet = std::max(alphabet, element + 1);
        m_b2j.resize(std::size_t(alphabet));
        // Positions are appended in increasing j, so each list is sorted; longest() relies on this
        // when it stops at the first j >= bhi.
        for (int j = 0; j < int(b.size()); ++j)
            m_b2j[std::size_t(b[std::size_t(j)])].push_back(j);
        const int n = int(b.size());
        // For example, n = 250 gives limit 3, so any element that occurs four or more times in b
        // has its list cleared and can no longer start a match.
        if (autojunk && n >= 200) {
            const std::size_t limit = std::size_t(n / 100 + 1);
            for (std::vector<int> &places : m_b2j) {
                if (places.size() > limit)
                    places.clear();
            }
        }
    }

    // Dynamic programming over the rows of a, using two reused length buffers. It returns the
    // first longest block found, or size 0 at (alo, blo) when the window shares nothing.
    MatchingBlock longest(int alo, int ahi, int blo, int bhi)
    {
        int best_i = alo, best_j = blo, best_size = 0;
        // m_length[j + 1]: length of the match ending at a[i - 1], b[j]; only the
        // touched entries are reset, so a row costs what it matches.
        std::vector<int> touched, next_touched;
        for (int i = alo; i < ahi; ++i) {
            next_touched.clear();
            for (int j : m_b2j[std::size_t(m_a[std::size_t(i)])]) {
                if (j < blo)
                    continue;
                if (j >= bhi)
                    break;
                // m_length[j] holds the previous row's length for b[j - 1], so k extends a
                // diagonal run by one.
                const int k = m_length[std::size_t(j)] + 1;
                m_next_length[std::size_t(j) + 1] = k;
                next_touched.push_back(j + 1);
                // The strict comparison keeps the earliest block of the maximal size when several
                // tie.
                if (k > best_size) {
                    best_i = i - k + 1;
                    best_j = j - k + 1;
                    best_size = k;
                }
            }
            // Zeroing the old row's touched entries before the swap leaves m_next_length all zero,
            // ready to be written as the next row.
            for (int index : touched)
                m_length[std::size_t(index)] = 0;
            std::swap(m_length, m_next_length);
            std::swap(touched, next_touched);
        }
        // Both buffers are left all zero, because the same Matcher serves every window that
        // matching_blocks queues.
        for (int index : touched)
            m_length[std::size_t(index)] = 0;
        // Popular elements never start a match but may extend one.
        while (best_i > alo && best_j > blo && m_a[std::size_t(best_i - 1)] == m_b[std::size_t(best_j - 1)]) {
            --best_i;
            --best_j;
            ++best_size;
        }
        // Extension runs through any equal elements, including cleared ones, up to the window's
        // edges.
        while (best_i + best_size < ahi && best_j + best_size < bhi
            && m_a[std::size_t(best_i + best_size)] == m_b[std::size_t(best_j + best_size)])
            ++best_size;
        return { best_i, best_j, best_size };
    }

private:
    const std::vector<int> &m_a;
    const std::vector<int> &m_b;
    std::vector<std::vector<int>> m_b2j;
    std::vector<int> m_length;
    std::vector<int> m_next_length;
};

} // namespace

std::vector<MatchingBlock> matching_blocks(const std::vector<int> &a, const std::vector<int> &b, bool autojunk)
{
    Matcher matcher(a, b, autojunk);
    const int la = int(a.size()), lb = int(b.size());
    // Each entry is (alo, ahi, blo, bhi). A stack stands in for recursion, so deeply split inputs
    // do not grow the call stack.
    std::vector<std::tuple<int, int, int, int>> pending { { 0, la, 0, lb } };
    std::vector<MatchingBlock> found;
    while (!pending.empty()) {
        const auto [alo, ahi, blo, bhi] = pending.back();
        pending.pop_back();
        const MatchingBlock match = matcher.longest(alo, ahi, blo, bhi);
        if (!match.size)
            continue;
        found.push_back(match);
        // A side window is queued only if it is non-empty in both sequences; a window that is
        // empty on either side cannot hold a match.
        if (alo < match.a && blo < match.b)
            pending.emplace_back(alo, match.a, blo, match.b);
        if (match.a + match.size < ahi && match.b + match.size < bhi)
            pending.emplace_back(match.a + match.size, ahi, match.b + match.size, bhi);
    }
    // Stack order is not positional. Blocks never overlap and rise in both sequences, so sorting
    // by a puts them in sequence order.
    std::sort(found.begin(), found.end(), [](const MatchingBlock &x, const MatchingBlock &y) {
        return std::tie(x.a, x.b, x.size) < std::tie(y.a, y.b, y.size);
    });
    std::vector<MatchingBlock> joined;
    // run starts as the zero block at (0, 0); a first block at (0, 0) simply joins it. For
    // example, {0,0,2} followed by {2,2,3} merges into {0,0,5}.
    MatchingBlock run;
    for (const MatchingBlock &next : found) {
        if (run.a + run.size == next.a && run.b + run.size == next.b) {
            run.size += next.size;
        } else {
            if (run.size)
                joined.push_back(run);
            run = next;
        }
    }
    if (run.size)
        joined.push_back(run);
    // The sentinel {la, lb, 0} lets opcodes emit a trailing Insert or Delete after the last real
    // block.
    joined.push_back({ la, lb, 0 });
    return joined;
}

// i and j mark the end of the previous block. For example, a = {1,2,3} and b = {1,4,3} give the
// blocks {0,0,1}, {2,2,1} and {3,3,0}, which become Equal(0,1,0,1), Replace(1,2,1,2) and
// Equal(2,3,2,3).
std::vector<Opcode> opcodes(const std::vector<int> &a, const std::vector<int> &b, bool autojunk)
{
    std::vector<Opcode> out;
    int i = 0, j = 0;
    for (const MatchingBlock &block : matching_blocks(a, b, autojunk)) {
        if (i < block.a && j < block.b)
            out.push_back({ Operation::Replace, i, block.a, j, block.b });
        else if (i < block.a)
            out.push_back({ Operation::Delete, i, block.a, j, block.b });
        else if (j < block.b)
            out.push_back({ Operation::Insert, i, block.a, j, block.b });
        i = block.a + block.size;
        j = block.b + block.size;
        if (block.size)
            out.push_back({ Operation::Equal, block.a, i, block.b, j });
    }
    return out;
}

} // namespace ombrine::history
