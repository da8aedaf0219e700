#pragma once

#include <QString>
#include <QStringList>

namespace ombrine {

struct Project;

// The book a headless form works on: an Ombrine Document (.omd, .tomex) or a
// Word document, read without ever writing it. Throws UserError.
Project read_input(const QString &path);

// `ombrine-write --convert IN OUT [--edition NAME]`: converts between the
// formats the program reads and writes, without a window; with an edition, the
// PDF holds that edition's print pages. Returns the process exit code; failures
// print the writer's message on stderr and leave OUT exactly as it was.
int run_convert(const QStringList &arguments);

} // namespace ombrine
