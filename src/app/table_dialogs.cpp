/*
 * Builds the three table dialogs and returns what the writer chose, or nullopt when cancelled.
 * insert_table_dialog and table_properties_dialog each add their widgets as rows of a FormDialog,
 * run it through FormDialog::finish with the Prompter, and read the widgets only after finish
 * returns true, while the stack-owned dialog still holds them. install_table_dialogs stores
 * lambdas that call these forms into TableControls::dialogs. The lambdas hold the Prompter by
 * reference and keep a copy of the parent pointer, so both must stay valid for as long as the
 * controls can run a dialog.
 */
#include "app/table_dialogs.h"

#include "app/form_dialog.h"
#include "app/prompter.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace ombrine {
namespace {

// Range and decimals are set before the value, so the value is clamped and rounded to fit. For
// example, 120 in a 5–100 box shows 100, and 33.333 with one decimal shows 33.3.
QDoubleSpinBox *number(double minimum, double maximum, int decimals, const QString &suffix, double value)
{
    auto *box = new QDoubleSpinBox;
    box->setRange(minimum, maximum);
    box->setDecimals(decimals);
    box->setSuffix(suffix);
    box->setValue(value);
    return box;
}

// Each entry's text is shown and its value is stored as item data. findData returns -1 when
// `current` matches no entry, and max(0, …) then selects the first entry. For example, an
// alignment of 8 opens on "Left".
QComboBox *choices(std::initializer_list<std::pair<const char *, QVariant>> entries, const QVariant &current)
{
    auto *box = new QComboBox;
    for (const auto &[text, value] : entries)
        box->addItem(QString::fromUtf8(text), value);
    box->setCurrentIndex(std::max(0, box->findData(current)));
    return box;
}

} // namespace

// Opens on 4 rows and 3 columns; each spin box keeps its value between 1 and its MAX_INSERTED_*
// bound.
std::optional<std::pair<int, int>> insert_table_dialog(Prompter &prompter, QWidget *parent)
{
    FormDialog dialog(QStringLiteral("Insert Table"), parent);
    auto *rows = new QSpinBox;
    rows->setRange(1, MAX_INSERTED_ROWS);
    rows->setValue(4);
    auto *columns = new QSpinBox;
    columns->setRange(1, MAX_INSERTED_COLUMNS);
    columns->setValue(3);
    dialog.form()->addRow(QStringLiteral("Rows"), rows);
    dialog.form()->addRow(QStringLiteral("Columns"), columns);
    dialog.buttons()->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Insert Table"));
    if (!dialog.finish(prompter))
        return std::nullopt;
    return std::pair { rows->value(), columns->value() };
}

std::optional<TableProperties> table_properties_dialog(
    const TableProperties &current, int columns, Prompter &prompter, QWidget *parent)
{
    FormDialog dialog(QStringLiteral("Table Properties"), parent);
    QDoubleSpinBox *width = number(5, 100, 1, QStringLiteral(" % of text area"), current.width);
    // Records the value after the box has rounded and clamped it, so the check below can tell
    // whether the writer changed it.
    const double shown_width = width->value();
    QComboBox *alignment = choices({ { "Left", 1 }, { "Center", 4 }, { "Right", 2 } }, current.alignment);
    QDoubleSpinBox *padding = number(0, 36, 2, QStringLiteral(" pt"), current.padding);
    // Both of these open on "Keep current" (data 0 or an empty string), whatever the table now
    // has, unlike the width, alignment and padding rows, which start from `current`.
    QComboBox *vertical = choices({ { "Keep current", 0 }, { "Top", 4 }, { "Middle", 3 }, { "Bottom", 5 } }, 0);
    QComboBox *borders
        = choices({ { "Keep current", QString() }, { "All borders", QStringLiteral("all") },
                      { "Outer borders", QStringLiteral("outer") }, { "Inner borders", QStringLiteral("inner") },
                      { "No borders", QStringLiteral("none") } },
            QString());
    // Thickness always starts at 0.75 pt; it is not taken from `current`.
    QDoubleSpinBox *thickness = number(0.25, 6, 2, QStringLiteral(" pt"), 0.75);
    auto *weights = new QLineEdit(current.weights);
    weights->setToolTip(
        QStringLiteral("One positive width weight per column, separated by commas. For example: 3, 1, 1."));
    dialog.form()->addRow(QStringLiteral("Table width"), width);
    dialog.form()->addRow(QStringLiteral("Table alignment"), alignment);
    dialog.form()->addRow(QStringLiteral("Cell padding"), padding);
    dialog.form()->addRow(QStringLiteral("Selected cells: vertical alignment"), vertical);
    dialog.form()->addRow(QStringLiteral("Table borders"), borders);
    dialog.form()->addRow(QStringLiteral("Border thickness"), thickness);
    dialog.form()->addRow(QStringLiteral("Column width weights"), weights);
    // Accepts the weights text when it is unchanged from `current`, even if it would not parse, or
    // when parse_weights accepts it for `columns`. Otherwise it warns, puts focus back on the
    // field and keeps the form open. The lambda captures the local widgets by reference, which is
    // valid because it only runs inside finish.
    dialog.set_validator([&] {
        if (weights->text() == current.weights || parse_weights(weights->text(), columns))
            return true;
        prompter.warning(&dialog, QString::fromLatin1(WEIGHTS_TITLE), QString::fromLatin1(WEIGHTS_WARNING));
        weights->setFocus();
        return false;
    });
    if (!dialog.finish(prompter))
        return std::nullopt;
    TableProperties chosen;
    // The box shows the width rounded; untouched, the exact width stays.
    chosen.width = width->value() == shown_width ? current.width : width->value();
    chosen.alignment = alignment->currentData().toInt();
    chosen.padding = padding->value();
    chosen.vertical = vertical->currentData().toInt();
    chosen.borders = borders->currentData().toString();
    chosen.thickness = thickness->value();
    chosen.weights = weights->text();
    return chosen;
}

void install_table_dialogs(TableControls &controls, Prompter &prompter, QWidget *parent)
{
    // The Prompter is captured by reference and the parent pointer by copy.
    controls.dialogs.insert_size = [&prompter, parent] { return insert_table_dialog(prompter, parent); };
    controls.dialogs.properties = [&prompter, parent](const TableProperties &current, int columns) {
        return table_properties_dialog(current, columns, prompter, parent);
    };
    controls.dialogs.shading = [&prompter, parent](const QColor &initial) {
        QColorDialog dialog(initial, parent);
        dialog.setWindowTitle(QStringLiteral("Cell Shading"));
        // On cancel this returns an invalid QColor(), which callers can tell apart from a chosen
        // colour with isValid().
        if (prompter.run(dialog) != QDialog::Accepted)
            return QColor();
        return dialog.selectedColor();
    };
}

} // namespace ombrine
