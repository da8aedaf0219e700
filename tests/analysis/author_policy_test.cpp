/*
 * Tests AuthorPolicy, which filters analysis hits by a sensitivity level stored once for all
 * manuscripts and by per-manuscript learning kept in an INI file. That learning is the words
 * allowed per layer and the rules muted inside dialogue, alongside exact-position ignores that
 * last only for a session. The policy asks a callback for the current project id, so tests
 * redirect it by changing the fixture's `project`. Persistence is checked by opening a second
 * policy or a raw QSettings on the same file.
 */
#include "analysis_fixtures.h"

#include "analysis/author_policy.h"
#include "common/errors.h"
#include "common/ids.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::analysis;
using namespace Qt::StringLiterals;

namespace {

// The span is the word's length but at least one unit, so a hit with no word still covers
// something; such a hit never offers its word for allowing.
Hit make_hit(const QString &layer, const QString &rule, const QString &confidence, const QString &word = {},
    qint64 start = 0, bool in_dialogue = false, bool allow = true)
{
    Hit hit;
    hit.layer = layer;
    hit.rule = rule;
    hit.confidence = confidence;
    hit.word = word;
    hit.start = start;
    hit.end = start + std::max<qsizetype>(1, word.size());
    hit.in_dialogue = in_dialogue;
    hit.allow_word = allow && !word.isEmpty();
    return hit;
}

class PolicyTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath(u"settings.ini"_s); }
    QString project = qstr(uid());
    // Captures `this`, so later changes to `project` reach the existing policy; it is declared
    // after the directory and the id it depends on.
    AuthorPolicy policy { [this] { return project; }, file() };
};

struct LevelCase
{
    const char *name;
    QString level;
    // Whether the hits with strong, likely, possible and blank confidence are each expected to
    // show.
    bool strong, likely, possible, unknown;
};

class SensitivityLevels : public PolicyTest, public ::testing::WithParamInterface<LevelCase>
{
};

TEST_P(SensitivityLevels, ShowOnlyConfidencesReachingTheLevel)
{
    const LevelCase &c = GetParam();
    policy.set_sensitivity(c.level);
    // Hits sit at 0, 10, 20 and 30, so start / 10 maps each surviving hit back to its slot.
    const std::vector<Hit> hits { make_hit(u"adverbs"_s, u"manner_adverb"_s, u"strong"_s, {}, 0),
        make_hit(u"filters"_s, u"narrative_filter"_s, u"likely"_s, {}, 10),
        make_hit(u"adverbs"_s, u"general_adverb"_s, u"possible"_s, {}, 20),
        make_hit(u"rhythm"_s, u"sentence_rhythm"_s, u""_s, {}, 30) };
    std::vector<bool> shown(4, false);
    for (const Hit &hit : policy.filter_hits(hits))
        shown[size_t(hit.start / 10)] = true;
    EXPECT_EQ(shown, (std::vector<bool> { c.strong, c.likely, c.possible, c.unknown }));
    // Stored for every manuscript and read back by a new store.
    EXPECT_EQ(AuthorPolicy([] { return u"unsaved"_s; }, file()).sensitivity(), c.level.toLower());
}

// Level names arrive in mixed case. Relaxed shows only strong; Balanced also shows likely and
// blank confidence; Thorough shows everything.
INSTANTIATE_TEST_SUITE_P(Policy, SensitivityLevels,
    ::testing::Values(LevelCase { "Relaxed", u"relaxed"_s, true, false, false, false },
        LevelCase { "Balanced", u"Balanced"_s, true, true, false, true },
        LevelCase { "Thorough", u"THOROUGH"_s, true, true, true, true }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PolicyTest, UnknownLevelsAreRefusedAndUnreadableOnesReadAsBalanced)
{
    EXPECT_EQ(policy.sensitivity(), u"balanced"_s);
    try {
        policy.set_sensitivity(u"loud"_s);
        FAIL() << "an unknown level was stored";
    } catch (const UserError &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), u"Unknown Author Tools sensitivity: loud"_s);
    }
    // A stored value that names no level reads as the default.
    QSettings(file(), QSettings::IniFormat).setValue(u"authorTools/sensitivity"_s, u"extreme"_s);
    EXPECT_EQ(policy.sensitivity(), u"balanced"_s);
    // An unknown level name passed directly also behaves as balanced: likely passes, possible does
    // not.
    EXPECT_TRUE(allows_confidence(u"nonsense"_s, u"likely"_s));
    EXPECT_FALSE(allows_confidence(u"nonsense"_s, u"possible"_s));
}

TEST_F(PolicyTest, AllowedWordsArePerLayerPerManuscriptAndSurviveARestart)
{
    // The word carries a soft hyphen; the stored and compared form drops it and ignores case.
    const Hit adverb = make_hit(u"adverbs"_s, u"manner_adverb"_s, u"strong"_s, u"sud\u00addenly"_s, 5);
    const Hit repeated = make_hit(u"repetition"_s, u"repeated_word"_s, u"strong"_s, u"suddenly"_s, 5);
    EXPECT_TRUE(policy.allow_word(adverb));
    // Allowing returns true only when the word is new for that layer.
    EXPECT_FALSE(policy.allow_word(adverb)) << "allowed twice";
    // A hit elsewhere with different casing is hidden too, because allowing goes by word, not by
    // position.
    EXPECT_FALSE(policy.should_show(make_hit(u"adverbs"_s, u"manner_adverb"_s, u"strong"_s, u"Suddenly"_s, 90)));
    // The same word in the repetition layer still shows, since allowed words are kept per layer.
    EXPECT_TRUE(policy.should_show(repeated)) << "another layer's hits stay";

    AuthorPolicy restarted([this] { return project; }, file());
    EXPECT_FALSE(restarted.should_show(adverb));
    // Stored as a JSON object from layer to word list, under the project's key.
    EXPECT_EQ(QSettings(file(), QSettings::IniFormat).value(u"authorTools/projects/"_s + project + u"/allowedWords"_s),
        u"{\"adverbs\":[\"suddenly\"]}"_s);

    AuthorPolicy other([] { return qstr(uid()); }, file());
    EXPECT_TRUE(other.should_show(adverb)) << "another manuscript is unaffected";

    Hit not_allowable = adverb;
    not_allowable.allow_word = false;
    // A hit that does not offer its word cannot have it allowed.
    EXPECT_FALSE(policy.allow_word(not_allowable));
}

TEST_F(PolicyTest, MutedRulesHideOnlyDialogueHits)
{
    const Hit quoted = make_hit(u"beverbs"_s, u"be_verb"_s, u"strong"_s, u"was"_s, 3, true, false);
    const Hit narrative = make_hit(u"beverbs"_s, u"be_verb"_s, u"strong"_s, u"was"_s, 40, false, false);
    // Muting returns false when the rule is already muted; the same rule outside dialogue keeps
    // showing.
    EXPECT_TRUE(policy.mute_rule_in_dialogue(quoted));
    EXPECT_FALSE(policy.mute_rule_in_dialogue(quoted));
    EXPECT_FALSE(policy.should_show(quoted));
    EXPECT_TRUE(policy.should_show(narrative));
    Hit blank = quoted;
    blank.rule = u"  "_s;
    // A rule of only whitespace is refused and does not join the list.
    EXPECT_FALSE(policy.mute_rule_in_dialogue(blank));
    EXPECT_EQ(policy.muted_dialogue_rules(), QStringList { u"be_verb"_s });
}

TEST_F(PolicyTest, IgnoringMatchesTheExactPositionUntilReset)
{
    const Hit hit = make_hit(u"adverbs"_s, u"manner_adverb"_s, u"strong"_s, u"softly"_s, 12);
    Hit shifted = hit;
    shifted.start += 1;
    shifted.end += 1;
    policy.ignore_once(hit);
    // Ignoring matches start and end exactly; moving the span by one unit shows it again.
    EXPECT_FALSE(policy.should_show(hit));
    EXPECT_TRUE(policy.should_show(shifted));
    policy.reset_session();
    EXPECT_TRUE(policy.should_show(hit));
}

TEST_F(PolicyTest, ResettingLearningClearsOnlyThisManuscript)
{
    const Hit adverb = make_hit(u"adverbs"_s, u"manner_adverb"_s, u"strong"_s, u"softly"_s, 5);
    const Hit quoted = make_hit(u"passive"_s, u"passive_voice"_s, u"likely"_s, {}, 50, true);
    QString other_id = qstr(uid());
    AuthorPolicy other([&] { return other_id; }, file());
    ASSERT_TRUE(other.allow_word(adverb));
    ASSERT_TRUE(policy.allow_word(adverb));
    ASSERT_TRUE(policy.mute_rule_in_dialogue(quoted));
    policy.ignore_once(make_hit(u"filters"_s, u"narrative_filter"_s, u"likely"_s, u"saw"_s, 70));
    policy.set_sensitivity(u"thorough"_s);

    // Clears allowed words, muted rules and ignores for this project.
    ASSERT_TRUE(policy.reset_project_learning());
    EXPECT_TRUE(policy.should_show(adverb));
    EXPECT_TRUE(policy.should_show(quoted));
    EXPECT_TRUE(policy.should_show(make_hit(u"filters"_s, u"narrative_filter"_s, u"likely"_s, u"saw"_s, 70)));
    // The other project's allowed word stays, and so does the global sensitivity.
    EXPECT_FALSE(other.should_show(adverb));
    EXPECT_EQ(policy.sensitivity(), u"thorough"_s) << "the sensitivity is not learning";
}

TEST_F(PolicyTest, BrokenStoredValuesReadAsEmpty)
{
    QSettings store(file(), QSettings::IniFormat);
    const QString key = u"authorTools/projects/"_s + project;
    // Three shapes that must read as nothing: broken JSON, an array instead of an object, and an
    // object whose value is a string rather than a list.
    for (const QString &value : { u"{not json"_s, u"[1,2]"_s, u"{\"adverbs\":\"softly\"}"_s }) {
        store.setValue(key + u"/allowedWords"_s, value);
        store.setValue(key + u"/mutedDialogueRules"_s, value);
        store.sync();
        // Either no layers at all or a layer with no words counts as empty.
        EXPECT_TRUE(policy.allowed_words().empty() || policy.allowed_words().begin()->second.isEmpty())
            << value.toStdString();
        EXPECT_TRUE(policy.muted_dialogue_rules().isEmpty()) << value.toStdString();
        EXPECT_TRUE(policy.should_show(make_hit(u"adverbs"_s, u"manner_adverb"_s, u"strong"_s, u"softly"_s)));
    }
}

TEST_F(PolicyTest, OnlyCanonicalProjectIdsBecomeKeys)
{
    // Ids with path parts, empty ids and ids not in uid form all map to the shared "unsaved" key
    // instead of being spliced into the settings path.
    for (const QString &crafted : { u"../sensitivity"_s, u"x/../../other"_s, u""_s, u"AB12"_s }) {
        project = crafted;
        EXPECT_EQ(policy.project_key(), u"authorTools/projects/unsaved"_s) << crafted.toStdString();
    }
    project = qstr(uid());
    EXPECT_EQ(policy.project_key(), u"authorTools/projects/"_s + project);
}

} // namespace
