/*
 * Tests crutch-word matching and its settings. matches() finds enabled entries as whole tokens and
 * reports a UTF-16 offset, length and slot for each. entries_for() turns stored JSON into exactly
 * CRUTCH_SLOTS entries whatever its shape, and is_valid_crutch_word() decides what a word may
 * contain.
 */
#include "analysis/crutch_words.h"

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::analysis;
using namespace Qt::StringLiterals;

namespace {

struct MatchCase
{
    const char *name;
    QString text;
    std::vector<QString> found; // matched texts, in order
};

class CrutchMatching : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(CrutchMatching, FindsWholeTokensOnly)
{
    const MatchCase &c = GetParam();
    std::vector<QString> found;
    for (const CrutchMatch &match : matches(c.text, default_entries())) {
        found.push_back(c.text.mid(match.offset, match.length));
        // Every slot a match reports has a colour in crutch_colors.
        EXPECT_EQ(crutch_colors().at(match.slot) != QString(), true);
    }
    EXPECT_EQ(found, c.found);
}

INSTANTIATE_TEST_SUITE_P(Crutch, CrutchMatching,
    ::testing::Values(MatchCase { "Case", u"That THAT that"_s, { u"That"_s, u"THAT"_s, u"that"_s } },
        MatchCase { "Contraction", u"that's that’s that"_s, { u"that"_s } },
        MatchCase { "Compound", u"well-known very-well just"_s, { u"just"_s } },
        MatchCase { "SoftHyphen", u"re\u00adal\u00adly quite"_s, { u"re\u00adal\u00adly"_s, u"quite"_s } },
        MatchCase { "Digits", u"was2 _was was_ was"_s, { u"was"_s } },
        MatchCase { "AfterSupplementaryCharacter", u"\U0001F600 was"_s, { u"was"_s } }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CrutchWords, OffsetsAreUtf16AndSlotsFollowTheEntries)
{
    const QString text = u"\U0001F600 Was"_s;
    const std::vector<CrutchMatch> found = matches(text, default_entries());
    ASSERT_EQ(found.size(), 1u);
    // The emoji is two UTF-16 units plus a space, so "Was" starts at 3, is 3 long, and falls in
    // slot 0.
    EXPECT_EQ(found[0], (CrutchMatch { 3, 3, 0 }));

    // Slot 4 is an enabled single word and matches; slot 5 is disabled, and the two-word entry in
    // slot 6 never matches even though it is enabled.
    std::vector<CrutchEntry> entries(CRUTCH_SLOTS);
    entries[4] = { u"gaze"_s, true };
    entries[5] = { u"stare"_s, false };
    entries[6] = { u"two words"_s, true };
    const std::vector<CrutchMatch> custom = matches(u"gaze stare two words"_s, entries);
    ASSERT_EQ(custom.size(), 1u);
    EXPECT_EQ(custom[0].slot, 4);
}

TEST(CrutchWords, SettingsOfTheWrongShapeReadSafely)
{
    EXPECT_EQ(entries_for(Json::object()), default_entries());
    // A crutchWords value that is not an array gives all-empty slots, not the defaults.
    EXPECT_EQ(entries_for(Json { { "crutchWords", "was" } }), std::vector<CrutchEntry>(CRUTCH_SLOTS));
    Json stored = Json::array();
    stored.push_back({ { "word", "gaze" } }); // no "enabled": off
    // A non-object becomes an empty entry, while a non-string word keeps its enabled flag with an
    // empty word.
    stored.push_back(42);
    stored.push_back({ { "word", 7 }, { "enabled", true } });
    // Twenty more entries push the list past CRUTCH_SLOTS, and the extras are dropped.
    for (int i = 0; i < 20; ++i)
        stored.push_back({ { "word", "more" }, { "enabled", true } });
    const std::vector<CrutchEntry> entries = entries_for(Json { { "crutchWords", stored } });
    ASSERT_EQ(entries.size(), size_t(CRUTCH_SLOTS));
    EXPECT_EQ(entries[0], (CrutchEntry { u"gaze"_s, false }));
    EXPECT_EQ(entries[1], CrutchEntry {});
    EXPECT_EQ(entries[2], (CrutchEntry { QString(), true }));
    // Writing entries back with entries_json and reading them again gives the same list.
    EXPECT_EQ(entries_for(Json { { "crutchWords", entries_json(entries) } }), entries);

    EXPECT_TRUE(crutch_enabled(Json::object()));
    // Only a real false turns crutch words off; a missing or non-bool value leaves them on.
    EXPECT_TRUE(crutch_enabled(Json { { "crutchEnabled", "no" } }));
    EXPECT_FALSE(crutch_enabled(Json { { "crutchEnabled", false } }));
}

TEST(CrutchWords, ValidWordsAreSingleWordsOfLetters)
{
    // Words with apostrophes, an inner hyphen or accents are valid; spaces, digits, underscores,
    // an edge hyphen, bare punctuation and the empty string are not.
    for (const QString &word : { u"was"_s, u"don't"_s, u"don’t"_s, u"well-known"_s, u"café"_s })
        EXPECT_TRUE(is_valid_crutch_word(word)) << word.toStdString();
    for (const QString &word : { u"very much"_s, u"3rd"_s, u"a_b"_s, u"well-"_s, u"!"_s, u""_s })
        EXPECT_FALSE(is_valid_crutch_word(word)) << word.toStdString();
}

} // namespace
