/*
 * Builds the editor's right-click menu on demand. text_context_menu() lets the spelling and
 * author-tools hooks add their entries first, then adds undo and redo, the clipboard actions,
 * style, format and paragraph submenus, an optional table submenu and note action, and Select all.
 * Checked and enabled states come from the cursor, the clipboard and the read-only flag at build
 * time. Each action runs a lambda that holds a pointer to the editor and calls its commands, and
 * the connections use the menu as their context, so they go away with the menu.
 */
#include "editor/context_menu.h"

#include "editor/clipboard.h"
#include "editor/editing_commands.h"
#include "editor/paged_editor.h"
#include "common/errors.h"
#include "model/fonts.h"
#include "model/lists.h"
#include "model/mapping.h"
#include "model/style_registry.h"
#include "model/styles.h"

#include <QClipboard>
#include <QColorDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>

namespace ombrine {
namespace {

// Choices of the Font Size submenu; a current size that rounds to none of them leaves every entry
// unchecked.
constexpr int FONT_SIZES[] = { 8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48 };
const char *const DEFAULT_HIGHLIGHT = "#ffe49a";

// Lets the style commands work on the editor.
class MenuStyleEditor : public StyleEditor
{
public:
    // Adapter through which the style commands reach the editor's document, cursor, settings and
    // caret refresh. Each apply_style() builds a new one, so synced_registry_text() starts empty
    // every time.
    explicit MenuStyleEditor(PagedEditor &editor)
        : m_editor(editor)
    {
    }
    QTextDocument *document() const override { return m_editor.document; }
    QTextCursor text_cursor() const override { return m_editor.cursor; }
    void set_text_cursor(const QTextCursor &cursor) override { m_editor.cursor = cursor; }
    bool is_read_only() const override { return m_editor.read_only; }
    Json &settings() override { return m_editor.project.settings; }
    QString &synced_registry_text() override { return m_synced; }
    void end_typing_group() override { m_editor.end_typing_group(); }
    void repair_block_ids() override { normalize_ids(*m_editor.document); }
    void refresh_caret() override { m_editor.cursor_updated(); }

private:
    PagedEditor &m_editor;
    QString m_synced;
};

// The menu is the connection's context object, so the triggered connection and its lambda are
// dropped when the menu is destroyed.
QAction *add(QMenu *menu, const QString &text, bool enabled, const std::function<void()> &run)
{
    QAction *action = menu->addAction(text);
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, menu, run);
    return action;
}

QAction *add_checkable(QMenu *menu, const QString &text, bool checked, bool enabled, const std::function<void()> &run)
{
    QAction *action = add(menu, text, enabled, run);
    action->setCheckable(true);
    action->setChecked(checked);
    return action;
}

// Falls back from displayName to id to an empty string; a non-string value also gives an empty
// name.
QString display_name(const Json &entry)
{
    const Json name = value_or(entry, "displayName", value_or(entry, "id", Json("")));
    return name.is_string() ? QString::fromStdString(name.get<std::string>()) : QString();
}

// Applies a document or personal style in one undo step with layout off.
void apply_style(PagedEditor &editor, const Json &entry, bool personal)
{
    // Layout is switched off during the style change and then restored to what it was before, not
    // forced back on.
    MenuStyleEditor adaptor(editor);
    const bool layout = editor.document->isLayoutEnabled();
    editor.document->setLayoutEnabled(false);
    if (personal)
        apply_saved(adaptor, entry);
    else
        ombrine::apply(adaptor, value_or(entry, "id", Json("normal"))); // not std::apply
    editor.document->setLayoutEnabled(layout);
    // After application the registry is synced and the caret refreshed, then the style_applied
    // hook runs if set.
    sync_registry(adaptor);
    editor.cursor_updated();
    if (editor.menu_hooks.style_applied)
        editor.menu_hooks.style_applied();
}

void add_style_entries(
    QMenu *menu, PagedEditor &editor, const std::optional<std::vector<Json>> &entries, bool personal, bool editable)
{
    // nullopt means loading failed and shows one disabled "Styles unavailable" line; an empty list
    // shows a disabled placeholder instead.
    if (!entries) {
        menu->addAction(QStringLiteral("Styles unavailable"))->setEnabled(false);
        return;
    }
    if (entries->empty())
        menu->addAction(QStringLiteral("No styles available"))->setEnabled(false);
    PagedEditor *target = &editor;
    for (const Json &entry : *entries)
        add(menu, display_name(entry), editable, [target, entry, personal] { apply_style(*target, entry, personal); });
}

void add_styles(QMenu *menu, PagedEditor &editor, bool editable)
{
    QMenu *styles = menu->addMenu(QStringLiteral("Apply Style"));
    std::optional<std::vector<Json>> entries;
    // Any std::exception from reading the styles becomes the disabled "unavailable" line rather
    // than reaching the caller.
    try {
        entries = style_entries(editor.live_settings());
    } catch (const std::exception &) {
        entries.reset();
    }
    add_style_entries(styles, editor, entries, false, editable);

    if (!editor.menu_hooks.personal_styles)
        return;
    std::optional<std::vector<Json>> personal;
    try {
        personal = editor.menu_hooks.personal_styles();
    } catch (const std::exception &) {
        personal.reset();
    }
    if (personal) {
        // Case-insensitive by display name; stable_sort keeps the hook's order for equal names.
        std::stable_sort(personal->begin(), personal->end(), [](const Json &a, const Json &b) {
            return display_name(a).compare(display_name(b), Qt::CaseInsensitive) < 0;
        });
    }
    // Personal styles get their own submenu only when the hook exists; an exception from the hook
    // shows the "unavailable" line there.
    add_style_entries(styles->addMenu(QStringLiteral("My Ombrine Styles")), editor, personal, true, editable);
}

void add_format(QMenu *menu, PagedEditor &editor, bool editable)
{
    PagedEditor *target = &editor;
    const QTextCharFormat current = editor.cursor.charFormat();
    QMenu *format = menu->addMenu(QStringLiteral("Format"));
    // Check marks reflect the character format at the cursor when the menu is built; bold counts
    // any weight at or above QFont::Bold.
    auto toggle = [&](const QString &text, bool checked, const char *name) {
        const QString command = QString::fromLatin1(name);
        add_checkable(format, text, checked, editable, [target, command] { target->format_text(command); });
    };
    toggle(QStringLiteral("Bold"), current.fontWeight() >= QFont::Bold, "bold");
    toggle(QStringLiteral("Italic"), current.fontItalic(), "italic");
    toggle(QStringLiteral("Underline"), current.fontUnderline(), "underline");
    toggle(QStringLiteral("Strikethrough"), current.fontStrikeOut(), "strike");

    QMenu *fonts = format->addMenu(QStringLiteral("Font"));
    // Only the first family in the format's list is compared, so a run with fallback families
    // checks just its first one.
    const QString family = current.fontFamilies().toStringList().value(0);
    for (const QString &name : available_font_families()) {
        QAction *action = add_checkable(fonts, name, name == family, editable,
            [target, name] { target->format_text(QStringLiteral("font"), name); });
        action->setFont(manuscript_font(name));
    }

    QMenu *sizes = format->addMenu(QStringLiteral("Font Size"));
    // The current size is rounded to whole points before comparing: 11.5 gives 12 and checks "12
    // pt"; 10.4 gives 10.
    const int rounded = int(std::lround(current_points(editor.cursor, editor.project.settings)));
    for (const int size : FONT_SIZES) {
        add_checkable(sizes, QStringLiteral("%1 pt").arg(size), size == rounded, editable,
            [target, size] { target->format_text(QStringLiteral("size"), size); });
    }

    // Without an explicit foreground the dialog opens on the editor's text colour; without a
    // background it opens on DEFAULT_HIGHLIGHT.
    const QColor text_color
        = current.hasProperty(QTextFormat::ForegroundBrush) ? current.foreground().color() : editor.text_color;
    add(format, QStringLiteral("Text Color…"), editable, [target, text_color] {
        const QColor chosen = QColorDialog::getColor(text_color, target, QStringLiteral("Text Color"));
        // A cancelled dialog returns an invalid colour, and nothing is applied.
        if (chosen.isValid())
            target->format_text(QStringLiteral("color"), chosen.name());
    });
    const QColor highlight
        = current.hasProperty(QTextFormat::BackgroundBrush) ? current.background().color() : QColor(DEFAULT_HIGHLIGHT);
    add(format, QStringLiteral("Highlight Color…"), editable, [target, highlight] {
        const QColor chosen = QColorDialog::getColor(highlight, target, QStringLiteral("Highlight Color"));
        if (chosen.isValid())
            target->format_text(QStringLiteral("highlight"), chosen.name());
    });
    add(format, QStringLiteral("Clear Character Formatting"), editable,
        [target] { target->format_text(QStringLiteral("clear")); });
}

void add_paragraph(QMenu *menu, PagedEditor &editor, bool editable)
{
    PagedEditor *target = &editor;
    QMenu *paragraph = menu->addMenu(QStringLiteral("Paragraph"));
    // Only horizontal alignment bits are kept; an entry is checked when all its bits are set in
    // the block's alignment.
    const Qt::Alignment alignment = editor.cursor.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    const std::pair<const char *, Qt::Alignment> choices[] = { { "Align Left", Qt::AlignLeft },
        { "Center", Qt::AlignHCenter }, { "Align Right", Qt::AlignRight }, { "Justify", Qt::AlignJustify } };
    for (const auto &[text, value] : choices) {
        const Qt::Alignment wanted = value;
        add_checkable(paragraph, QString::fromLatin1(text), (alignment & wanted) == wanted, editable,
            [target, wanted] { target->align(wanted); });
    }
    paragraph->addSeparator();
    const QTextList *list = editor.cursor.block().textList();
    // Outside a list the kind is empty, so neither Bullets nor Numbering is checked.
    const QString list_kind = list ? kind(list->format()) : QString();
    add_checkable(paragraph, QStringLiteral("Bullets"), list_kind == QLatin1String("bullet"), editable,
        [target] { target->toggle_list(QStringLiteral("bullet")); });
    add_checkable(paragraph, QStringLiteral("Numbering"), list_kind == QLatin1String("number"), editable,
        [target] { target->toggle_list(QStringLiteral("number")); });
    if (editor.menu_hooks.paragraph_settings) {
        paragraph->addSeparator();
        add(paragraph, QStringLiteral("Paragraph Settings…"), editable,
            [target] { target->menu_hooks.paragraph_settings(); });
    }
}

} // namespace

std::unique_ptr<QMenu> text_context_menu(PagedEditor &editor, QPoint click)
{
    auto menu = std::make_unique<QMenu>(&editor);
    PagedEditor *target = &editor;
    const ContextMenuHooks &hooks = editor.menu_hooks;
    const bool editable = !editor.read_only;
    const bool selected = editor.cursor.hasSelection();

    // The separator follows a hook's section only when the action count grew, so a hook that adds
    // nothing leaves no stray separator.
    for (const auto &extend : { hooks.spelling, hooks.author_tools }) {
        const int before = int(menu->actions().size());
        if (extend)
            extend(*menu, editor.cursor);
        if (int(menu->actions().size()) > before)
            menu->addSeparator();
    }

    add(menu.get(), QStringLiteral("Undo"), editor.can_undo(), [target] { target->undo(); });
    add(menu.get(), QStringLiteral("Redo"), editor.can_redo(), [target] { target->redo(); });
    menu->addSeparator();
    add(menu.get(), QStringLiteral("Cut"), editable && selected, [target] { target->cut(); });
    add(menu.get(), QStringLiteral("Copy"), selected, [target] { target->copy(); });
    // Paste is enabled from the clipboard's content at the moment the menu is built.
    add(menu.get(), QStringLiteral("Paste"), editable && pasteable(QGuiApplication::clipboard()->mimeData()),
        [target] { target->paste(); });
    menu->addSeparator();
    if (selected) {
        if (hooks.move_selection) {
            // The click point is captured so the move hook receives where the menu was opened.
            QAction *move = add(menu.get(), QStringLiteral("Move Selection"), editable,
                [target, click] { target->menu_hooks.move_selection(click); });
            move->setToolTip(QStringLiteral("Lift the selected text and place it elsewhere in the manuscript"));
        }
        add_styles(menu.get(), editor, editable);
    }
    add_format(menu.get(), editor, editable);
    add_paragraph(menu.get(), editor, editable);
    // The Table submenu needs both the hook and a cursor inside a table; in a read-only editor the
    // hook still fills it, but the whole submenu is disabled.
    if (hooks.table && editor.cursor.currentTable()) {
        QMenu *table = menu->addMenu(QStringLiteral("Table"));
        hooks.table(*table);
        table->setEnabled(editable);
    }
    if (selected && hooks.add_note)
        add(menu.get(), QStringLiteral("Add Note to Selection"), editable, [target] { target->menu_hooks.add_note(); });
    menu->addSeparator();
    // Always enabled, even in a read-only editor.
    add(menu.get(), QStringLiteral("Select all"), true, [target] { target->select_all(); });
    return menu;
}

} // namespace ombrine
