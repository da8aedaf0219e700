/*
 * Lets the user edit the manifest's title and author in a two-row form, writes both back as
 * strings, hands the project to the page layout and marks the session changed. A read-only editor
 * or a cancelled form leaves everything untouched.
 */
#include "app/metadata_dialog.h"

#include "app/form_dialog.h"
#include "app/main_window.h"
#include "editor/paged_editor.h"
#include "layout/book_layout.h"

#include <QLineEdit>

namespace ombrine {

void metadata_dialog(MainWindow &window)
{
    PagedEditor &editor = *window.editor();
    if (editor.read_only)
        return;
    // A missing or non-string manifest value opens its field empty.
    const auto text = [&](const char *key) {
        const Json value = value_or(editor.project.manifest, key, Json(""));
        return value.is_string() ? qstr(value.get<std::string>()) : QString();
    };
    FormDialog dialog(QStringLiteral("Project details"), &window);
    auto *title = new QLineEdit(text("title"));
    auto *author = new QLineEdit(text("author"));
    dialog.add_row(QStringLiteral("Title"), title);
    dialog.add_row(QStringLiteral("Author"), author);
    if (!dialog.finish(window.prompter()))
        return;
    editor.project.manifest["title"] = title->text().toStdString();
    editor.project.manifest["author"] = author->text().toStdString();
    if (editor.page_layout)
        editor.page_layout->set_project(editor.project);
    window.session->on_change();
    editor.viewport()->update();
}

} // namespace ombrine
