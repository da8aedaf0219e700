// The window's template flows: a new document from the gallery, the welcome
// step that offers it, and saving the document as a personal template.

#include "app/main_window.h"

#include "app/document_session.h"
#include "app/form_dialog.h"
#include "app/prompter.h"
#include "common/errors.h"
#include "editor/paged_editor.h"
#include "model/package.h"
#include "templates/document_templates.h"
#include "templates/template_gallery.h"
#include "templates/user_templates.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

namespace ombrine {
namespace {

// Returns an empty string when the key is missing or holds a non-string value, such as a number.
// Callers can therefore compare the result without checking its type.
std::string manifest_text(const Project &project, const char *key)
{
    const Json value = value_or(project.manifest, key, Json());
    return value.is_string() ? value.get<std::string>() : std::string();
}

} // namespace

void MainWindow::new_document(const QString &mode)
{
    // "book" skips the gallery and only asks about unsaved changes. If installing the new project
    // fails, the discard is finished with false, and focus still returns to the editor.
    if (mode == QStringLiteral("book")) {
        if (!session->confirm_changes())
            return;
        if (!install_project(new_project("book"), std::nullopt, false))
            session->finish_discard(false);
        editor()->setFocus();
        return;
    }
    std::optional<TemplateGallery::Choice> choice;
    {
        TemplateGallery gallery(location, this);
        if (m_prompter->run(gallery) == QDialog::Accepted)
            choice = gallery.selected_template();
    }
    if (!choice)
        return;
    // Built before the unsaved-changes question: a template that cannot be
    // read leaves the current document exactly as it was.
    Project project;
    try {
        project = choice->personal ? create_user_document(location, choice->id) : create_document(choice->id);
    } catch (const std::exception &error) {
        m_prompter->critical(this, QStringLiteral("Unable to create document"), error_text(error));
        return;
    }
    // The unsaved-changes question comes only after the new project was built successfully.
    if (!session->confirm_changes())
        return;
    if (!install_project(project, std::nullopt, false)) {
        session->finish_discard(false);
        return;
    }
    // Clearing saved_revision and calling on_change marks the document as unsaved. The two cursor
    // moves then select the whole block holding the caret.
    if (choice->has_content) {
        // Starter text is writing the writer has not saved yet.
        session->saved_revision.reset();
        session->on_change();
        QTextCursor &cursor = editor()->cursor;
        cursor.movePosition(QTextCursor::StartOfBlock);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    }
    // Runs whether or not the template had content, so the toolbar and status reflect the new
    // caret.
    editor()->cursor_updated();
    editor()->setFocus();
}

void MainWindow::welcome(bool started_with_arguments)
{
    // Records the projectId before offer_recovery. If recovery installs a different project, the
    // id changes and the gallery is not offered.
    const std::string initial = manifest_text(project(), "projectId");
    offer_recovery();
    if (started_with_arguments || session->dirty || manifest_text(project(), "projectId") != initial)
        return;
    // Any mode other than "book" goes through the template gallery.
    new_document(QStringLiteral("document"));
}

void MainWindow::save_as_template()
{
    // A read-only editor cannot be saved as a template; the command does nothing.
    if (editor()->read_only)
        return;
    const QString title = QStringLiteral("Save as Template");
    // Only projects whose manifest documentType is exactly "document" can be saved. A missing or
    // non-string type reads as empty and is refused.
    if (manifest_text(project(), "documentType") != "document") {
        m_prompter->information(this, title,
            QStringLiteral("Personal templates are currently available for documents. Book "
                           "templates can be added when the New Book gallery is introduced."));
        return;
    }
    FormDialog form(title, this);
    auto *name = new QLineEdit;
    name->setPlaceholderText(QStringLiteral("My Template"));
    name->setMaxLength(MAX_TEMPLATE_NAME);
    const std::string current = manifest_text(project(), "title");
    // The default "Untitled" title is not offered as the name, so the placeholder shows instead.
    if (current != "Untitled")
        name->setText(qstr(current));
    auto *description = new QLineEdit;
    description->setPlaceholderText(QStringLiteral("Optional description"));
    description->setMaxLength(MAX_TEMPLATE_DESCRIPTION);
    auto *keep = new QCheckBox(QStringLiteral("Keep the current text and starter content"));
    keep->setChecked(true);
    keep->setToolTip(QStringLiteral("When unchecked, Ombrine keeps the document/page settings and styles but starts "
                                    "new documents blank."));
    form.form()->addRow(QStringLiteral("Template name:"), name);
    form.form()->addRow(QStringLiteral("Description:"), description);
    form.form()->addRow(keep);
    if (!form.finish(*m_prompter))
        return;
    // The name is checked after the form has closed, so a blank or whitespace-only name ends the
    // command rather than reopening the form.
    if (name->text().trimmed().isEmpty()) {
        m_prompter->warning(this, title, QStringLiteral("Enter a name for the template."));
        return;
    }
    UserTemplate saved;
    try {
        // The name is trimmed before saving, but the description is stored as typed.
        saved = save_user_template(
            location, session->snapshot(), name->text().trimmed(), description->text(), keep->isChecked());
    } catch (const std::exception &error) {
        m_prompter->critical(this, QStringLiteral("Template not saved"),
            QStringLiteral("Ombrine could not save this template.\n\n") + error_text(error));
        return;
    }
    m_prompter->information(this, QStringLiteral("Template saved"),
        qstr(saved.name) + QStringLiteral(" is now available under New Document → My Templates."));
}

} // namespace ombrine
