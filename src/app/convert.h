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

// Writes a project as .omd, .docx, .pdf or .epub, chosen by the extension of
// `path`; throws UserError and leaves an existing file at `path` as it was.
// An EPUB without a title takes the stem of `source`.
void write_document(
    const QString &path, const Project &project, const QString &source = {}, bool embed_fonts = false);

} // namespace ombrine
