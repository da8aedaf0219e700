/*
 * Free functions that link the main window to the style dialogs. style_dialog_context packs the
 * window's prompter, active session, personal library and font list into a StyleDialogContext.
 * Each command builds a local EditorStyles over the active editor, runs a dialog or library call
 * through that context, and then refreshes the editor's cursor state and/or the toolbar. A context
 * points at the caller's EditorStyles, so it is used only within the function that built it.
 */
#include "app/style_commands.h"

#include "app/main_window.h"
#include "app/prompter.h"
#include "common/errors.h"
#include "editor/editor_styles.h"
#include "editor/paged_editor.h"
#include "model/fonts.h"
#include "model/styles.h"
#include "templates/style_dialogs.h"
#include "templates/style_library.h"

#include <QAction>
#include <QStatusBar>

namespace ombrine {

StyleLibrary &library(MainWindow &window)
{
    return *window.personal_library;
}

StyleDialogContext style_dialog_context(MainWindow &window, EditorStyles &styles)
{
    StyleDialogContext context;
    context.parent = &window;
    // Every callback captures the window by reference, so the context must not outlive the window.
    context.run = [&window](QDialog &dialog) { return window.prompter().run(dialog); };
    context.warn
        = [&window](const QString &title, const QString &text) { window.prompter().warning(&window, title, text); };
    context.confirm = [&window](const QString &title, const QString &text) {
        return window.prompter().ask(
                   &window, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            == QMessageBox::Yes;
    };
    // The session pointer is copied when the context is built. Any dialog bound here is rejected
    // if that session is replaced or ends while it is open.
    context.bind = [session = window.session](QDialog &dialog) {
        QObject::connect(session, &DocumentSession::replacing, &dialog, &QDialog::reject);
        QObject::connect(session, &DocumentSession::ending, &dialog, &QDialog::reject);
    };
    context.editor = &styles;
    context.library = &library(window);
    context.font_families = available_font_families();
    context.styles_changed = [&window] { window.sync_toolbar(); };
    return context;
}

void create_style(MainWindow &window)
{
    EditorStyles styles(*window.editor());
    create(style_dialog_context(window, styles));
    // Refreshes the editor's cursor-dependent state after the dialog, whether or not anything
    // changed.
    window.editor()->cursor_updated();
}

void manage_styles(MainWindow &window)
{
    EditorStyles styles(*window.editor());
    manage(style_dialog_context(window, styles));
    window.editor()->cursor_updated();
}

void modify_current_style(MainWindow &window)
{
    PagedEditor &editor = *window.editor();
    // A read-only editor returns before any dialog opens.
    if (editor.read_only)
        return;
    EditorStyles styles(editor);
    const StyleDialogContext context = style_dialog_context(window, styles);
    // The style edited is the one on the caret's paragraph, with its definition resolved from the
    // editor's live settings.
    const std::string id = block_identity(editor.cursor.block());
    const std::optional<Json> edited = edit_definition(context, definition(Json(id), editor.live_settings()));
    // A cancelled dialog returns here and skips the refreshes below.
    if (!edited)
        return;
    // A rejected change is shown as a warning. The editor and toolbar are refreshed in both cases.
    try {
        change_definition(styles, id, *edited);
    } catch (const std::exception &error) {
        window.prompter().warning(&window, QStringLiteral("Styles"), error_text(error));
    }
    editor.cursor_updated();
    window.sync_toolbar();
}

void save_current_style(MainWindow &window)
{
    PagedEditor &editor = *window.editor();
    const std::string id = block_identity(editor.cursor.block());
    // Built-in styles are never copied into the personal library, and a read-only editor saves
    // nothing.
    if (editor.read_only || is_builtin(Json(id)))
        return;
    try {
        library(window).save(definition(Json(id), editor.live_settings()));
        // The confirmation stays in the status bar for 4000 ms.
        window.statusBar()->showMessage(QStringLiteral("Saved to My Ombrine Styles."), 4000);
    } catch (const std::exception &error) {
        window.prompter().warning(&window, QStringLiteral("My Ombrine Styles"), error_text(error));
    }
    window.sync_toolbar();
}

std::optional<QString> ask_style_name(MainWindow &window, const QString &title, const QString &proposed)
{
    EditorStyles styles(*window.editor());
    const std::optional<StyleName> chosen = name_dialog(style_dialog_context(window, styles), title, proposed, false);
    return chosen ? std::optional(chosen->name) : std::nullopt;
}

void install_style_hooks(MainWindow &window, PagedEditor &editor)
{
    // A library that throws while being read yields nullopt rather than an empty list, so menus
    // can tell "unavailable" apart from "no saved styles".
    editor.menu_hooks.personal_styles = [&window]() -> std::optional<std::vector<Json>> {
        try {
            const Json &saved = library(window).read();
            std::vector<Json> styles;
            for (const auto &[id, definition] : saved.items())
                styles.push_back(definition);
            return styles;
        } catch (const std::exception &) {
            return std::nullopt;
        }
    };
    editor.menu_hooks.paragraph_settings = [&window] {
        // The action is looked up by its visible text. If no command has that text, nothing
        // happens.
        if (QAction *dialog = window.command(QStringLiteral("Paragraph settings…")))
            dialog->trigger();
    };
}

} // namespace ombrine
