#pragma once

#include <QByteArray>

class QTextDocument;

namespace ombrine::publishing {

// SHA-256 hex over the manuscript as a reader would see it: each paragraph's
// text, style and kind, the document's rich-text rendering and the pictures.
// Any edit to text, style, kind, formatting or pictures changes it; saving
// does not. GUI thread.
QByteArray manuscript_fingerprint(const QTextDocument &document);

} // namespace ombrine::publishing
