#pragma once

#include <QHash>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ombrine::history {

enum class Operation { Equal, Replace, Delete, Insert };

// Turns a[i1, i2) into b[j1, j2).
struct Opcode
{
    Operation operation = Operation::Equal;
    int i1 = 0, i2 = 0, j1 = 0, j2 = 0;
    bool operator==(const Opcode &) const = default;
};

// a[a, a + size) equals b[b, b + size).
struct MatchingBlock
{
    int a = 0, b = 0, size = 0;
    bool operator==(const MatchingBlock &) const = default;
};

// Gestalt pattern matching over interned sequences: the longest matching block,
// then the same on each side of it. With `autojunk`, elements of b that make up
// more than 1% of a b of at least 200 elements never start a match (they may
// still extend one), which keeps long token lists fast.
std::vector<MatchingBlock> matching_blocks(const std::vector<int> &a, const std::vector<int> &b, bool autojunk);

// The edit script of the matching blocks; ends with no empty operation.
std::vector<Opcode> opcodes(const std::vector<int> &a, const std::vector<int> &b, bool autojunk);

// The same over any hashable elements, interned first.
template <class T>
std::vector<Opcode> opcodes(const std::vector<T> &a, const std::vector<T> &b, bool autojunk)
{
    std::unordered_map<T, int> ids;
    ids.reserve(a.size() + b.size());
    auto intern = [&ids](const std::vector<T> &items) {
        std::vector<int> out;
        out.reserve(items.size());
        for (const T &item : items)
            out.push_back(ids.try_emplace(item, int(ids.size())).first->second);
        return out;
    };
    const std::vector<int> left = intern(a);
    const std::vector<int> right = intern(b);
    return opcodes(left, right, autojunk);
}

} // namespace ombrine::history
