#pragma once

#include "model/mapping.h"
#include "model/project.h"

class QTextDocument;

namespace ombrine {

// The two crossings between a project record and the live document, with the
// manuscript's styles and tables plugged in. GUI thread only.
void fill_document(QTextDocument &document, const Project &project);

// A new revision of `current` holding the document's content; notes with a live
// cursor follow it.
Project capture_document(QTextDocument &document, const Project &current, const NoteCursors *note_cursors = nullptr);

} // namespace ombrine
