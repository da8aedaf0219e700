#pragma once

#include <QStringList>

namespace ombrine {

// `ombrine-write --compare OLDER NEWER OUT.html`: writes the inline comparison
// of two Ombrine Documents as a light HTML page and prints its three summary
// lines. Returns the process exit code; OUT is untouched on failure.
int run_compare(const QStringList &arguments);

} // namespace ombrine
