/*
 * Opens the manuscript a reader comment belongs to and shows that comment in it. bring_document
 * reuses an open session whose projectId matches the comment's document_id, else opens the path
 * found in the revision-history catalog or asks the writer to locate the file, refusing a file
 * with a different projectId. open_reader_comment then refreshes the controller, shows the notes
 * panel, finds the comment's row by id, navigates to it or opens it in a window, and marks it
 * selected.
 */
#include "app/reader_open_flow.h"

#include "app/main_window.h"
#include "app/margin_notes.h"
#include "app/notes_controller.h"
#include "app/notes_panel.h"
#include "app/prompter.h"
#include "app/reader_controller.h"
#include "app/reader_inbox_model.h"
#include "app/reader_popup.h"
#include "app/split_view.h"
#include "common/errors.h"
#include "history/revision_history.h"
#include "model/package.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFileInfo>

namespace ombrine {

namespace {

std::string text_member(const Json &object, const char *key)
{
    const Json *value = object.is_object() ? member_or_null(object, key) : nullptr;
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::string project_id(const Project &project)
{
    return text_member(project.manifest, "projectId");
}

// Only the first session that has a history store is searched, because of the break; sessions
// without a store are skipped. Empty when no catalog row matches.
QString last_known_path(MainWindow &window, const std::string &document)
{
    for (DocumentSession *session : window.sessions) {
        if (!session->history || !session->history->store())
            continue;
        for (const history::CatalogRow &row : session->history->store()->catalog())
            if (row.document == document)
                return row.path;
        break;
    }
    return {};
}

// Brings the document into a pane; false when the writer cancelled or the
// file was refused (the writer has been told).
bool bring_document(MainWindow &window, const Json &comment, QWidget *parent)
{
    const std::string document = text_member(comment, "document_id");
    for (DocumentSession *session : window.sessions) {
        // An empty document id never matches, so such comments always go through the file route.
        if (!document.empty() && project_id(session->project()) == document) {
            window.split_view->activate(session);
            return true;
        }
    }
    Prompter &prompter = window.prompter();
    QString path = last_known_path(window, document);
    // Asks the writer only when no path is recorded or the file has gone; cancelling returns false
    // without a warning.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        path = prompter.open_file_name(parent, QStringLiteral("Locate document for ") + inbox::book_title(comment),
            QString(), QLatin1String(OPEN_FILTER));
        if (path.isEmpty())
            return false;
    }
    const Project loaded = load(path);
    // Checked on the loaded project before open_file, so a wrong file is never opened into the
    // window.
    if (project_id(loaded) != document) {
        reader_warning(prompter, parent, QStringLiteral("Different document"),
            QStringLiteral("This file is not the document the reader commented on. The notification remains unread."));
        return false;
    }
    const std::optional<bool> opened = window.session->open_file(path, loaded);
    if (!opened || !*opened)
        return false;
    // Checked again after opening, since the opened session can carry a different project id than
    // the loaded file.
    if (project_id(window.session->project()) != document) {
        reader_warning(prompter, parent, QStringLiteral("Original document needed"),
            QStringLiteral("This file opened as a separate copy. Open the original document to view its reader "
                           "comments."));
        return false;
    }
    return true;
}

} // namespace

bool open_reader_comment(ReaderController &controller, const Json &comment, QWidget *parent)
{
    MainWindow &window = controller.window();
    try {
        if (!bring_document(window, comment, parent))
            return false;
        // Refreshed after the document is brought forward, so the rows read below can include that
        // document's comments.
        controller.refresh(true);
        NotesPanel *panel = window.notes ? window.notes->panel() : nullptr;
        if (panel) {
            panel->show_all->setChecked(false);
            panel->filter->setCurrentIndex(0);
        }
        window.toggle_notes(true);
        if (panel)
            panel->dock->raise();
        window.refresh_notes();
        const std::string id = text_member(comment, "comment_id");
        const std::vector<Json> rows = controller.rows();
        const auto row
            = std::find_if(rows.begin(), rows.end(), [&](const Json &each) { return text_member(each, "id") == id; });
        if (row == rows.end())
            throw UserError("The comment is not among this document's reader comments.");
        // When navigation fails, the comment is shown in its own window instead.
        if (!controller.navigate(*row))
            controller.open_comment_window(*row);
        if (panel)
            panel->margin_notes->selected = id;
        window.refresh_notes();
        return true;
    } catch (const std::exception &failure) {
        reader_warning(window.prompter(), parent, QStringLiteral("Unable to open reader comment"), error_text(failure));
        return false;
    }
}

} // namespace ombrine
