/*
 * Checks quality_check, which scans manuscript text into a report of errors, warnings, suggestions
 * and counts. Helpers generate filler text from a small vocabulary and chapters headed "Chapter N"
 * so that a clean baseline gives no finding. Each rule case appends one flawed passage to that
 * baseline and looks for its exact message among the warnings and suggestions. Separate tests
 * cover the empty manuscript, the short-work warning, chapter numbering and the JSON form of a
 * clean report.
 */
#include "publishing/quality_check.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace ombrine::publishing;

namespace {

// `n` plain words, never one word twice in a row; `start` varies the text.
QString words(int n, int start = 0)
{
    // Eleven words indexed by (i + start) % 11; neighbours are one index apart modulo 11, so no
    // word sits next to itself and the repeated-word rule stays quiet.
    static const char *const VOCABULARY[]
        = { "lamp", "harbour", "tide", "rope", "gull", "stone", "salt", "wind", "boat", "light", "quay" };
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QLatin1String(VOCABULARY[(i + start) % 11]);
    return out.join(QLatin1Char(' ')) + QLatin1Char('.');
}

QString with_chapters(const QStringList &numbers)
{
    QString text;
    int start = 0;
    for (const QString &number : numbers)
        text += QStringLiteral("Chapter ") + number + QLatin1Char('\n') + words(40, ++start) + QLatin1Char('\n');
    return text;
}

TEST(QualityCheck, AnEmptyManuscriptIsTheOnlyError)
{
    // Spaces, CR, LF and tab alone count as empty, and that error comes with no warnings or
    // suggestions.
    const QualityReport report = quality_check(QStringLiteral(" \r\n\t\n"));
    EXPECT_EQ(report.errors, QStringList { QStringLiteral("The manuscript is empty.") });
    EXPECT_TRUE(report.warnings.isEmpty());
    EXPECT_TRUE(report.suggestions.isEmpty());
}

TEST(QualityCheck, EightyWordsWarnButDoNotBlock)
{
    const QualityReport report = quality_check(QStringLiteral("Chapter 1\n") + words(78));
    EXPECT_TRUE(report.errors.isEmpty());
    // "Chapter 1" adds two words to the 78, so the count is 80, low enough to warn.
    EXPECT_EQ(report.words, 80);
    EXPECT_TRUE(report.warnings.contains(QStringLiteral("This manuscript currently contains about 80 words. Confirm "
                                                        "that the complete work is open before publishing.")));
}

TEST(QualityCheck, ChaptersOutOfSequenceAreListed)
{
    QualityReport report = quality_check(with_chapters({ "1", "2", "4" }));
    EXPECT_EQ(
        report.warnings, QStringList { QStringLiteral("Numbered chapter headings may be out of sequence: 1, 2, 4") });
    // Headings numbered in words next to a single digit give no sequence warning.
    EXPECT_TRUE(quality_check(with_chapters({ "One", "Two", "3", "Four" })).warnings.isEmpty());

    QStringList many;
    for (int i = 14; i >= 1; --i)
        many << QString::number(i);
    report = quality_check(with_chapters(many));
    // Fourteen descending numbers are out of sequence, but the message lists only the first
    // twelve, then an ellipsis.
    EXPECT_EQ(report.warnings.last(),
        "Numbered chapter headings may be out of sequence: 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3…");

    // Text with no chapter heading gives only this suggestion.
    report = quality_check(words(120));
    EXPECT_EQ(report.suggestions,
        QStringList { QStringLiteral("No headings beginning with “Chapter” plus a number "
                                     "were detected. If this work uses named or styled "
                                     "chapters, this may be intentional.") });
}

struct RuleCase
{
    const char *name;
    const char *text;
    const char *finding; // a warning or suggestion the text must give
};

class QualityRules : public testing::TestWithParam<RuleCase>
{
};

TEST_P(QualityRules, FindWhatTheyLookFor)
{
    // Each passage follows one clean chapter, so the finding comes from the passage; the report
    // must still have no errors.
    const QString text = with_chapters({ "1" }) + QString::fromUtf8(GetParam().text) + QLatin1Char('\n');
    const QualityReport report = quality_check(text);
    const QStringList all = report.warnings + report.suggestions;
    EXPECT_TRUE(all.contains(QString::fromUtf8(GetParam().finding))) << all.join(QStringLiteral(" // ")).toStdString();
    EXPECT_TRUE(report.errors.isEmpty());
}

// Repeated words match across case and line breaks (And and, The THE); duplicate paragraphs match
// despite doubled spaces and case and quote the later copy; Red,green and green;blue count as
// missing spaces while 3:45 does not.
INSTANTIATE_TEST_SUITE_P(QualityCheck, QualityRules,
    testing::Values(RuleCase { "RepeatedWords", "It was the the end. And\nand so on. The THE rest.",
                        "Possible repeated words: 3 occurrence(s) — examples: the the, And and, The THE" },
        RuleCase { "DuplicateParagraphs",
            "The harbour lamps were lit at dusk by somebody nobody ever managed to see.\n"
            "The harbour  lamps were lit at dusk by somebody nobody ever managed to SEE.",
            "Possible duplicate paragraphs: 1 repeated paragraph(s) — examples: The harbour lamps were lit at dusk "
            "by somebody nobody ever managed to SEE." },
        RuleCase { "TrailingSpaces", "One line. \nAnother.\t", "Trailing spaces appear on 2 line(s)." },
        RuleCase { "WideSpaces", "A   gap.\n   Indent of three.\n    Indent of four.",
            "Three or more consecutive spaces appear 2 time(s)." },
        RuleCase { "BlankGaps", "Before.\n\n\n\nAfter.",
            "Large blank-line gaps appear in 1 location(s). Review them for accidental empty space." },
        RuleCase { "Parentheses", "(one (two)", "Unmatched parentheses may be present: 2 opening and 1 closing." },
        RuleCase { "Brackets", "[a]]", "Unmatched square brackets may be present: 1 opening and 2 closing." },
        RuleCase { "StraightQuotes", "\"Hello,\" she said. \"Bye.",
            "An odd number of straight double quotation marks was found (3)." },
        RuleCase { "CurlyQuotes", "\u201CHello,\u201D she said. \u201CBye.",
            "Curly double quotation marks may be unmatched: 2 opening and 1 closing." },
        RuleCase { "Punctuation", "What?! No!! Wait.... Fine...?!",
            "Unusual repeated punctuation appears 3 time(s). Review intentional uses." },
        RuleCase { "MissingSpaces", "Red,green;blue: fine. 3:45 is fine.",
            "Possible missing spaces after commas, semicolons, or colons: 2 occurrence(s)." }),
    [](const testing::TestParamInfo<RuleCase> &info) { return std::string(info.param.name); });

TEST(QualityCheck, ACleanBookHasNoFindings)
{
    const QualityReport report = quality_check(with_chapters({ "1", "2", "3" }));
    EXPECT_TRUE(report.errors.isEmpty());
    EXPECT_TRUE(report.warnings.isEmpty()) << report.warnings.join(QStringLiteral(" // ")).toStdString();
    EXPECT_TRUE(report.suggestions.isEmpty());
    // Three chapters of a heading line and a paragraph each give six paragraphs.
    EXPECT_EQ(report.paragraphs, 6);
    EXPECT_EQ(report.to_json()["stats"]["words"], report.words);
    EXPECT_EQ(report.to_json()["method"], "deterministic_local_preflight");
}

} // namespace
