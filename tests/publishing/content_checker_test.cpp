/*
 * Tests the content checker against a small lexicon written to a temporary directory, covering its
 * matching rules, finding merges, offsets, ids, regression runner and loader errors. The checker
 * and its directory are shared statics of the fixture. They are built once per suite, and
 * ScanTable inherits them, so all scans read the same lexicon. Scan results are compared as JSON,
 * and offsets are checked in both UTF-16 units and code points. Separate tests load the shipped
 * lexicon and the process-wide default checker.
 */
#include "common/atomic_file.h"
#include "common/hashing.h"
#include "publishing/content_checker.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace ombrine::publishing {
namespace {

// Small enough to reason about every finding by hand.
const char *const LEXICON = R"json({
  "lexiconVersion": 7,
  "categories": {
    "violence": {
      "label": "Violence",
      "globalExclusions": ["kill time"],
      "concepts": {
        "fight": [
          {"term": "knife-fight", "intensityHint": "high"},
          {"term": "cold blood"},
          {"term": "stop!"},
          {"term": "kill", "generatedVariants": ["killed"], "exclusions": ["painkiller"]},
          {"term": "shot", "matchType": "contextual", "supportWithin120": ["gun"]},
          {"term": "bang", "matchType": "contextual"},
          {"term": "blood", "youthHandling": "review", "tags": ["gore"]},
          {"term": "blood", "youthHandling": "strong_review", "tags": ["Gore", "red"]}
        ]
      }
    },
    "strong_language": {
      "label": "Strong language / profanity",
      "concepts": {
        "mild": [{"term": "damn", "youthHandling": "informational"}],
        "literal": [{"term": "c++", "aliases": [3, null]}, {"term": "a.b"}, {"term": "(redacted)"}]
      }
    }
  }
})json";

class ContentCheckerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Both objects are heap-allocated statics, so one lexicon file and one checker serve every
        // test of this fixture and of ScanTable, which derives from it.
        dir = new QTemporaryDir;
        write_file_atomically(dir->filePath(QStringLiteral("lexicon.json")), LEXICON);
        checker = new ContentChecker(dir->filePath(QStringLiteral("lexicon.json")));
    }
    static void TearDownTestSuite()
    {
        // The checker is deleted before the directory that holds its lexicon file.
        delete checker;
        delete dir;
    }
    static inline QTemporaryDir *dir = nullptr;
    static inline ContentChecker *checker = nullptr;
};

using Found = std::vector<std::pair<std::string, std::string>>; // category, matched text

// This reduces a scan result to (category, matched text) pairs in the order the findings appear. A
// table row therefore also pins the number and order of findings.
Found found(const Json &result)
{
    Found out;
    for (const Json &finding : result["findings"])
        out.emplace_back(finding["category"], finding["matchedText"]);
    return out;
}

// The text is stored as UTF-16, so dashes, non-breaking hyphens and emoji reach the scan
// unchanged.
struct ScanCase
{
    const char *name;
    const char16_t *text;
    Found expected;
};

// Without this, gtest would dump the raw bytes of the case; printing the name keeps failure output
// readable.
void PrintTo(const ScanCase &c, std::ostream *os)
{
    *os << c.name;
}

class ScanTable : public ContentCheckerTest, public ::testing::WithParamInterface<ScanCase>
{
};

TEST_P(ScanTable, FindsExactlyTheExpectedPassages)
{
    const QString text = QString::fromUtf16(GetParam().text);
    const Json result = checker->scan(text);
    EXPECT_EQ(found(result), GetParam().expected);
    for (const Json &finding : result["findings"]) {
        // Offsets always land on the matched text.
        const int start = finding["start"];
        const int end = finding["end"];
        EXPECT_EQ(text.mid(start, end - start).toStdString(), finding["matchedText"]);
    }
}

// A hyphen in a term matches an en dash or a non-breaking hyphen but not a space. A space matches
// a newline or a run of spaces. The global exclusion "kill time" also suppresses the earlier
// "killed" in the same sentence. "shot" needs "gun" nearby, and "bang", which lists no support
// phrases, never matches. The three literal terms match verbatim and sit close enough to merge
// into one finding.
INSTANTIATE_TEST_SUITE_P(Checker, ScanTable,
    ::testing::Values(ScanCase { "HyphenMatchesEnDash", u"a knife–fight broke out", { { "violence", "knife–fight" } } },
        ScanCase { "HyphenMatchesNonBreakingHyphen", u"a knife‑fight", { { "violence", "knife‑fight" } } },
        ScanCase { "HyphenDoesNotMatchSpace", u"a knife fight", {} },
        ScanCase { "SpaceMatchesLineBreak", u"in cold\nblood", { { "violence", "cold\nblood" } } },
        ScanCase { "SpaceMatchesSeveralSpaces", u"in cold   blood", { { "violence", "cold   blood" } } },
        ScanCase { "NoMatchInsideLongerWord", u"a killer whale and damnation", {} },
        ScanCase { "ExclamationNeedsNoEndBoundary", u"stop!now", { { "violence", "stop!" } } },
        ScanCase { "CaseInsensitive", u"KILLED", { { "violence", "KILLED" } } },
        ScanCase { "GlobalExclusionCoversEverySpelling", u"He killed a fly to kill time.", {} },
        ScanCase { "RuleExclusionNearby", u"She took a painkiller; it did not kill the ache.", {} },
        ScanCase { "ExclusionOutsideWindowKeepsMatch",
            u"kill. ........................................................................................"
            u"........................................ painkiller",
            { { "violence", "kill" } } },
        ScanCase { "ContextualWithoutSupportNearby", u"A shot rang out.", {} },
        ScanCase { "ContextualWithSupport", u"The gun fired one shot.", { { "violence", "shot" } } },
        ScanCase { "ContextualWithoutSupportPhrasesNever", u"bang bang gun", {} },
        ScanCase { "CategoriesNeverMerge", u"kill damn", { { "violence", "kill" }, { "strong_language", "damn" } } },
        ScanCase { "LiteralPunctuationMatchesItself", u"c++ and a.b and (redacted)",
            { { "strong_language", "c++ and a.b and (redacted)" } } },
        ScanCase { "LiteralPunctuationIsNotAPattern", u"cxx axb redacted", {} }, ScanCase { "EmptyText", u"", {} }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ContentCheckerTest, DuplicateSpansKeepTheStrongestRule)
{
    // The two "blood" rules hit the same span and collapse to one finding with one occurrence. The
    // strong_review rule wins, and its tags are taken as they are, not merged with the other
    // rule's "gore". Youth review is required, while the hard block stays false.
    const Json result = checker->scan(QStringLiteral("blood"));
    ASSERT_EQ(result["totalFindings"], 1);
    const Json &finding = result["findings"][0];
    EXPECT_EQ(finding["occurrenceCount"], 1);
    EXPECT_EQ(finding["youthHandling"], "strong_review");
    EXPECT_EQ(finding["tags"], Json({ "Gore", "red" }));
    EXPECT_EQ(result["youthReviewRequired"], true);
    EXPECT_EQ(result["hardBlockPendingReview"], false);
}

TEST_F(ContentCheckerTest, MergesWithinTheDistanceCountingCodePoints)
{
    // The gap holds emoji: two UTF-16 units each, one character each.
    const auto text_with_gap = [](int gap) {
        QString text = QStringLiteral("kill");
        for (int i = 0; i < gap; ++i)
            text += i % 10 == 0 ? QStringLiteral("😀") : QStringLiteral(".");
        return text + QStringLiteral("killed");
    };
    // "kill" ends at code point 4 and "killed" starts at 154, a gap of 150, so the two merge.
    // codePointEnd is 160, and the UTF-16 end adds the 15 extra units.
    const Json merged = checker->scan(text_with_gap(150));
    ASSERT_EQ(merged["totalFindings"], 1);
    const Json &finding = merged["findings"][0];
    EXPECT_EQ(finding["occurrenceCount"], 2);
    EXPECT_EQ(finding["codePointStart"], 0);
    EXPECT_EQ(finding["codePointEnd"], 4 + 150 + 6);
    EXPECT_EQ(finding["end"], 4 + 150 + 15 + 6);
    // triggers lists each spelling that matched, while canonicalTerms names the rule term once.
    EXPECT_EQ(finding["triggers"], Json({ "kill", "killed" }));
    EXPECT_EQ(finding["canonicalTerms"], Json({ "kill" }));
    EXPECT_EQ(finding["concept"], "fight");

    // One more code point splits the hits. The second finding then starts at code point 155, or
    // UTF-16 index 171 after the 16 emoji.
    const Json apart = checker->scan(text_with_gap(151));
    ASSERT_EQ(apart["totalFindings"], 2);
    EXPECT_EQ(apart["counts"], Json({ { "violence", 2 } }));
    EXPECT_EQ(apart["findings"][1]["codePointStart"], 4 + 151);
    EXPECT_EQ(apart["findings"][1]["start"], 4 + 151 + 16);
}

TEST_F(ContentCheckerTest, FindingCarriesOffsetsContextAndStableId)
{
    // The emoji takes two UTF-16 units, so "damn" starts at UTF-16 index 3 but at code point 2.
    // contextEnd 7 is the UTF-16 length of the whole text.
    const QString text = QStringLiteral("😀 damn");
    const Json result = checker->scan(text);
    ASSERT_EQ(result["totalFindings"], 1);
    const Json &finding = result["findings"][0];
    EXPECT_EQ(finding["start"], 3);
    EXPECT_EQ(finding["codePointStart"], 2);
    EXPECT_EQ(finding["context"], "😀 damn");
    EXPECT_EQ(finding["contextStart"], 0);
    EXPECT_EQ(finding["contextEnd"], 7);
    EXPECT_EQ(finding["categoryLabel"], "Strong language / profanity");
    EXPECT_EQ(finding["reviewOnly"], true);
    EXPECT_EQ(finding["youthHandling"], "informational");
    // The identity joins category, code point start and end, matched text and term with pipes. The
    // id keeps the first 24 hex digits of its SHA-256. The numeric lexiconVersion 7 is reported as
    // the string "7".
    const QByteArray identity = "strong_language|2|6|damn|damn";
    EXPECT_EQ(finding["id"], "publishing_check:" + sha256_hex(identity).left(24).toStdString());
    EXPECT_EQ(result["fingerprint"], sha256_hex(text.toUtf8()).toStdString());
    EXPECT_EQ(result["lexiconVersion"], "7");
}

TEST_F(ContentCheckerTest, EmptyTextGivesTheEmptyResult)
{
    // Even empty text yields the full result shape: the hash of empty bytes, empty counts and
    // findings, both flags false, and the notice.
    const Json result = checker->scan(QString());
    EXPECT_EQ(result["lexiconVersion"], "7");
    EXPECT_EQ(result["fingerprint"], sha256_hex({}).toStdString());
    EXPECT_EQ(result["counts"], Json::object());
    EXPECT_EQ(result["findings"], Json::array());
    EXPECT_EQ(result["totalFindings"], 0);
    EXPECT_EQ(result["youthReviewRequired"], false);
    EXPECT_EQ(result["hardBlockPendingReview"], false);
    EXPECT_EQ(result["safetyNotice"],
        "Findings are review indicators, not conclusions or an automatic content rating. A clean scan does not "
        "certify a manuscript as safe for children.");
}

TEST_F(ContentCheckerTest, RegressionCasesReportEachFailure)
{
    const QString path = dir->filePath(QStringLiteral("cases.json"));
    Json lexicon = Json::parse(LEXICON);
    // Of the four cases, "kill" as violence passes and "calm" fails. "damn" as strong_language
    // fails because it is detected, and "damn" as violence passes. Failures keep the listed order.
    lexicon["regressionTests"] = Json::parse(R"({
        "mustFlag": [{"category": "violence", "text": "kill"}, {"category": "violence", "text": "calm"}],
        "mustNotFlag": [{"category": "strong_language", "text": "damn"}, {"category": "violence", "text": "damn"}]})");
    write_file_atomically(path, QByteArray::fromStdString(lexicon.dump()));
    // A separate checker reads this second file, so the shared suite checker is untouched.
    const Json result = ContentChecker(path).run_regression_tests();
    EXPECT_EQ(result["total"], 4);
    EXPECT_EQ(result["passed"], 2);
    EXPECT_EQ(result["failed"], 2);
    EXPECT_EQ(result["ok"], false);
    EXPECT_EQ(result["failures"][0],
        Json({ { "type", "mustFlag" }, { "category", "violence" }, { "text", "calm" },
            { "reason", "Expected category was not detected." } }));
    EXPECT_EQ(result["failures"][1]["reason"], "Category was detected but should not have been.");
}

struct LoaderCase
{
    const char *name;
    // A null content means no file is written at all, so the constructor meets a missing path.
    const char *content; // nullptr: no file at all
    const char *message; // "{path}" stands for the lexicon path
};

void PrintTo(const LoaderCase &c, std::ostream *os)
{
    *os << c.name;
}

class LoaderErrors : public ::testing::TestWithParam<LoaderCase>
{
};

TEST_P(LoaderErrors, NameTheProblem)
{
    // Each case gets its own temporary directory, so the Missing case really finds no file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("content_safety_lexicon.json"));
    if (GetParam().content)
        write_file_atomically(path, GetParam().content);
    std::string expected = GetParam().message;
    // The placeholder "{path}" is six characters long and is replaced by the real lexicon path
    // before comparing.
    if (const auto at = expected.find("{path}"); at != std::string::npos)
        expected.replace(at, 6, path.toStdString());
    try {
        ContentChecker checker(path);
        // If construction succeeds, the case fails. Any exception other than LexiconError escapes
        // and also fails it.
        FAIL() << "loaded";
    } catch (const LexiconError &error) {
        EXPECT_EQ(std::string(error.what()), expected);
    }
}

// A rule that is not an object and a rule whose term is not a string share one message. An absent
// categories key and an empty categories object also share one.
INSTANTIATE_TEST_SUITE_P(Checker, LoaderErrors,
    ::testing::Values(LoaderCase { "Missing", nullptr,
                          "Ombrine content safety lexicon was not found at {path}. Expected "
                          "resources/content_safety_lexicon.json beside content_checker." },
        LoaderCase { "BadJson", "{\n  \"categories\": {,\n}",
            "Ombrine content safety lexicon is invalid JSON: line 2, column 18." },
        LoaderCase { "RootNotObject", "[1]", "Ombrine content safety lexicon root must be a JSON object." },
        LoaderCase { "NoCategories", "{}", "Lexicon has no categories." },
        LoaderCase { "EmptyCategories", R"({"categories": {}})", "Lexicon has no categories." },
        LoaderCase { "CategoryNotObject", R"({"categories": {"abuse": []}})", "Category 'abuse' must be an object." },
        LoaderCase { "NoConcepts", R"({"categories": {"abuse": {"label": "Abuse"}}})",
            "Category 'abuse' has no concepts object." },
        LoaderCase { "RulesNotList", R"({"categories": {"abuse": {"concepts": {"harm": {}}}}})",
            "Rules for abuse.harm must be a list." },
        LoaderCase { "RuleWithoutTerm", R"({"categories": {"abuse": {"concepts": {"harm": [{"term": 3}]}}}})",
            "Invalid rule in abuse.harm; every rule needs a string term." },
        LoaderCase { "RuleNotObject", R"({"categories": {"abuse": {"concepts": {"harm": ["hit"]}}}})",
            "Invalid rule in abuse.harm; every rule needs a string term." }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ShippedLexicon, EveryCategoryHasPassingCasesBothWays)
{
    // The default-constructed checker must pass all of its own regression cases and hold more than
    // 100 phrases.
    const ContentChecker checker;
    const Json result = checker.run_regression_tests();
    EXPECT_TRUE(result["ok"].get<bool>()) << result["failures"].dump(2);
    EXPECT_GT(checker.phrase_count(), 100);

    // The lexicon file at installed_lexicon_path is read separately to inspect its categories and
    // cases.
    QFile file(installed_lexicon_path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json shipped = Json::parse(file.readAll().toStdString());
    const std::vector<std::pair<std::string, std::string>> categories { { "violence", "Violence" },
        { "sexual_content", "Sexual content" }, { "nudity", "Nudity" },
        { "strong_language", "Strong language / profanity" }, { "substances", "Alcohol / drug use" },
        { "self_harm", "Self-harm / suicide" }, { "abuse", "Abuse" }, { "death_grief", "Death / grief" },
        { "disturbing_content", "Horror / disturbing imagery" }, { "discrimination", "Discrimination / hate themes" } };
    // With equal sizes, each listed key carrying its label pins the category set exactly.
    ASSERT_EQ(shipped["categories"].size(), categories.size());
    for (const auto &[key, label] : categories) {
        EXPECT_EQ(shipped["categories"][key]["label"], label);
        // Every category must appear in at least one mustFlag case and at least one mustNotFlag
        // case.
        for (const char *type : { "mustFlag", "mustNotFlag" }) {
            const Json &cases = shipped["regressionTests"][type];
            EXPECT_TRUE(std::any_of(cases.begin(), cases.end(), [&](const Json &c) { return c["category"] == key; }))
                << type << " " << key;
        }
    }
}

TEST(ShippedLexicon, DefaultCheckerIsMadeOnceAndServesTheFreeFunctions)
{
    // Two calls return the same address, so the default checker is built once. The free functions
    // scan and run_regression_tests then use the shipped lexicon.
    EXPECT_EQ(&default_checker(), &default_checker());
    EXPECT_EQ(scan(QStringLiteral("After the funeral"))["totalFindings"], 1);
    EXPECT_TRUE(run_regression_tests()["ok"].get<bool>());
}

} // namespace
} // namespace ombrine::publishing
