#include "model/lists.h"

#include "model/format_properties.h"

#include <algorithm>

namespace ombrine {

QString kind(const QTextListFormat &format)
{
    switch (format.style()) {
    case QTextListFormat::ListDisc:
    case QTextListFormat::ListCircle:
    case QTextListFormat::ListSquare:
        return "bullet";
    default:
        return "number";
    }
}

QTextListFormat format_for(const QString &kind, int level, const QString &list_id)
{
    static constexpr QTextListFormat::Style BULLETS[]
        = { QTextListFormat::ListDisc, QTextListFormat::ListCircle, QTextListFormat::ListSquare };
    static constexpr QTextListFormat::Style NUMBERS[]
        = { QTextListFormat::ListDecimal, QTextListFormat::ListLowerAlpha, QTextListFormat::ListLowerRoman };
    const int clamped = std::clamp(level, MIN_LIST_LEVEL, MAX_LIST_LEVEL);
    const int cycle = (clamped - 1) % 3;
    QTextListFormat format;
    format.setStyle(kind == "bullet" ? BULLETS[cycle] : NUMBERS[cycle]);
    format.setIndent(clamped);
    format.setProperty(LIST_ID, list_id);
    return format;
}

} // namespace ombrine
