/*
 * Passes the same manuscript hooks to both populate and capture, and hands capture the session's
 * note cursors when they are given.
 */
#include "app/document_bridge.h"

#include "model/manuscript_hooks.h"

namespace ombrine {

void fill_document(QTextDocument &document, const Project &project)
{
    populate(document, project, manuscript_hooks());
}

Project capture_document(QTextDocument &document, const Project &current, const NoteCursors *note_cursors)
{
    CaptureOptions options;
    options.note_cursors = note_cursors;
    options.hooks = manuscript_hooks();
    return capture(document, current, options);
}

} // namespace ombrine
