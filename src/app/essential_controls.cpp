// The essential formatting and search commands, added to the menus while they
// are built.
#include "app/command_toolbar.h"

#include "app/main_window.h"
#include "app/prompter.h"
#include "app/search.h"
#include "editor/paged_editor.h"

#include <QAction>
#include <QColorDialog>
#include <QMenu>

namespace ombrine {

namespace {

// Parses a portable key string such as "Ctrl+Shift+M" into a sequence. Every literal passed here
// is plain ASCII, so Latin-1 decoding keeps it intact.
QKeySequence keys(const char *text)
{
    return QKeySequence(QString::fromLatin1(text));
}

} // namespace

// Fills three menus. Format gets the More font formatting submenu, the paragraph style menu,
// indent and alignment. Edit gets Find Next and Find Previous. From file it only picks up the
// Export submenu. Titled commands are looked up through window.command, so the lookups for
// Strikethrough, Subscript and Superscript come after those actions are created here.
void CommandToolbar::install_commands(QMenu *format, QMenu *edit, QMenu *file)
{
    MainWindow &window = m_window;
    // Makes a slot that sends one named character property to the editor. Because window.editor()
    // is called inside the slot, the property goes to whichever editor is current when the command
    // fires, not the one current now.
    auto formatting = [&window](const char *property) {
        const QString name = QString::fromLatin1(property);
        return [&window, name] { window.editor()->format_text(name); };
    };

    QMenu *more = format->addMenu(QStringLiteral("More font formatting"));
    QAction *strike = window.action(more, QStringLiteral("Strikethrough"), formatting("strike"));
    // The menu entry shows its own effect by drawing its label struck out.
    QFont struck = strike->font();
    struck.setStrikeOut(true);
    strike->setFont(struck);
    QAction *subscript = window.action(more, QStringLiteral("Subscript"), formatting("subscript"), keys("Ctrl+="));
    QAction *superscript = window.action(more, QStringLiteral("Superscript"), formatting("superscript"));
    // On X11 a US keyboard's Ctrl+Shift+= arrives as both Ctrl+Shift+= and
    // Ctrl++ (and Ctrl+Shift+. as Ctrl+Shift+. and Ctrl+>); platforms that
    // report only the shifted key send Ctrl+Shift++ or Ctrl+Shift+>. Each
    // command takes one form of each so that no key press matches it twice.
    superscript->setShortcuts({ keys("Ctrl+Shift+="), keys("Ctrl+Shift++") });
    // Checkable so these three entries can show an on or off state.
    for (QAction *toggle : { strike, subscript, superscript })
        toggle->setCheckable(true);
    window.action(more, QStringLiteral("Clear character formatting"), formatting("clear"), keys("Ctrl+Space"));
    // change_size takes a signed step: +1 here and -1 for the command below.
    window.action(more, QStringLiteral("Increase font size"), [&window] { window.editor()->change_size(1); })
        ->setShortcuts({ keys("Ctrl+Shift+>"), keys("Ctrl+>") });
    window.action(more, QStringLiteral("Decrease font size"), [&window] { window.editor()->change_size(-1); })
        ->setShortcuts({ keys("Ctrl+Shift+<"), keys("Ctrl+<") });
    // Each pair holds the property sent to format_text and the title of its colour dialog.
    const std::pair<const char *, const char *> colours[]
        = { { "color", "Choose color" }, { "highlight", "Choose highlight" } };
    for (const auto &[kind, title] : colours) {
        const QString property = QString::fromLatin1(kind);
        const QString dialog_title = QString::fromLatin1(title);
        const QString command
            = property == QLatin1String("color") ? QStringLiteral("Text color…") : QStringLiteral("Highlight color…");
        window.action(more, command, [&window, property, dialog_title] {
            // A read-only editor returns before the dialog is built, so it never shows the picker.
            if (window.editor()->read_only)
                return;
            QColorDialog dialog(
                QColor(property == QLatin1String("color") ? QStringLiteral("#20251f") : QStringLiteral("#fff59d")),
                &window);
            dialog.setWindowTitle(dialog_title);
            // Cancelling, or ending on an invalid colour, leaves the text untouched. Otherwise the
            // colour is sent as a #RRGGBB string.
            if (window.prompter().run(dialog) != QDialog::Accepted || !dialog.currentColor().isValid())
                return;
            window.editor()->format_text(property, dialog.currentColor().name(QColor::HexRgb));
        });
    }
    // Passes an empty QVariant in place of a colour name for the property.
    window.action(more, QStringLiteral("Automatic text color"),
        [&window] { window.editor()->format_text(QStringLiteral("color"), QVariant()); });
    window.action(more, QStringLiteral("Remove highlight"),
        [&window] { window.editor()->format_text(QStringLiteral("highlight"), QVariant()); });
    // Keyed by title, for the six character toggles including the three made above.
    for (const char *title : { "Bold", "Italic", "Underline", "Strikethrough", "Subscript", "Superscript" })
        character_actions[QString::fromLatin1(title)] = window.command(QString::fromLatin1(title));

    styles_menu = format->addMenu(QStringLiteral("Paragraph style"));
    build_style_menu(styles_menu);
    window.action(
        format, QStringLiteral("Increase indent"), [&window] { window.editor()->change_indent(1); }, keys("Ctrl+M"));
    window.action(
        format, QStringLiteral("Decrease indent"), [&window] { window.editor()->change_indent(-1); },
        keys("Ctrl+Shift+M"));

    // Each alignment command is stored with its Qt::Alignment flag in alignment_buttons.
    const std::pair<const char *, Qt::Alignment> alignments[]
        = { { "Left alignment", Qt::AlignLeft }, { "Center alignment", Qt::AlignHCenter },
              { "Right alignment", Qt::AlignRight }, { "Justify alignment", Qt::AlignJustify } };
    for (const auto &[title, flag] : alignments) {
        QAction *command = window.command(QString::fromLatin1(title));
        command->setCheckable(true);
        alignment_buttons.emplace_back(command, flag);
    }
    // UTF-8 decoding, because these titles contain a bullet character that Latin-1 would garble.
    for (const char *title : { "• Bullets", "1. Numbering" })
        window.command(QString::fromUtf8(title))->setCheckable(true);

    // The second argument of find is false here for forward search; Find Previous passes true.
    window.action(
        edit, QStringLiteral("Find Next"), [&window] { find(window, false); }, keys("F3"));
    window.action(
        edit, QStringLiteral("Find Previous"), [&window] { find(window, true); }, keys("Shift+F3"));

    // Only the file menu's top-level entries are scanned. If several are titled Export, the last
    // one wins. If none is, m_export_menu keeps its earlier value.
    for (QAction *entry : file->actions())
        if (entry->menu() && entry->text() == QLatin1String("Export"))
            m_export_menu = entry->menu();

    // Each install starts with an empty search text and case-insensitive search.
    window.session->search_text.clear();
    window.session->search_case = false;
}

} // namespace ombrine
