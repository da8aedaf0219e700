#pragma once

#include "common/json.h"

#include <QString>

#include <optional>

namespace ombrine {

class EditorStyles;
class MainWindow;
class PagedEditor;
class StyleLibrary;
struct StyleDialogContext;

// The window's personal style library ("styles.json" in its data location).
StyleLibrary &library(MainWindow &window);

// The style dialogs' view of the window, its prompter and active session.
StyleDialogContext style_dialog_context(MainWindow &window, EditorStyles &styles);

// Paragraph style ▸ "Create Style from Selection…" and "Manage Styles…".
void create_style(MainWindow &window);
void manage_styles(MainWindow &window);
// The style options' "Modify Current Style…" and "Save Current Style to My
// Ombrine Styles", on the caret paragraph's style.
void modify_current_style(MainWindow &window);
void save_current_style(MainWindow &window);
// A name for a style, or none when cancelled (no scope choice).
std::optional<QString> ask_style_name(MainWindow &window, const QString &title, const QString &proposed);

// Lets the editor's text menu offer the library's styles.
void install_style_hooks(MainWindow &window, PagedEditor &editor);

} // namespace ombrine
