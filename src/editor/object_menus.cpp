/*
 * Builds the right-click menu for the selected floating object, a text box taking precedence over
 * a picture. Every action's lambda captures a pointer to the editor's FloatingObjects and acts on
 * whatever is selected when it fires; the entry passed in only decides which layout is checked and
 * which entries appear. Entries that change the document are disabled when the editor is
 * read-only, while copying a picture stays enabled.
 */
#include "editor/object_menus.h"

#include "editor/floating_objects.h"
#include "editor/paged_editor.h"

#include <QActionGroup>
#include <QMenu>

namespace ombrine {
namespace {

// The menu is the connection's context object, so the connection is dropped when the menu is
// destroyed.
QAction *add(QMenu *menu, const QString &text, bool enabled, const std::function<void()> &run)
{
    QAction *action = menu->addAction(text);
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, menu, run);
    return action;
}

// Each choice pairs a label with the stored layout value; the action whose value equals `current`
// starts checked, and the group parented to the submenu keeps the checks exclusive.
void add_layouts(QMenu *menu, const QString &current, bool enabled,
    std::initializer_list<std::pair<const char *, const char *>> choices, const std::function<void(QString)> &set)
{
    auto *group = new QActionGroup(menu);
    for (const auto &[text, layout] : choices) {
        const QString value = QString::fromLatin1(layout);
        // The value is captured by copy, so each action carries its own layout string after the
        // loop ends.
        QAction *action = add(menu, QString::fromUtf8(text), enabled, [set, value] { set(value); });
        action->setCheckable(true);
        action->setChecked(current == value);
        group->addAction(action);
    }
}

std::unique_ptr<QMenu> box_menu(PagedEditor &editor, const ObjectEntry &box)
{
    // Parented to the editor for placement while the caller owns it through the unique_ptr.
    auto menu = std::make_unique<QMenu>(&editor);
    FloatingObjects *objects = &editor.objects();
    const bool editable = !editor.read_only;
    add(menu.get(), QStringLiteral("Edit Text Box"), editable, [objects] { objects->start_text_box_edit(); });
    add(menu.get(), QStringLiteral("Text Box Properties…"), editable, [objects] { objects->text_box_properties(); });
    add_layouts(menu->addMenu(QStringLiteral("Text Box Layout")), box.layout(), editable,
        { { "In Front of Text", "front" }, { "Behind Text", "behind" }, { "Wrap Text", "square" },
            { "Top and Bottom", "topbottom" } },
        [objects](const QString &layout) { objects->set_selected_text_box_layout(layout); });
    add(menu.get(), QStringLiteral("Bring Forward"), editable, [objects] { objects->change_selected_text_box_z(1); });
    add(menu.get(), QStringLiteral("Send Backward"), editable, [objects] { objects->change_selected_text_box_z(-1); });
    menu->addSeparator();
    add(menu.get(), QStringLiteral("Delete Text Box"), editable, [objects] { objects->delete_selected_text_box(); });
    return menu;
}

std::unique_ptr<QMenu> picture_menu(PagedEditor &editor, const ObjectEntry &picture, Qt::Alignment alignment)
{
    auto menu = std::make_unique<QMenu>(&editor);
    FloatingObjects *objects = &editor.objects();
    const bool editable = !editor.read_only;
    add(menu.get(), QStringLiteral("Copy Image"), true, [objects] { objects->copy_selected_image(); });
    add(menu.get(), QStringLiteral("Cut Image"), editable, [objects] { objects->cut_selected_image(); });
    add(menu.get(), QStringLiteral("Delete Image"), editable, [objects] { objects->delete_selected_image(); });
    menu->addSeparator();
    add(menu.get(), QStringLiteral("Image Properties…"), editable, [objects] { objects->image_properties(); });
    add_layouts(menu->addMenu(QStringLiteral("Image Layout")), picture.layout(), editable,
        { { "In Line with Text", "inline" }, { "Wrap Text", "square" }, { "Top and Bottom", "topbottom" },
            { "In Front of Text", "front" }, { "Behind Text", "behind" } },
        [objects](const QString &layout) { objects->set_selected_image_layout(layout); });
    // Stacking order applies only to floating pictures, so these entries appear only for them.
    if (picture.floating()) {
        add(menu.get(), QStringLiteral("Bring Forward"), editable, [objects] { objects->change_selected_image_z(1); });
        add(menu.get(), QStringLiteral("Send Backward"), editable,
            [objects] { objects->change_selected_image_z(-1); });
    }
    QMenu *align = menu->addMenu(QStringLiteral("Image Alignment"));
    // Alignment applies only to inline pictures: for a floating one the submenu and each of its
    // actions are disabled.
    align->setEnabled(!picture.floating());
    const std::pair<const char *, Qt::Alignment> choices[]
        = { { "Left", Qt::AlignLeft }, { "Center", Qt::AlignHCenter }, { "Right", Qt::AlignRight } };
    auto *group = new QActionGroup(align);
    for (const auto &[text, value] : choices) {
        const Qt::Alignment wanted = value;
        QAction *action = add(align, QString::fromLatin1(text), editable && !picture.floating(),
            [objects, wanted] { objects->align_selected_image(wanted); });
        action->setCheckable(true);
        // Checked when the alignment holds every bit of `wanted`, so AlignHCenter combined with
        // AlignTop checks Center.
        action->setChecked((alignment & wanted) == wanted);
        group->addAction(action);
    }
    return menu;
}

} // namespace

std::unique_ptr<QMenu> object_context_menu(PagedEditor &editor)
{
    FloatingObjects &objects = editor.objects();
    if (const std::optional<ObjectEntry> box = objects.selected_text_box())
        return box_menu(editor, *box);
    if (const std::optional<ObjectEntry> picture = objects.selected_image()) {
        const std::optional<ImageState> state = objects.selected_image_state();
        // Without a known image state the menu shows Left as checked.
        return picture_menu(editor, *picture, state ? state->alignment : Qt::AlignLeft);
    }
    return nullptr;
}

} // namespace ombrine
