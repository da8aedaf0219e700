/*
 * Edits the caret paragraph's block format and two document-wide settings in one form. Block
 * lengths are converted between the live document's pixels (96 per inch, and PIXELS_PER_POINT for
 * spacing) and the inches or points shown. The tab interval is stored in twips. changes() returns
 * only the format properties whose boxes changed, and settings() only touches keys whose values
 * changed. paragraph_dialog() uses both: it commits the settings first, then merges the partial
 * format into the chosen paragraphs.
 */
#include "app/paragraph_dialog.h"

#include "app/document_settings.h"
#include "app/main_window.h"
#include "app/prompter.h"
#include "common/errors.h"
#include "editor/editing_commands.h"
#include "editor/paged_editor.h"
#include "model/units.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>

namespace ombrine {

namespace {

constexpr double PIXELS_PER_INCH = 96;
constexpr double TWIPS_PER_INCH = 1440;

} // namespace

ParagraphDialog::ParagraphDialog(
    const QTextBlockFormat &format, const Json &settings, HelpService *help, QWidget *parent)
    : FormDialog(QStringLiteral("Paragraph settings"), parent)
    , m_settings(settings)
{
    set_help(help);
    const QString in = QStringLiteral(" in");
    const QString pt = QStringLiteral(" pt");
    // A negative first-line indent, down to -2 in, gives a hanging indent; 48 px shows as 0.5 in.
    first_line = number_field(-2, 6, 3, 0.125, in, format.textIndent() / PIXELS_PER_INCH);
    left = number_field(0, 6, 3, 0.125, in, format.leftMargin() / PIXELS_PER_INCH);
    right = number_field(0, 6, 3, 0.125, in, format.rightMargin() / PIXELS_PER_INCH);
    before = number_field(0, 144, 1, 1, pt, format.topMargin() / PIXELS_PER_POINT);
    after = number_field(0, 144, 1, 1, pt, format.bottomMargin() / PIXELS_PER_POINT);
    const bool proportional = format.lineHeightType() == QTextBlockFormat::ProportionalHeight;
    // A proportional line height of 150 shows as 1.5; any other line-height type shows as single
    // spacing. The box ranges from 1 to 3.
    line_spacing = number_field(1, 3, 1, 0.1, {}, proportional ? format.lineHeight() / 100 : 1);
    add_row(QStringLiteral("First-line indent"), first_line);
    add_row(QStringLiteral("Left indent"), left);
    add_row(QStringLiteral("Right indent"), right);
    add_row(QStringLiteral("Space before"), before);
    add_row(QStringLiteral("Space after"), after);
    add_row(QStringLiteral("Line spacing"), line_spacing, QStringLiteral("formatter.line_spacing"));

    scope = new QComboBox;
    scope->addItem(QStringLiteral("Current / selected paragraphs"));
    scope->addItem(QStringLiteral("Entire manuscript"));
    add_row(QStringLiteral("Apply paragraph settings to"), scope);

    const Json tab = value_or(settings, "tabWidth", Json(720));
    // A missing or non-numeric tab width shows the default of 720 twips, half an inch.
    tab_interval = number_field(0.125, 3, 3, 0.125, in, (tab.is_number() ? tab.get<double>() : 720) / TWIPS_PER_INCH);
    add_row(QStringLiteral("Tab interval (whole document)"), tab_interval);

    widow_control = new QCheckBox(QStringLiteral("Prevent widows and orphans (whole document)"));
    // Every stored value except false, including a missing key, counts as on.
    widow_control->setChecked(value_or(settings, "widowOrphanControl", Json(true)) != Json(false));
    widow_control->setProperty("help_context", QStringLiteral("formatter.widows_orphans"));
    form()->addRow(widow_control);

    auto *note = new QLabel(QStringLiteral("Keeps at least two paragraph lines on each side of a page break.\n"
                                           "For a hanging indent, use a negative first-line value.\n"
                                           "Insert → Optional hyphen adds a break point inside a word (Ctrl+Alt+-)."));
    note->setWordWrap(true);
    form()->addRow(note);
}

QTextBlockFormat ParagraphDialog::changes() const
{
    // Starts empty and sets only the changed properties, so untouched ones are absent from the
    // result.
    QTextBlockFormat change;
    if (changed(first_line))
        change.setTextIndent(first_line->value() * PIXELS_PER_INCH);
    if (changed(left))
        change.setLeftMargin(left->value() * PIXELS_PER_INCH);
    if (changed(right))
        change.setRightMargin(right->value() * PIXELS_PER_INCH);
    if (changed(before))
        change.setTopMargin(before->value() * PIXELS_PER_POINT);
    if (changed(after))
        change.setBottomMargin(after->value() * PIXELS_PER_POINT);
    if (changed(line_spacing))
        change.setLineHeight(line_spacing->value() * 100, QTextBlockFormat::ProportionalHeight);
    return change;
}

bool ParagraphDialog::whole_document() const
{
    // Index 1 is "Entire manuscript".
    return scope->currentIndex() == 1;
}

Json ParagraphDialog::settings() const
{
    Json next = m_settings;
    if (changed(tab_interval))
        next["tabWidth"] = static_cast<long long>(round_half_even(tab_interval->value() * TWIPS_PER_INCH));
    // Written only when the box differs from the effective stored value, so a missing key stays
    // missing while the box stays checked.
    if (widow_control->isChecked() != (value_or(m_settings, "widowOrphanControl", Json(true)) != Json(false)))
        next["widowOrphanControl"] = widow_control->isChecked();
    return next;
}

void paragraph_dialog(MainWindow &window)
{
    PagedEditor &editor = *window.editor();
    if (editor.read_only)
        return;
    ParagraphDialog dialog(editor.cursor.blockFormat(), editor.project.settings, window.help_service, &window);
    if (!dialog.finish(window.prompter()))
        return;
    const Json settings = dialog.settings();
    // Settings are committed before the paragraph change; a rejected setting shows a warning and
    // skips the paragraph change as well.
    if (settings != editor.project.settings) {
        try {
            commit_settings(window, settings);
        } catch (const UserError &error) {
            window.prompter().warning(&window, QStringLiteral("Paragraph settings"), error_text(error));
            return;
        }
    }
    const QTextBlockFormat change = dialog.changes();
    // Nothing is merged, repaginated or reported to the session when no paragraph box changed.
    if (!change.properties().isEmpty()) {
        editor.end_typing_group();
        merge_paragraph_format(editor.cursor, change, dialog.whole_document());
        editor.repaginate();
        editor.cursor_updated();
        window.session->on_change();
    }
    // Focus returns to the editor after OK, unless a setting was rejected above.
    editor.setFocus();
}

} // namespace ombrine
