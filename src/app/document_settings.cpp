/*
 * Applies changed document settings to the live editor, validating them first so that a rejected
 * change leaves everything as it was.
 */
#include "app/document_settings.h"

#include "app/main_window.h"
#include "editor/paged_editor.h"
#include "layout/book_layout.h"
#include "model/package.h"
#include "model/text_formats.h"

namespace ombrine {

// A missing documentType counts as a book; only "document" does not.
bool is_book(const Project &project)
{
    return value_or(project.manifest, "documentType", "book") != "document";
}

void install_settings(PagedEditor &editor, const Json &settings)
{
    editor.project.settings = settings;
    configure(*editor.document, editor.project.settings);
    if (editor.page_layout)
        editor.page_layout->set_project(editor.project);
    editor.repaginate();
}

void commit_settings(MainWindow &window, const Json &settings)
{
    PagedEditor &editor = *window.editor();
    Project candidate = editor.project;
    candidate.settings = settings;
    // Validation runs on a copy, so a throw here happens before the editor's project or layout is
    // touched.
    validate(candidate);
    install_settings(editor, settings);
    window.session->on_change();
    window.update_status();
}

} // namespace ombrine
