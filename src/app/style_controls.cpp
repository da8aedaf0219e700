// Paragraph styles on the toolbar: the "Paragraph style" menu, the style
// picker, the styles row's gallery and its "Style Options".
#include "app/command_toolbar.h"

#include "app/main_window.h"
#include "app/prompter.h"
#include "app/style_commands.h"
#include "app/style_gallery.h"
#include "common/errors.h"
#include "editor/editor_styles.h"
#include "editor/paged_editor.h"
#include "model/format_properties.h"
#include "model/styles.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTextFrame>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <map>

namespace ombrine {

namespace {

// Serves both as the library submenu's title and as the error title when applying a personal
// style.
const QString MY_STYLES = QStringLiteral("My Ombrine Styles");

// Returns an empty string when displayName is missing or is not a string.
QString name_of(const Json &definition)
{
    const Json name = value_or(definition, "displayName", Json(""));
    return name.is_string() ? qstr(name.get<std::string>()) : QString();
}

// Returns an empty id when "id" is missing or is not a string. style_entries skips such library
// entries.
std::string id_of(const Json &definition)
{
    const Json id = value_or(definition, "id", Json(""));
    return id.is_string() ? id.get<std::string>() : std::string();
}

// The size is clamped to 9–15 points so tiles stay a usable size: a 24-point style previews at 15,
// a 7-point one at 9, and a non-numeric size at 12. Each flag turns on only for JSON true.
QFont preview_font(const Json &definition, const QFont &base)
{
    QFont font = base;
    const Json family = value_or(definition, "font", Json(nullptr));
    if (family.is_string())
        font.setFamilies({ qstr(family.get<std::string>()) });
    const Json size = value_or(definition, "size", Json(12));
    font.setPointSizeF(std::clamp(size.is_number() ? size.get<double>() : 12.0, 9.0, 15.0));
    font.setBold(value_or(definition, "bold", Json(false)) == true);
    font.setItalic(value_or(definition, "italic", Json(false)) == true);
    font.setUnderline(value_or(definition, "underline", Json(false)) == true);
    font.setStrikeOut(value_or(definition, "strike", Json(false)) == true);
    return font;
}

} // namespace

// With no hook installed this returns an empty list, never nullopt. nullopt comes only from the
// hook itself.
std::optional<std::vector<Json>> CommandToolbar::personal_styles() const
{
    const auto &hook = m_window.editor()->menu_hooks.personal_styles;
    if (!hook)
        return std::vector<Json> {};
    return hook();
}

// The document's styles in registry order, then the library's styles the
// document lacks, by case-folded name. Rebuilt only when either changed.
const std::vector<CommandToolbar::StyleEntry> &CommandToolbar::style_entries()
{
    PagedEditor &current = editor();
    // The registry text serves, together with the library contents, as the key that decides
    // whether the cached list is still valid.
    const QString text = current.document->rootFrame()->frameFormat().stringProperty(STYLE_REGISTRY);
    std::optional<std::vector<Json>> library = personal_styles();
    // The non-empty test means an empty result is rebuilt on every call.
    if (text == m_registry_text && library == m_library && !m_style_entries.empty())
        return m_style_entries;
    m_registry_text = text;
    m_library = library;
    m_style_entries.clear();
    Json settings = current.project.settings;
    // Works on a copy of the project settings with the document's registry merged in, so the
    // project itself is not changed.
    copy_registry_into(*current.document, settings);
    for (const Json &definition : ombrine::style_entries(settings))
        m_style_entries.push_back({ id_of(definition), name_of(definition), definition, false });
    if (library) {
        std::vector<StyleEntry> personal;
        for (const Json &definition : *library) {
            const std::string id = id_of(definition);
            // A library style whose id the document already has is left out, so the document's
            // version is the one listed.
            const bool known = std::any_of(m_style_entries.begin(), m_style_entries.end(),
                [&id](const StyleEntry &entry) { return entry.id == id; });
            if (!id.empty() && !known)
                personal.push_back({ id, name_of(definition), definition, true });
        }
        // Personal entries are sorted by case-folded name, so "apple" comes before "Banana". Equal
        // names keep library order.
        std::stable_sort(personal.begin(), personal.end(),
            [](const StyleEntry &a, const StyleEntry &b) { return a.name.toCaseFolded() < b.name.toCaseFolded(); });
        m_style_entries.insert(m_style_entries.end(), personal.begin(), personal.end());
    }
    return m_style_entries;
}

void CommandToolbar::apply_style_entry(const StyleEntry &entry)
{
    if (!editable())
        return;
    // A personal entry applies its saved definition, while a document entry applies by id. A
    // failure is reported under the matching title.
    style_command(entry.personal ? MY_STYLES : QStringLiteral("Paragraph style"), [&entry](StyleEditor &styles) {
        if (entry.personal)
            apply_saved(styles, entry.definition);
        else
            ombrine::apply(styles, Json(entry.id));
    });
    // Keyboard focus goes back to the editor after a toolbar or menu pick.
    editor().setFocus();
}

void CommandToolbar::apply_style_id(const std::string &id)
{
    for (const StyleEntry &entry : style_entries())
        if (entry.id == id) {
            // The loop returns right after applying, so it never advances on the list that was
            // rebuilt.
            const StyleEntry chosen = entry; // applying rebuilds the list
            apply_style_entry(chosen);
            return;
        }
}

// Runs one style command on the active editor; a refusal is shown under
// `error_title` and changes nothing. The toolbar follows either way.
void CommandToolbar::style_command(const QString &error_title, const std::function<void(StyleEditor &)> &command)
{
    // The editor is wrapped for this one command only. sync() runs after both success and failure,
    // so the toolbar shows the real state.
    EditorStyles styles(editor());
    try {
        command(styles);
    } catch (const std::exception &error) {
        m_window.prompter().warning(&m_window, error_title, error_text(error));
    }
    sync();
}

void CommandToolbar::build_style_menu(QMenu *menu)
{
    // Writers restyle headings while typing, so the common styles get keys.
    static const std::map<std::string, const char *> style_keys{
        { "normal", "Ctrl+Alt+0" }, { "heading1", "Ctrl+Alt+1" }, { "heading2", "Ctrl+Alt+2" },
        { "heading3", "Ctrl+Alt+3" } };
    // IDS and NAMES are parallel, and m_builtin_style_actions[i] is the action for IDS[i].
    // fill_style_menu and sync_style_commands find actions by that index. For example, "heading2"
    // gets Ctrl+Alt+2, while ids not in style_keys get no shortcut.
    for (size_t i = 0; i < IDS.size(); ++i) {
        const std::string id = IDS[i];
        const auto key = style_keys.find(id);
        m_builtin_style_actions.push_back(m_window.action(menu, QString::fromUtf8(NAMES[i]),
            [this, id] { apply_style_id(id); },
            key == style_keys.end() ? QKeySequence() : QKeySequence(QString::fromLatin1(key->second))));
    }
    // These command actions are created once and re-added to the menu on each fill.
    create_style_action = m_window.action(
        menu, QStringLiteral("Create Style from Selection…"), [this] { create_style(m_window); });
    manage_styles_action
        = m_window.action(menu, QStringLiteral("Manage Styles…"), [this] { manage_styles(m_window); });
    update_style_action = m_window.action(menu, QStringLiteral("Update style to match selection"), [this] {
        if (editable())
            style_command(QStringLiteral("Paragraph style"), [](StyleEditor &styles) { update_to_selection(styles); });
    });
    rename_style_action
        = m_window.action(menu, QStringLiteral("Rename Custom Style…"), [this] { rename_current_style(); });
    delete_style_action
        = m_window.action(menu, QStringLiteral("Delete Custom Style…"), [this] { delete_current_style(); });
    // The menu's contents are rebuilt every time it is about to show.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { fill_style_menu(menu); });
}

void CommandToolbar::fill_style_menu(QMenu *menu)
{
    // Actions and submenus parented to this menu come from an earlier fill and are scheduled for
    // deletion. Shared actions with other parents are only detached, then added again below.
    for (QAction *entry : menu->actions()) {
        menu->removeAction(entry);
        if (entry->parent() == menu)
            entry->deleteLater();
        if (entry->menu() && entry->menu()->parent() == menu)
            entry->menu()->deleteLater();
    }
    const bool writable = editable();
    for (const StyleEntry &entry : style_entries()) {
        // Personal styles are left out of the top level and appear in the library submenu.
        if (entry.personal)
            continue;
        const auto builtin = std::find(IDS.begin(), IDS.end(), entry.id);
        // A built-in style reuses its keyed action, with the text refreshed to the document's
        // display name for it.
        if (builtin != IDS.end()) {
            QAction *command = m_builtin_style_actions[size_t(builtin - IDS.begin())];
            command->setText(literal_label(entry.name));
            menu->addAction(command);
            continue;
        }
        // Custom document styles get a fresh action parented to the menu, so the next fill deletes
        // it.
        auto *custom = new QAction(literal_label(entry.name), menu);
        const std::string id = entry.id;
        connect(custom, &QAction::triggered, this, [this, id] { apply_style_id(id); });
        menu->addAction(custom);
    }
    // At this point the menu holds only the style entries. The command actions appended later take
    // their enabled state from sync_style_commands.
    for (QAction *entry : menu->actions())
        entry->setEnabled(writable);
    menu->addSeparator();
    // The library section appears only when a hook is installed. A failed read shows a disabled
    // notice, and an empty library adds nothing.
    if (editor().menu_hooks.personal_styles) {
        const std::optional<std::vector<Json>> library = personal_styles();
        if (!library) {
            QAction *missing = menu->addAction(QStringLiteral("My Ombrine Styles unavailable — open Manage Styles"));
            missing->setEnabled(false);
        } else if (!library->empty()) {
            auto *mine = new QMenu(MY_STYLES, menu);
            // Sorts a copy by case-folded name. Each action captures its own definition by value,
            // so it applies what was listed even if the library changes while the menu is open.
            std::vector<Json> sorted = *library;
            std::stable_sort(sorted.begin(), sorted.end(),
                [](const Json &a, const Json &b) { return name_of(a).toCaseFolded() < name_of(b).toCaseFolded(); });
            for (const Json &definition : sorted) {
                QAction *saved = mine->addAction(literal_label(name_of(definition)));
                connect(saved, &QAction::triggered, this, [this, definition] {
                    // Applied as a personal entry through apply_saved, even when the document has
                    // a style with the same id.
                    apply_style_entry({ id_of(definition), name_of(definition), definition, true });
                });
            }
            mine->setEnabled(writable);
            menu->addMenu(mine);
        }
    }
    for (QAction *command :
        { create_style_action, manage_styles_action, update_style_action, rename_style_action, delete_style_action })
        menu->addAction(command);
    // When the format state carries no "style", the commands are synced as for "normal".
    sync_style_commands(editor().format_state.state(editor()).value("style", Json("normal")));
}

void CommandToolbar::build_style_picker()
{
    style_picker = new QComboBox;
    // No focus policy, so a click on the picker leaves keyboard focus in the editor.
    style_picker->setFixedSize(92, BUTTON_HEIGHT);
    style_picker->setAccessibleName(QStringLiteral("Paragraph style"));
    style_picker->setToolTip(QStringLiteral("Reusable paragraph style"));
    style_picker->setPlaceholderText(QStringLiteral("Mixed styles"));
    style_picker->setFocusPolicy(Qt::NoFocus);
    style_picker->view()->setMinimumWidth(200);
    style_picker->setItemDelegate(new QStyledItemDelegate(style_picker)); // honours the centred items
    connect(style_picker, &QComboBox::activated, this, [this](int index) {
        // Activations that arrive while the toolbar is synchronising are ignored.
        if (m_synchronising)
            return;
        // Each item's data holds the style id as a string.
        apply_style_id(style_picker->itemData(index).toString().toStdString());
    });
}

// Rebuilds the picker's items only when the (id, name) sequence changed.
void CommandToolbar::sync_style_picker(const Json &style)
{
    if (!style_picker)
        return;
    const std::vector<StyleEntry> &entries = style_entries();
    // The picker is keyed on the (id, name) pairs only, so a change to a definition alone keeps
    // the existing items.
    std::vector<std::pair<std::string, QString>> signature;
    signature.reserve(entries.size());
    for (const StyleEntry &entry : entries)
        signature.emplace_back(entry.id, entry.name);
    // The combo's signals stay blocked through both the rebuild and the selection change.
    const QSignalBlocker blocker(style_picker);
    if (signature != m_picker_signature) {
        m_picker_signature = signature;
        style_picker->clear();
        for (const StyleEntry &entry : entries) {
            style_picker->addItem(entry.name, QString::fromStdString(entry.id));
            style_picker->setItemData(style_picker->count() - 1, Qt::AlignCenter, Qt::TextAlignmentRole);
        }
    }
    // Index -1, which shows the "Mixed styles" placeholder, is used for a non-string or "mixed"
    // style and for an id the picker does not list.
    const int index
        = style.is_string() && style != "mixed" ? style_picker->findData(qstr(style.get<std::string>())) : -1;
    if (style_picker->currentIndex() != index)
        style_picker->setCurrentIndex(index);
}

void CommandToolbar::sync_style_commands(const Json &style)
{
    // Returns before build_style_menu has created the actions.
    if (!update_style_action)
        return;
    // A style counts as mixed when it is not a string or is "mixed". Only a non-mixed,
    // non-built-in id counts as custom.
    const bool mixed = !style.is_string() || style == "mixed";
    const std::string id = mixed ? std::string() : style.get<std::string>();
    const bool writable = editable();
    const bool custom = !mixed && !is_builtin(Json(id));
    QString current_name = QStringLiteral("mixed styles");
    for (const StyleEntry &entry : style_entries()) {
        if (!entry.personal) {
            const auto builtin = std::find(IDS.begin(), IDS.end(), entry.id);
            if (builtin != IDS.end()) {
                const QString text = literal_label(entry.name);
                QAction *command = m_builtin_style_actions[size_t(builtin - IDS.begin())];
                // The text is set only when it differs, which avoids redundant updates on each
                // sync.
                if (command->text() != text)
                    command->setText(text);
            }
        }
        // current_name stays "mixed styles" when the style is mixed or its id is not among the
        // entries.
        if (!mixed && entry.id == id)
            current_name = entry.name;
    }
    const QString update = literal_label(QStringLiteral("Update \u201c%1\u201d to Match Selection").arg(current_name));
    if (update_style_action->text() != update)
        update_style_action->setText(update);
    // A single style is needed for update and duplicate. Rename, delete and save to the library
    // also need that style to be custom. Every command requires a writable document.
    enable_command(update_style_action, !mixed && writable);
    enable_command(rename_style_action, custom && writable);
    enable_command(delete_style_action, custom && writable);
    enable_command(create_style_action, writable);
    enable_command(manage_styles_action, writable);
    enable_command(modify_style_menu_action, writable);
    enable_command(duplicate_style_menu_action, writable && !mixed);
    enable_command(save_my_style_menu_action, custom && writable);
}

// The caret paragraph's custom style on an editable document; rename and
// delete leave built-in styles alone.
std::optional<std::string> CommandToolbar::editable_custom_style() const
{
    if (!editable())
        return std::nullopt;
    const std::string id = block_identity(m_window.editor()->cursor.block());
    return is_builtin(Json(id)) ? std::nullopt : std::optional(id);
}

void CommandToolbar::rename_current_style()
{
    const std::optional<std::string> custom = editable_custom_style();
    if (!custom)
        return;
    const std::string &id = *custom;
    // The name dialog starts from the style's current display name. Cancelling leaves the style
    // unchanged.
    const std::optional<QString> name
        = ask_style_name(m_window, QStringLiteral("Rename Style"), name_of(definition(Json(id), editor().live_settings())));
    if (name)
        style_command(QStringLiteral("Style name"), [&](StyleEditor &styles) { ombrine::rename(styles, id, *name); });
}

void CommandToolbar::delete_current_style()
{
    const std::optional<std::string> custom = editable_custom_style();
    if (!custom)
        return;
    const std::string &id = *custom;
    const QString name = name_of(definition(Json(id), editor().live_settings()));
    const auto answer = m_window.prompter().ask(&m_window, QMessageBox::Question,
        QStringLiteral("Delete paragraph style"),
        QStringLiteral("Delete \u201c%1\u201d?\n\nParagraphs using it will keep their current appearance and become "
                       "Normal paragraphs with direct formatting.")
            .arg(name),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Deletion proceeds only on Yes, with No as the default.
    if (answer == QMessageBox::Yes)
        style_command(QStringLiteral("Delete style"), [&id](StyleEditor &styles) { delete_style(styles, id); });
}

void CommandToolbar::duplicate_current_style()
{
    if (!editable())
        return;
    const std::string id = block_identity(editor().cursor.block());
    const QString name = name_of(definition(Json(id), editor().live_settings()));
    // Proposes the current name plus " Copy": "Quote" becomes "Quote Copy".
    const std::optional<QString> copy
        = ask_style_name(m_window, QStringLiteral("Duplicate Style"), name + QStringLiteral(" Copy"));
    if (copy)
        style_command(
            QStringLiteral("Duplicate Style"), [&](StyleEditor &styles) { ombrine::duplicate(styles, id, *copy); });
}

void CommandToolbar::build_style_options()
{
    // The update, rename, delete, create and manage actions come from build_style_menu, which must
    // therefore run first. The same action objects appear in both menus.
    style_options_menu = new QMenu(QStringLiteral("Style Options"), styles_toolbar);
    modify_style_menu_action = m_window.action(
        style_options_menu, QStringLiteral("Modify Current Style…"), [this] { modify_current_style(m_window); });
    duplicate_style_menu_action = m_window.action(
        style_options_menu, QStringLiteral("Duplicate Current Style…"), [this] { duplicate_current_style(); });
    for (QAction *command : { update_style_action, rename_style_action, delete_style_action })
        style_options_menu->addAction(command);
    style_options_menu->addSeparator();
    style_options_menu->addAction(create_style_action);
    save_my_style_menu_action
        = m_window.action(style_options_menu, QStringLiteral("Save Current Style to My Ombrine Styles"),
            [this] { save_current_style(m_window); });
    style_options_menu->addAction(manage_styles_action);
    style_options_menu->addSeparator();
    all_styles_menu = style_options_menu->addMenu(QStringLiteral("All Styles"));
    connect(all_styles_menu, &QMenu::aboutToShow, this, &CommandToolbar::fill_all_styles);
    // Enabled states and the update label are refreshed each time the menu is about to show.
    connect(style_options_menu, &QMenu::aboutToShow, this,
        [this] { sync_style_commands(editor().format_state.state(editor()).value("style", Json("normal"))); });
}

// "This Document" and "My Ombrine Styles", each entry checked for the
// caret's style.
void CommandToolbar::fill_all_styles()
{
    // The previous submenus are scheduled for deletion before clear() removes the menu's actions.
    for (QMenu *old : all_styles_menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
        old->deleteLater();
    all_styles_menu->clear();
    const Json style = editor().format_state.state(editor()).value("style", Json("normal"));
    const std::string current = style.is_string() ? style.get<std::string>() : std::string();
    QMenu *document = all_styles_menu->addMenu(QStringLiteral("This Document"));
    QMenu *mine = all_styles_menu->addMenu(MY_STYLES);
    for (const StyleEntry &entry : style_entries()) {
        // Personal entries go under the library submenu and all others under "This Document". The
        // entry whose id matches the caret's style is checked, and each action holds its own copy
        // of the entry.
        QAction *choice = (entry.personal ? mine : document)->addAction(literal_label(entry.name));
        choice->setCheckable(true);
        choice->setChecked(entry.id == current);
        choice->setEnabled(editable());
        connect(choice, &QAction::triggered, this, [this, entry] { apply_style_entry(entry); });
    }
    // A submenu with no entries is disabled rather than hidden.
    for (QMenu *part : { document, mine })
        part->setEnabled(!part->isEmpty());
}

void CommandToolbar::sync_gallery()
{
    // Nothing is done while the scroll area is missing or hidden.
    if (!styles_toolbar_scroll || styles_toolbar_scroll->isHidden())
        return;
    const int viewport = styles_toolbar_scroll->viewport()->width();
    // Slots are counted from the viewport width. Before the area is visible or laid out, the
    // window width is used instead.
    const int slot_count
        = gallery_slots(styles_toolbar_scroll->isVisible() && viewport > 0 ? viewport : m_window.width());
    std::vector<GalleryEntry> items;
    std::map<std::string, const StyleEntry *> by_id;
    for (const StyleEntry &entry : style_entries()) {
        items.push_back({ entry.name, entry.id });
        // These pointers point into m_style_entries, which is not rebuilt again during this
        // function.
        by_id[entry.id] = &entry;
    }
    // The default here is "mixed", not "normal", so when the state has no style no tile is
    // checked.
    const Json style = editor().format_state.state(editor()).value("style", Json("mixed"));
    const std::string current = style.is_string() && style != "mixed" ? style.get<std::string>() : std::string();
    const std::vector<GalleryEntry> shown = gallery_entries(items, current, slot_count);
    const bool writable = editable();
    for (size_t i = 0; i < style_gallery_buttons.size(); ++i) {
        QToolButton *tile = style_gallery_buttons[i];
        // Each tile holds its toolbar action in the "slot" property. Tiles at or beyond slot_count
        // are hidden and skipped.
        tile->property("slot").value<QAction *>()->setVisible(int(i) < slot_count);
        if (int(i) >= slot_count)
            continue;
        const bool has_entry = i < shown.size();
        const QString id = has_entry ? QString::fromStdString(shown[i].id) : QString();
        if (has_entry) {
            const QString name = shown[i].name;
            const QString text = literal_label(name);
            // Text, tooltip and font are rebuilt only when the label or id changed. The checked
            // and enabled states are updated on every pass.
            if (tile->text() != text || tile->property("styleId").toString() != id) {
                tile->setText(text);
                tile->setToolTip(plain_tooltip(QStringLiteral("Apply ") + name));
                tile->setAccessibleName(QStringLiteral("Apply style ") + name);
                tile->setFont(preview_font(by_id[shown[i].id]->definition, styles_toolbar->font()));
            }
            tile->setChecked(shown[i].id == current);
            tile->setEnabled(writable);
        } else if (tile->property("styleId").toString() != id || !tile->property("newStyle").toBool()) {
            tile->setText(QStringLiteral("+ New Style"));
            tile->setToolTip(QStringLiteral("Create a new style from the current selection"));
            tile->setAccessibleName(QStringLiteral("Create new style"));
            QFont italic = styles_toolbar->font();
            italic.setItalic(true);
            italic.setPointSize(10);
            tile->setFont(italic);
            tile->setChecked(false);
        }
        // The "+ New Style" tile is enabled exactly when the create command is.
        if (!has_entry)
            tile->setEnabled(create_style_action && create_style_action->isEnabled());
        tile->setProperty("styleId", id);
        // The tile is repolished only when its newStyle flag flips.
        if (tile->property("newStyle").toBool() == has_entry) {
            tile->setProperty("newStyle", !has_entry);
            repolish(tile);
        }
    }
    // Resizes the styles row to fit the updated tiles.
    styles_toolbar->adjustSize();
}

} // namespace ombrine
