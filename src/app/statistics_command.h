#pragma once

#include <QStringList>

namespace ombrine {

// `ombrine-write --statistics IN`: the six summary lines of the Writing
// Statistics report, a blank line, then the word-frequency list, one
// "token — count" per line. Returns the process exit code.
int run_statistics(const QStringList &arguments);

} // namespace ombrine
