#pragma once

#include "common/words.h"

#include <QString>
#include <QStringView>

#include <vector>

namespace ombrine {

// The words the spellchecker looks at: runs of letters (with their combining
// marks) joined by a soft hyphen or an apostrophe (' or ’) to further letters.
// A run that touches a number or an underscore on either side belongs to a code
// such as "KX9T" or "file_name" and is never a checked word; hyphenated
// compounds are checked part by part. Offsets are UTF-16 code units.
std::vector<WordSpan> checked_words(QStringView text);

// True when the whole of `text` is one checked word.
bool is_checked_word(QStringView text);

// `word` without its soft hyphens.
QString without_soft_hyphens(QStringView word);

} // namespace ombrine
