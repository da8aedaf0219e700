/*
 * Runs a fixed set of text checks over a manuscript's plain text and collects the findings in a
 * QualityReport, which to_json turns into a JSON record with its counts. quality_check normalises
 * line endings, splits the text into lines once, and reuses that list for the line, paragraph,
 * duplicate, trailing-space and chapter-number checks, while the regex counts run over the whole
 * text. Only an empty manuscript produces an error. That case returns at once with just the
 * counts; every other finding is a warning or a suggestion, added in a fixed order.
 */
#include "publishing/quality_check.h"

#include "publishing/preflight.h"

#include <QRegularExpression>

#include <optional>
#include <set>

namespace ombrine::publishing {
namespace {

constexpr auto UNICODE = QRegularExpression::UseUnicodePropertiesOption;

// Steps a global match iterator to its end, so matches never overlap and a pattern that never
// matches gives zero.
int count_matches(const QRegularExpression &pattern, const QString &text)
{
    int n = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext(); it.next())
        ++n;
    return n;
}

// A 100-character line with length 90 becomes 90 characters plus the ellipsis; shorter text is
// returned unchanged.
QString shortened(const QString &text, int length)
{
    return text.size() > length ? text.left(length) + QStringLiteral("…") : text;
}

} // namespace

Json QualityReport::to_json() const
{
    const auto list = [](const QStringList &items) {
        Json out = Json::array();
        for (const QString &item : items)
            out.push_back(item.toStdString());
        return out;
    };
    // ran is always true and method is a fixed label; each list keeps the order in which the
    // checks added its entries.
    return Json { { "ran", true }, { "method", "deterministic_local_preflight" }, { "errors", list(errors) },
        { "warnings", list(warnings) }, { "suggestions", list(suggestions) },
        { "stats", { { "words", words }, { "paragraphs", paragraphs }, { "lines", lines } } } };
}

QualityReport quality_check(const QString &raw)
{
    QString text = raw;
    // CRLF must be replaced before a lone CR, or a Windows line ending would become two newlines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QualityReport report;
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Counts split pieces, so text ending in a newline counts one extra empty line and empty text
    // counts as one line.
    report.lines = int(lines.size());
    for (const QString &line : lines)
        report.paragraphs += line.trimmed().isEmpty() ? 0 : 1;
    // Counted before the empty check, so even an empty report carries its word count.
    static const QRegularExpression word(QStringLiteral("\\b[\\w'\u2019-]+\\b"), UNICODE);
    report.words = count_matches(word, text);
    if (text.trimmed().isEmpty()) {
        report.errors << QStringLiteral("The manuscript is empty.");
        return report;
    }

    // Matches a letter-led word, whitespace (which may include a newline) and the same word again,
    // case-insensitively, as in "the The".
    static const QRegularExpression repeated(QStringLiteral("\\b([A-Za-z][A-Za-z'\u2019-]*)\\s+\\1\\b"),
        QRegularExpression::CaseInsensitiveOption | UNICODE);
    int repeats = 0;
    QStringList examples;
    for (auto it = repeated.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Every match is counted, but only the first five are considered as examples and identical
        // ones are listed once, so there may be fewer than five.
        if (++repeats <= 5) {
            QString shown = match.captured(0);
            shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
            if (!examples.contains(shown))
                examples << shown;
        }
    }
    if (repeats)
        report.warnings << QStringLiteral("Possible repeated words: %1 occurrence(s) — examples: %2")
                               .arg(repeats)
                               .arg(examples.join(QStringLiteral(", ")));

    std::set<QString> seen;
    QStringList duplicates;
    int duplicate_count = 0;
    for (const QString &line : lines) {
        // Whitespace is collapsed so lines that differ only in spacing compare equal; anything
        // under 60 characters is ignored.
        const QString collapsed = line.simplified();
        if (collapsed.size() < 60)
            continue;
        // Case-folded keys make the comparison case-insensitive; only later copies count, so three
        // identical paragraphs count as two.
        if (!seen.insert(collapsed.toCaseFolded()).second) {
            ++duplicate_count;
            if (duplicates.size() < 3)
                duplicates << shortened(collapsed, 90);
        }
    }
    if (duplicate_count)
        report.warnings << QStringLiteral("Possible duplicate paragraphs: %1 repeated paragraph(s) — examples: %2")
                               .arg(duplicate_count)
                               .arg(duplicates.join(QStringLiteral(" | ")));

    int trailing = 0;
    for (const QString &line : lines)
        trailing += !line.isEmpty() && line.back().isSpace() ? 1 : 0;

    // The lookbehind only stops a match from starting right after a newline: a line indented by
    // exactly three spaces is not counted, but four spaces still match from the second space.
    static const QRegularExpression spaces(QStringLiteral("(?<!\\n) {3,}"));
    const int wide_gaps = count_matches(spaces, text);
    // Three or more blank or whitespace-only lines in a row; each such stretch counts once.
    static const QRegularExpression blank_gap(QStringLiteral("\\n(?:[ \\t]*\\n){3,}"));
    if (const int gaps = count_matches(blank_gap, text))
        report.warnings << QStringLiteral(
            "Large blank-line gaps appear in %1 location(s). Review them for accidental empty space.")
                               .arg(gaps);

    // Brackets are only counted, not paired by position, so ")(" passes, while "((" with one ")"
    // warns "2 opening and 1 closing".
    const std::tuple<QChar, QChar, const char *> pairs[] = { { QLatin1Char('('), QLatin1Char(')'), "parentheses" },
        { QLatin1Char('['), QLatin1Char(']'), "square brackets" }, { QLatin1Char('{'), QLatin1Char('}'), "braces" } };
    for (const auto &[open, close, name] : pairs) {
        const qsizetype opening = text.count(open), closing = text.count(close);
        if (opening != closing)
            report.warnings << QStringLiteral("Unmatched %1 may be present: %2 opening and %3 closing.")
                                   .arg(QLatin1String(name))
                                   .arg(opening)
                                   .arg(closing);
    }
    // Straight quotes cannot show which is opening or closing, so only an odd total is reported.
    if (const qsizetype straight = text.count(QLatin1Char('"')); straight % 2)
        report.warnings
            << QStringLiteral("An odd number of straight double quotation marks was found (%1).").arg(straight);
    const qsizetype curly_open = text.count(QChar(0x201C)), curly_close = text.count(QChar(0x201D));
    if (curly_open != curly_close)
        report.warnings << QStringLiteral("Curly double quotation marks may be unmatched: %1 opening and %2 closing.")
                               .arg(curly_open)
                               .arg(curly_close);

    // Two or more of ! ? ; , in a row unless right after a period, or four or more periods; a
    // three-dot ellipsis is not counted.
    static const QRegularExpression punctuation(QStringLiteral("(?<!\\.)[!?;,]{2,}|\\.{4,}"));
    const int odd_punctuation = count_matches(punctuation, text);
    // Matches "red,blue", but not a time such as 10:30, because a digit follows the colon.
    static const QRegularExpression missing_space(QStringLiteral("[A-Za-z0-9][,;:][A-Za-z]"));
    const int missing_spaces = count_matches(missing_space, text);

    if (report.words < 100)
        report.warnings << QStringLiteral("This manuscript currently contains about %1 words. Confirm that the "
                                          "complete work is open before publishing.")
                               .arg(report.words);

    std::vector<int> numbers;
    for (const QString &line : lines)
        if (const std::optional<int> number = chapter_number(line.trimmed()))
            numbers.push_back(*number);
    bool in_order = true;
    // Each number must equal the first plus its index: 1,2,3 and 5,6,7 pass, while 1,3 or 1,2,2
    // fail. With no numbers the check passes trivially.
    for (std::size_t i = 0; i < numbers.size(); ++i)
        in_order = in_order && numbers[i] == numbers.front() + int(i);
    if (!in_order) {
        QStringList shown;
        for (std::size_t i = 0; i < numbers.size() && i < 12; ++i)
            shown << QString::number(numbers[i]);
        report.warnings << QStringLiteral("Numbered chapter headings may be out of sequence: ")
                + shown.join(QStringLiteral(", ")) + (numbers.size() > 12 ? QStringLiteral("…") : QString());
    }

    // Layout findings counted earlier are reported only here, after all warnings.
    if (trailing)
        report.suggestions << QStringLiteral("Trailing spaces appear on %1 line(s).").arg(trailing);
    if (wide_gaps)
        report.suggestions << QStringLiteral("Three or more consecutive spaces appear %1 time(s).").arg(wide_gaps);
    if (odd_punctuation)
        report.suggestions << QStringLiteral(
            "Unusual repeated punctuation appears %1 time(s). Review intentional uses.")
                                  .arg(odd_punctuation);
    if (missing_spaces)
        report.suggestions << QStringLiteral(
            "Possible missing spaces after commas, semicolons, or colons: %1 occurrence(s).")
                                  .arg(missing_spaces);
    if (numbers.empty())
        report.suggestions << QStringLiteral("No headings beginning with “Chapter” plus a number were detected. If "
                                             "this work uses named or styled chapters, this may be intentional.");
    return report;
}

} // namespace ombrine::publishing
