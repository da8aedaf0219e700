#pragma once

#include <QString>
#include <QStringList>

namespace ombrine {

// `ombrine-write --convert IN OUT`: converts between the formats the program
// reads and writes, without a window. Returns the process exit code; failures
// print the writer's message on stderr and leave OUT exactly as it was.
int run_convert(const QStringList &arguments);

} // namespace ombrine
