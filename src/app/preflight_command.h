#pragma once

#include <QStringList>

namespace ombrine {

// `ombrine-write --preflight BOOK`: prints the canonical book as one JSON
// object. Exit 0, or 3 when blocking issues stop formatting (the JSON is still
// printed); 1 with the writer's message when the book cannot be read.
int run_preflight(const QStringList &arguments);

} // namespace ombrine
