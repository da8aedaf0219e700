#pragma once

#include "common/json.h"

#include <QByteArray>
#include <QString>

namespace ombrine {

struct Project;

namespace publishing {
class PrintLayout;
}

// The edition NAME stands for: a stored edition's id, its 1-based position in
// the stored list, or "current" (a fresh edition from the stored setup, which
// is never written back). Throws UserError.
Json chosen_edition(const Project &project, const QString &name);

// Every page of a complete layout, at the edition's trim size.
QByteArray edition_pdf_bytes(const publishing::PrintLayout &layout);

// Lays out the full body of the edition NAME and writes it to `path` as PDF
// by atomic replacement. Every refusal throws UserError and leaves `path` as
// it was.
void write_edition_pdf(const Project &project, const QString &name, const QString &path);

} // namespace ombrine
