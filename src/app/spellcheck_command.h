#pragma once

#include <QStringList>

namespace ombrine {

// `ombrine-write --spellcheck IN`: one line per misspelled word of a native or
// Word document, "paragraph<TAB>offset<TAB>word" (paragraphs counted from 1,
// offsets in UTF-16 code units from the paragraph's start), honouring the
// personal dictionary of the data location. Returns the process exit code.
int run_spellcheck(const QStringList &arguments);

} // namespace ombrine
