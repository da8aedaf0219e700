#pragma once

#include "model/project.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace ombrine {

// A Word document read into a new, validated "document" project, with the
// sorted labels of everything that was dropped or simplified.
struct ImportResult
{
    Project project;
    std::vector<std::string> warnings;

    QString message() const;
};

bool is_docx(const QString &path);

// Reads the Word file without ever writing it. Throws UserError on unreadable,
// corrupt, oversized or invalid input; touches no session state, so it may run
// on a worker thread.
ImportResult import_docx(const QString &path);
// The same from bytes already in memory; `file_name` names the manifest title.
ImportResult import_docx_bytes(const QByteArray &bytes, const QString &file_name);

} // namespace ombrine
