/*
 * Builds status-bar texts from a settings Json object. number_or reads numeric keys with a
 * fallback, inches turns those twip values into short decimal strings, and word_status adds goal
 * progress taken from goals_from. The two button builders each return a label and tooltip pair.
 * Missing keys fall back to letter portrait (12240 × 15840 twips, which is 8.5 × 11 in) and
 * 1440-twip (1 in) margins.
 */
#include "app/status_texts.h"

#include "app/writing_goals.h"

#include <QStringList>

#include <cmath>

namespace ombrine {

namespace {

// A key that is missing or holds a non-number, such as the string "1440", yields the fallback.
double number_or(const Json &settings, const char *key, double fallback)
{
    const Json value = value_or(settings, key, Json());
    return value.is_number() ? value.get<double>() : fallback;
}

const QString INCH = QStringLiteral("\"");
const QString DROP = QStringLiteral("  ▾");

} // namespace

QString inches(double twips)
{
    // For example, 1440 twips gives "1.000", loses its zeros to "1." and then its point to "1". A
    // tiny negative value that rounds to "-0.000" ends as "-0" and is returned as "0".
    QString text = QString::number(twips / 1440.0, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

QString word_status(int word_count, int session_start, const Json &settings, int page, int pages)
{
    QStringList parts;
    const WritingGoals goals = goals_from(settings);
    if (goals.manuscript > 0)
        parts << QStringLiteral("Goal: %1 / %2").arg(with_thousands(word_count), with_thousands(goals.manuscript));
    if (goals.session > 0) {
        // Progress is clamped at zero when words were deleted during the session: a start of 500
        // and a count of 450 show 0.
        const long long progress = std::max(0, word_count - session_start);
        parts << QStringLiteral("Session: %1 / %2").arg(with_thousands(progress), with_thousands(goals.session));
    }
    QString text = QStringLiteral("  ") + with_thousands(word_count) + QStringLiteral(" words");
    if (!parts.isEmpty())
        text += QStringLiteral(" · ") + parts.join(QStringLiteral(" · "));
    text += QStringLiteral(" · Page %1 of %2").arg(page).arg(pages);
    // The warning appears only when the count is strictly above 150,000, so exactly 150,000 words
    // shows no warning.
    if (word_count > 150000)
        text += QStringLiteral(" · above 150,000-word target");
    return text;
}

ButtonText page_size_button(const Json &settings)
{
    QString width = inches(number_or(settings, "width", 12240));
    QString height = inches(number_or(settings, "height", 15840));
    // Landscape swaps the displayed width and height and leaves the stored values alone.
    if (value_or(settings, "orientation", "portrait") == "landscape")
        std::swap(width, height);
    return { QStringLiteral("Page: %1 × %2 in").arg(width, height) + DROP,
        QStringLiteral("Page size: %1 × %2 inches\nClick to open Page Setup").arg(width, height) };
}

ButtonText margins_button(const Json &settings, bool book)
{
    const QString top = inches(number_or(settings, "top", 1440));
    const QString bottom = inches(number_or(settings, "bottom", 1440));
    const QString inside = inches(number_or(settings, "inside", 1440));
    const QString outside = inches(number_or(settings, "outside", 1440));
    const double gutter_twips = number_or(settings, "gutter", 0);
    const QString gutter = inches(gutter_twips);
    // The formatted strings are compared, so margins that round to the same three decimals count
    // as equal and give "all sides".
    QString text = top == bottom && top == inside && top == outside
        ? QStringLiteral("Margins: ") + top + INCH + QStringLiteral(" all sides")
        : QStringLiteral("Margins: Custom");
    // The gutter is tested on the raw twips, so any nonzero gutter is shown, even one that formats
    // as "0".
    if (gutter_twips != 0)
        text += QStringLiteral(" · Gutter ") + gutter + INCH;
    text += DROP;
    QStringList lines { QStringLiteral("Page margins"), QStringLiteral("Top: %1 in").arg(top),
        QStringLiteral("Bottom: %1 in").arg(bottom) };
    // Book layouts label the two side margins inside and outside. Other layouts show the same two
    // values as left and right.
    if (book) {
        lines << QStringLiteral("Inside: %1 in").arg(inside) << QStringLiteral("Outside: %1 in").arg(outside);
        if (gutter_twips != 0)
            lines << QStringLiteral("Gutter: %1 in").arg(gutter);
    } else {
        lines << QStringLiteral("Left: %1 in").arg(inside) << QStringLiteral("Right: %1 in").arg(outside);
    }
    lines << QString() << QStringLiteral("Click to open Page Setup");
    return { text, lines.join(QLatin1Char('\n')) };
}

} // namespace ombrine
