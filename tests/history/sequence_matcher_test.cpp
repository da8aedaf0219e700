/*
 * Checks the sequence matcher against fixed expected results. opcodes turns two sequences into
 * Equal, Replace, Delete and Insert ranges over a and b, and matching_blocks gives the common
 * runs. The third argument switches autojunk, which stops very frequent elements from starting a
 * match. The long token tests show how that changes the outcome.
 */
#include "history/sequence_matcher.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ombrine::history;

namespace {

constexpr Operation E = Operation::Equal;
constexpr Operation R = Operation::Replace;
constexpr Operation D = Operation::Delete;
constexpr Operation I = Operation::Insert;

// Splits text into one-character strings so cases can be written as plain strings.
std::vector<std::string> letters(const std::string &text)
{
    std::vector<std::string> out;
    for (char c : text)
        out.emplace_back(1, c);
    return out;
}

struct MatcherCase
{
    const char *name;
    std::string a, b;
    // Each Opcode reads as operation, then a start and end, then b start and end, all half-open.
    std::vector<Opcode> expected;
};

class MatcherGolden : public ::testing::TestWithParam<MatcherCase>
{
};

TEST_P(MatcherGolden, GivesTheReferenceOpcodes)
{
    const MatcherCase &c = GetParam();
    EXPECT_EQ(opcodes(letters(c.a), letters(c.b), false), c.expected);
}

// In LongestBlockFirst the longest common run, "e Thread currentThread;" (a 6 to 29), is taken
// first. That leaves "privat" equal in front, so the insertion is "e volatil" (b 6 to 15) rather
// than "volatile ". In OneReplaced, x at 2 becomes y between two equal runs.
INSTANTIATE_TEST_SUITE_P(Sequences, MatcherGolden,
    ::testing::Values(MatcherCase { "Identical", "abcd", "abcd", { { E, 0, 4, 0, 4 } } },
        MatcherCase { "BothEmpty", "", "", {} }, MatcherCase { "AllInserted", "", "abc", { { I, 0, 0, 0, 3 } } },
        MatcherCase { "AllDeleted", "abc", "", { { D, 0, 3, 0, 0 } } },
        MatcherCase { "Disjoint", "abc", "xyz", { { R, 0, 3, 0, 3 } } },
        MatcherCase { "OneReplaced", "abxcd", "abycd", { { E, 0, 2, 0, 2 }, { R, 2, 3, 2, 3 }, { E, 3, 5, 3, 5 } } },
        // A block id moved later is a deletion and an insertion.
        MatcherCase { "Moved", "abcdef", "acdebf",
            { { E, 0, 1, 0, 1 }, { D, 1, 2, 1, 1 }, { E, 2, 5, 1, 4 }, { I, 5, 5, 4, 5 }, { E, 5, 6, 5, 6 } } },
        MatcherCase { "ReplaceTwoByThree", "qabxyc", "abuvwc",
            { { D, 0, 1, 0, 0 }, { E, 1, 3, 0, 2 }, { R, 3, 5, 2, 5 }, { E, 5, 6, 5, 6 } } },
        MatcherCase { "LongestBlockFirst", "private Thread currentThread;", "private volatile Thread currentThread;",
            { { E, 0, 6, 0, 6 }, { I, 6, 6, 6, 15 }, { E, 6, 29, 15, 38 } } },
        MatcherCase { "RepeatedElements", "aaabbbaaa", "abababab",
            { { D, 0, 2, 0, 0 }, { E, 2, 4, 0, 2 }, { R, 4, 5, 2, 3 }, { E, 5, 7, 3, 5 }, { I, 7, 7, 5, 6 },
                { E, 7, 8, 6, 7 }, { R, 8, 9, 7, 8 } } }),
    [](const ::testing::TestParamInfo<MatcherCase> &info) { return std::string(info.param.name); });

TEST(Matcher, MatchingBlocksEndWithTheSentinelAndJoinNeighbours)
{
    const std::vector<int> a { 1, 2, 3, 4, 9 }, b { 1, 2, 3, 4, 8 };
    // The list ends with the sentinel (len a, len b, 0), here 5, 5, 0, after the single run of
    // four.
    const std::vector<MatchingBlock> expected { { 0, 0, 4 }, { 5, 5, 0 } };
    EXPECT_EQ(matching_blocks(a, b, false), expected);
}

TEST(Matcher, InternsTextElements)
{
    const std::vector<QString> a { QStringLiteral("id-1"), QStringLiteral("id-2"), QStringLiteral("id-3") };
    const std::vector<QString> b { QStringLiteral("id-1"), QStringLiteral("id-3") };
    const std::vector<Opcode> expected { { E, 0, 1, 0, 1 }, { D, 1, 2, 1, 1 }, { E, 2, 3, 1, 2 } };
    // QString elements work like std::string elements: id-2 is deleted between two equal runs.
    EXPECT_EQ(opcodes(a, b, false), expected);
}

// 2,400 word and space tokens where "the" and " " are common enough to be
// popular; three edits.
std::vector<std::string> long_tokens()
{
    std::vector<std::string> out;
    // Odd indices are " " (1200 tokens) and multiples of 6 are "the" (400 tokens). Every other
    // token is "w" followed by i*i mod 1009.
    for (int i = 0; i < 2400; ++i) {
        std::string word = "w"; // appended: GCC 12 misreads "literal" + string
        word += std::to_string((i * i) % 1009);
        out.push_back(i % 2 ? " " : i % 6 == 0 ? "the" : word);
    }
    return out;
}

std::vector<std::string> long_tokens_edited()
{
    // Replaces 4 tokens at 600 with 3, inserts 3 at 1500 and erases 10 at 2000, each position
    // counted in the already edited list. That leaves 2400 - 4 + 3 + 3 - 10 = 2392 tokens.
    std::vector<std::string> b = long_tokens();
    b.erase(b.begin() + 600, b.begin() + 604);
    b.insert(b.begin() + 600, { "new", " ", "words" });
    b.insert(b.begin() + 1500, { "the", " ", "inserted" });
    b.erase(b.begin() + 2000, b.begin() + 2010);
    return b;
}

TEST(Matcher, PopularElementsStartNoMatchWithAutojunk)
{
    const std::vector<Opcode> with_junk { { E, 0, 600, 0, 600 }, { R, 600, 604, 600, 603 }, { E, 604, 1501, 603, 1500 },
        { I, 1501, 1501, 1500, 1503 }, { E, 1501, 1998, 1503, 2000 }, { I, 1998, 1998, 2000, 2026 },
        { E, 1998, 2002, 2026, 2030 }, { D, 2002, 2038, 2030, 2030 }, { E, 2038, 2400, 2030, 2392 } };
    // With autojunk, " " cannot start a match, so 600 to 604 is one replacement. The 10-token
    // deletion also comes out as an insertion of 26 followed by a deletion of 36.
    EXPECT_EQ(opcodes(long_tokens(), long_tokens_edited(), true), with_junk);

    const std::vector<Opcode> without_junk { { E, 0, 600, 0, 600 }, { R, 600, 601, 600, 601 },
        { E, 601, 602, 601, 602 }, { R, 602, 604, 602, 603 }, { E, 604, 1501, 603, 1500 },
        { I, 1501, 1501, 1500, 1503 }, { E, 1501, 1998, 1503, 2000 }, { D, 1998, 2008, 2000, 2000 },
        { E, 2008, 2400, 2000, 2392 } };
    // Without autojunk, the " " at 601 matches on its own, and the deletion is the plain range
    // 1998 to 2008.
    EXPECT_EQ(opcodes(long_tokens(), long_tokens_edited(), false), without_junk);
}

} // namespace
