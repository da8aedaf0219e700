#pragma once

#include <QString>
#include <QTextListFormat>

class QTextDocument;

namespace ombrine {

// Lists are identified by LIST_ID; levels 1-8 are Qt indents 1-8 and the
// marker cycles every three levels: disc/decimal, circle/lower letters,
// square/lower roman. Word export follows the same convention.
inline constexpr int MIN_LIST_LEVEL = 1;
inline constexpr int MAX_LIST_LEVEL = 8;

// "bullet" for disc, circle and square markers, "number" for anything else.
QString kind(const QTextListFormat &format);

// Level clamped to 1-8; `kind` other than "bullet" numbers the list.
QTextListFormat format_for(const QString &kind, int level, const QString &list_id);

// Qt numbers the items of one QTextList consecutively, so each holds one run
// of items of a level: an item closes the deeper levels of its list (same
// LIST_ID), whose next items count from one again, as in every word
// processor. Only list membership changes, never ids, levels or kinds; the
// changes join the caller's open edit block.
void restart_list_levels(QTextDocument &document);

} // namespace ombrine
