// Toolbar synchronisation: every toggle, picker and swatch shows the
// formatting at the caret or across the selection, from the editor's cached
// format state.
#include "app/command_toolbar.h"

#include "app/icons.h"
#include "app/main_window.h"
#include "editor/paged_editor.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QToolButton>

namespace ombrine {

namespace {

// Prepended to a toggle's tooltip when the selection holds both states, for example "Mixed
// selection · Bold".
const QString MIXED_PREFIX = QStringLiteral("Mixed selection · ");

// Commands run on "triggered", which setChecked does not emit; "changed" must
// reach the buttons, which put their labels back on it.
void set_checked(QAction *command, bool checked)
{
    if (command && command->isChecked() != checked)
        command->setChecked(checked);
}

} // namespace

void CommandToolbar::sync()
{
    // There is nothing to reflect until both a session and an editor exist.
    if (!m_window.session || !m_window.editor())
        return;
    // m_synchronising stays true for the whole call and is restored on every return, early ones
    // included.
    QScopedValueRollback<bool> synchronising(m_synchronising, true);
    PagedEditor &current = editor();
    // The format state is computed once and the same JSON feeds every sync step below.
    const Json state = current.format_state.state(current);
    sync_character(state);
    sync_font_controls(state);
    // A missing style key reads as "normal".
    const Json style = state.value("style", Json("normal"));
    sync_style_picker(style);
    sync_style_commands(style);
    sync_paragraph(state);
    sync_swatches(state);
    sync_table_menu();
    // The contextual controls and the gallery are synced only when a toolbar panel exists.
    if (!toolbar_panel)
        return;
    // Any editor's caret may select a picture, the inactive pane's included.
    const bool known = std::any_of(m_connected_editors.begin(), m_connected_editors.end(),
        [&current](const QPointer<PagedEditor> &each) { return each == &current; });
    if (!known) {
        m_connected_editors.emplace_back(&current);
        connect(&current, &PagedEditor::positionChanged, this, &CommandToolbar::sync_contextual);
    }
    sync_contextual();
    // The style gallery is refreshed only while the toolbar is in "styles" mode.
    if (m_mode == QLatin1String("styles"))
        sync_gallery();
}

void CommandToolbar::sync_character(const Json &state)
{
    struct Toggle
    {
        const char *title, *key, *on;
    };
    // Subscript and Superscript share the "vertical" key and are checked when it equals their `on`
    // string. The other toggles are checked only for a JSON true, so "mixed" or a missing value
    // leaves them unchecked.
    const Toggle toggles[] = { { "Bold", "bold", nullptr }, { "Italic", "italic", nullptr },
        { "Underline", "underline", nullptr }, { "Strikethrough", "strike", nullptr },
        { "Subscript", "vertical", "subscript" }, { "Superscript", "vertical", "superscript" } };
    for (const Toggle &toggle : toggles) {
        const QString title = QString::fromLatin1(toggle.title);
        auto found = character_actions.find(title);
        if (found == character_actions.end() || !found->second)
            continue;
        QAction *command = found->second;
        const Json value = state.value(toggle.key, Json(nullptr));
        const bool mixed = value == "mixed";
        set_checked(command, toggle.on ? value == toggle.on : value == true);
        const QString tooltip = mixed ? MIXED_PREFIX + title : title;
        // Tooltips and the "mixed" property are written only when they differ, which avoids
        // needless changed signals and restyling.
        if (command->toolTip() != tooltip)
            command->setToolTip(tooltip);
        auto button = command_buttons.find(title);
        if (button != command_buttons.end() && button->second->property("mixed").toBool() != mixed) {
            // The "mixed" dynamic property is followed by a repolish, so that style-sheet rules
            // selecting on it are applied again.
            button->second->setProperty("mixed", mixed);
            repolish(button->second);
            refresh_button(button->second);
        }
    }
}

void CommandToolbar::sync_paragraph(const Json &state)
{
    const Json alignment = state.value("alignment", Json(nullptr));
    // Masking off AlignAbsolute lets, for example, AlignLeft|AlignAbsolute check the Left button.
    // A non-integer value, such as "mixed" or a missing key, gives -1 and unchecks every alignment
    // button.
    const int value = alignment.is_number_integer() ? alignment.get<int>() & ~int(Qt::AlignAbsolute) : -1;
    for (const auto &[command, flag] : alignment_buttons)
        set_checked(command, value == int(flag));
    const Json list = state.value("list", Json(nullptr));
    set_checked(m_window.command(QStringLiteral("• Bullets")), list == "bullet");
    set_checked(m_window.command(QStringLiteral("1. Numbering")), list == "number");
}

// Swatches are redrawn only when their value changed.
void CommandToolbar::sync_swatches(const Json &state)
{
    // Text colour and highlight each use the "color" or "highlight" key and the command with the
    // matching title.
    for (const auto &[kind, title] : { std::pair { "color", "Text color…" }, { "highlight", "Highlight color…" } }) {
        const QString name = QString::fromLatin1(kind);
        const Json value = state.value(kind, Json(nullptr));
        // Anything other than a string maps to a null QVariant, which is drawn as no colour and
        // described as "Automatic / none".
        const QVariant shown = value.is_string() ? QVariant(qstr(value.get<std::string>())) : QVariant();
        auto known = m_swatch_values.find(name);
        if (known != m_swatch_values.end() && known->second == shown)
            continue;
        // The cached value is stored before the command is looked up, so a missing command is not
        // retried until the value changes.
        m_swatch_values[name] = shown;
        QAction *command = m_window.command(QString::fromUtf8(title));
        if (!command)
            continue;
        command->setIcon(swatch(name, shown));
        const QString described = shown.isNull() ? QStringLiteral("Automatic / none") : shown.toString();
        auto button = color_buttons.find(name);
        if (button != color_buttons.end()) {
            button->second->setProperty("tooltipText",
                (name == QLatin1String("color") ? QStringLiteral("Text color: ") : QStringLiteral("Text highlight: "))
                    + described);
            refresh_button(button->second);
        }
    }
}

void CommandToolbar::sync_table_menu()
{
    if (QAction *insert = m_window.command(QStringLiteral("Table…")))
        insert->setEnabled(editable() && !editor().cursor.currentTable());
    for (QAction *top : m_window.menuBar()->actions()) {
        if (top->text() == QLatin1String("Ta&ble")) {
            const bool enabled = editor().cursor.currentTable() && editable();
            if (top->isEnabled() != enabled)
                top->setEnabled(enabled);
            return;
        }
    }
}

} // namespace ombrine
