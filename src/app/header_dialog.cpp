/*
 * Builds the headers-and-footers dialog and runs the two commands that change running texts and
 * page numbering. The dialog keeps the "Show page numbers" box and the six header and footer
 * fields in step both ways, and settings() returns a copy of the settings it was given with the
 * edited texts and start number written in. header_dialog commits changed settings, then applies
 * the two omit flags to the selected paragraphs. toggle_page_numbers commits only the page-number
 * switch.
 */
#include "app/header_dialog.h"

#include "app/document_settings.h"
#include "app/main_window.h"
#include "app/page_numbers.h"
#include "app/prompter.h"
#include "common/errors.h"
#include "editor/editing_commands.h"
#include "editor/paged_editor.h"
#include "model/format_properties.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

namespace ombrine {

HeaderDialog::HeaderDialog(
    const Json &settings, bool book, bool header_off, bool footer_off, HelpService *help, QWidget *parent)
    : FormDialog(QStringLiteral("Headers and footers"), parent)
    , m_settings(settings)
{
    set_help(help);
    // The loop below reads texts[0] through texts[5], so this list must hold at least six entries,
    // in the order of LABELS.
    const QStringList texts = running_texts(settings);
    page_numbers = new QCheckBox(QStringLiteral("Show page numbers"));
    page_numbers->setChecked(page_numbers_enabled(texts));
    page_numbers->setToolTip(
        QStringLiteral("When enabled, Ombrine uses the centered footer unless you place {page} elsewhere."));
    page_numbers->setProperty("help_context", QStringLiteral("formatter.page_numbers"));
    form()->addRow(page_numbers);

    QString hint = QStringLiteral("You can also place {page} manually in any header or footer field.");
    if (book)
        hint += QStringLiteral(" Use {title} and {author} for book details.");
    auto *hint_label = new QLabel(hint);
    hint_label->setWordWrap(true);
    form()->addRow(hint_label);

    static const char *const LABELS[6]
        = { "Header left", "Header center", "Header right", "Footer left", "Footer center", "Footer right" };
    for (int i = 0; i < 6; ++i) {
        fields[size_t(i)] = new QLineEdit(texts[i]);
        add_row(QString::fromLatin1(LABELS[i]), fields[size_t(i)], QStringLiteral("formatter.running_headers"));
        connect(fields[size_t(i)], &QLineEdit::textChanged, this, &HeaderDialog::field_edited);
    }

    start = new QSpinBox;
    start->setRange(1, 9999);
    const Json first = value_or(settings, "pageStart", Json(1));
    // A stored pageStart that is not a number falls back to 1, and a fractional one is cut down,
    // so 3.7 becomes 3.
    start->setValue(first.is_number() ? int(first.get<double>()) : 1);
    start->setEnabled(page_numbers->isChecked());
    add_row(QStringLiteral("Start numbering at"), start);

    suppress_header = new QCheckBox(QStringLiteral("Omit header on the page where this paragraph starts"));
    suppress_header->setChecked(header_off);
    form()->addRow(suppress_header);
    suppress_footer = new QCheckBox(QStringLiteral("Omit footer on the page where this paragraph starts"));
    suppress_footer->setChecked(footer_off);
    form()->addRow(suppress_footer);

    // This is connected last because switch_toggled touches fields and start, which exist only
    // from here on. The earlier setChecked therefore cannot rewrite the loaded texts.
    connect(page_numbers, &QCheckBox::toggled, this, &HeaderDialog::switch_toggled);
}

QStringList HeaderDialog::texts() const
{
    QStringList shown;
    for (const QLineEdit *field : fields)
        shown << field->text();
    return shown;
}

void HeaderDialog::switch_toggled(bool on)
{
    // Only the fields whose text actually changes are set. Signals are blocked while setting them,
    // so field_edited does not react to this rewrite and flip the box again.
    const QStringList next = with_page_numbers(texts(), on);
    for (int i = 0; i < 6; ++i) {
        if (fields[size_t(i)]->text() == next[i])
            continue;
        const QSignalBlocker blocker(fields[size_t(i)]);
        fields[size_t(i)]->setText(next[i]);
    }
    start->setEnabled(on);
}

void HeaderDialog::field_edited()
{
    // Typing the page placeholder into a field, or deleting it, moves the box to match. The
    // blocker keeps switch_toggled from rewriting the fields the user is typing in.
    const bool on = page_numbers_enabled(texts());
    if (page_numbers->isChecked() == on)
        return;
    const QSignalBlocker blocker(page_numbers);
    page_numbers->setChecked(on);
    start->setEnabled(on);
}

Json HeaderDialog::settings() const
{
    Json next = m_settings;
    store_running_texts(next, texts());
    // pageStart is always written, so a settings object that lacked it, or held a non-number,
    // compares as changed even when the user edited nothing.
    next["pageStart"] = start->value();
    return next;
}

void header_dialog(MainWindow &window)
{
    PagedEditor &editor = *window.editor();
    if (editor.read_only)
        return;
    const QTextBlockFormat caret = editor.cursor.blockFormat();
    HeaderDialog dialog(editor.project.settings, is_book(editor.project), caret.boolProperty(SUPPRESS_HEADER),
        caret.boolProperty(SUPPRESS_FOOTER), window.help_service, &window);
    if (!dialog.finish(window.prompter()))
        return;
    const Json settings = dialog.settings();
    // Settings are committed only when they differ. A UserError returns before any paragraph flags
    // are touched, so a failed commit leaves the text as it was.
    try {
        if (settings != editor.project.settings)
            commit_settings(window, settings);
    } catch (const UserError &error) {
        window.prompter().warning(&window, QStringLiteral("Headers and footers"), error_text(error));
        return;
    }
    QTextBlockFormat flags;
    flags.setProperty(SUPPRESS_HEADER, dialog.suppress_header->isChecked());
    flags.setProperty(SUPPRESS_FOOTER, dialog.suppress_footer->isChecked());
    // Flags are merged only if some selected block differs from the chosen values, so accepting
    // the dialog unchanged adds no paragraph edit. The typing group is closed first, and pages are
    // laid out again because omitting a header or footer depends on pagination.
    bool differs = false;
    for (const QTextBlock &block : selected_blocks(editor.cursor))
        differs = differs || block.blockFormat().boolProperty(SUPPRESS_HEADER) != dialog.suppress_header->isChecked()
            || block.blockFormat().boolProperty(SUPPRESS_FOOTER) != dialog.suppress_footer->isChecked();
    if (differs) {
        editor.end_typing_group();
        merge_paragraph_format(editor.cursor, flags);
        editor.repaginate();
    }
    // The repaint runs even when no flags changed, so new running texts show at once.
    editor.viewport()->update();
}

void toggle_page_numbers(MainWindow &window, bool checked)
{
    PagedEditor &editor = *window.editor();
    if (!editor.read_only) {
        Json settings = editor.project.settings;
        // In a read-only editor nothing is committed, and only the status refresh below runs.
        set_page_numbers(settings, checked);
        try {
            commit_settings(window, settings);
        } catch (const UserError &error) {
            window.prompter().warning(&window, QStringLiteral("Page Numbers"), error_text(error));
        }
        editor.viewport()->update();
    }
    window.update_status(); // the command shows the truth either way
}

} // namespace ombrine
