#pragma once

#include <QString>

namespace ombrine {

class DocumentSession;
class Prompter;

// Imports a Word file on the session's storage worker behind a modal progress
// dialog and installs the result as a new, unsaved document. The Word file is
// never written. False when the import failed (the writer was told).
bool open_word(DocumentSession &session, Prompter &prompter, const QString &file_name);

} // namespace ombrine
