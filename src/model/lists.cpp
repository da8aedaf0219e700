/*
 * Translates between stored list kinds and levels and Qt list formats, and regroups list items so
 * numbering restarts per level. format_for builds the format that kind reads back.
 * restart_list_levels walks blocks in document order and, for each LIST_ID, keeps the QTextList
 * currently collecting items at each level and Qt style. A higher-level item closes all deeper
 * runs, and a later item at a closed level lands in a new QTextList.
 */
#include "model/lists.h"

#include "model/format_properties.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <array>
#include <map>
#include <set>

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
    // Level 4 gives (4-1)%3 = 0, a disc or decimal marker; level 8 gives 7%3 = 1, a circle or
    // lower-alpha marker.
    const int cycle = (clamped - 1) % 3;
    QTextListFormat format;
    format.setStyle(kind == "bullet" ? BULLETS[cycle] : NUMBERS[cycle]);
    format.setIndent(clamped);
    format.setProperty(LIST_ID, list_id);
    return format;
}

void restart_list_levels(QTextDocument &document)
{
    using Runs = std::array<std::map<int, QTextList *>, MAX_LIST_LEVEL + 1>; // per level, per Qt style
    std::map<QString, Runs> open;
    // Each QTextList may serve as a run only once. Reusing one whose run was closed would renumber
    // its later items after its earlier ones.
    std::set<QTextList *> claimed;
    QTextCursor writer(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextList *list = block.textList();
        if (!list)
            continue;
        const QTextListFormat format = list->format();
        const QString id = format.property(LIST_ID).toString();
        if (id.isEmpty())
            continue;
        const int level = std::clamp(format.indent(), MIN_LIST_LEVEL, MAX_LIST_LEVEL);
        Runs &runs = open[id];
        // Items A(1), B(2), C(2), D(1), E(2) with lists L1 and L2: D clears level 2, so at E the
        // level-2 run is empty. L2 is already claimed, so E gets a fresh list and counts from one.
        for (int deeper = level + 1; deeper <= MAX_LIST_LEVEL; ++deeper)
            runs[size_t(deeper)].clear();
        // This is a reference into the map, so assigning `run` below records the open run.
        QTextList *&run = runs[size_t(level)][int(format.style())];
        if (run == list)
            continue;
        if (run) {
            run->add(block);
        } else if (claimed.insert(list).second) {
            run = list;
        } else {
            writer.setPosition(block.position());
            // The new list takes the same format, so id, level and style are unchanged; only
            // membership moves.
            run = writer.createList(format);
            claimed.insert(run);
        }
    }
}

} // namespace ombrine
