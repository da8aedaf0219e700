#pragma once

#include <QStringList>

namespace ombrine {

// `ombrine-write --check-content BOOK [--lexicon FILE]`: scans the book's
// document text and prints the result as JSON; offsets are document positions.
// Exit 0 when clean, 3 with findings, 1 when the book or lexicon cannot be read.
int run_check_content(const QStringList &arguments);

// `ombrine-write --check-lexicon [FILE]`: runs the lexicon's own cases and
// prints the result as JSON. Exit 0 when all pass, 3 when any fails.
int run_check_lexicon(const QStringList &arguments);

} // namespace ombrine
