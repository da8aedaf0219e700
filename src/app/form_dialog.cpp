/*
 * Builds small modal forms on a QFormLayout. The constructor makes the layout and a hidden
 * OK/Cancel box. add_row places labelled fields, wrapping them through help_field when a topic is
 * given. finish() then chains keyboard focus through the fields, appends the buttons as the last
 * row and runs the dialog through the Prompter. OK closes the dialog only when no validator is set
 * or the validator returns true. The free helpers make a spin box that remembers its opening value
 * for changed(), and ask for a line or a block of text.
 */
#include "app/form_dialog.h"

#include "app/prompter.h"
#include "help/context_help.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QPushButton>

namespace ombrine {

FormDialog::FormDialog(const QString &title, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(MINIMUM_WIDTH);
    m_form = new QFormLayout(this);
    m_form->setContentsMargins(18, 16, 18, 14);
    m_form->setHorizontalSpacing(12);
    m_form->setVerticalSpacing(10);
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    m_form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    for (QAbstractButton *button : m_buttons->buttons())
        button->setMinimumSize(110, 32);
    // OK goes through the validator rather than straight to accept(), so a failing check leaves
    // the form open with its contents intact.
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!m_validator || m_validator())
            accept();
    });
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The box stays hidden until finish() appends it as the final row, so every row added before
    // then sits above the buttons.
    m_buttons->hide();
}

QWidget *FormDialog::add_row(const QString &label, QWidget *field, const QString &help_topic)
{
    field->setAccessibleName(label);
    // With a topic the row holds what help_field returns, which may be a wrapper whose focus proxy
    // is the field itself.
    m_form->addRow(label, help_topic.isEmpty() ? field : help_field(field, m_help, help_topic));
    return field;
}

bool FormDialog::finish(Prompter &prompter)
{
    // The buttons were made first; the fields come first for the keyboard.
    QWidget *previous = nullptr;
    // Walks rows top to bottom; a row with no field-role item, such as a widget spanning both
    // columns, is looked up in the spanning role instead.
    for (int row = 0; row < m_form->rowCount(); ++row) {
        QLayoutItem *item = m_form->itemAt(row, QFormLayout::FieldRole);
        if (!item)
            item = m_form->itemAt(row, QFormLayout::SpanningRole);
        QWidget *field = item ? item->widget() : nullptr;
        // Wrapped fields hand focus to the real input, so the tab chain links inputs rather than
        // their wrappers.
        if (field && field->focusProxy())
            field = field->focusProxy();
        if (!field || field->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            setTabOrder(previous, field);
        else
            field->setFocus();
        previous = field;
    }
    // Tab from the last field moves on to the OK/Cancel box.
    if (previous)
        setTabOrder(previous, m_buttons);
    m_buttons->show();
    m_form->addRow(m_buttons);
    adjustSize();
    // Keeps the dialog at least MINIMUM_WIDTH wide after adjustSize has fitted it to its contents.
    if (width() < MINIMUM_WIDTH)
        resize(MINIMUM_WIDTH, height());
    return prompter.run(*this) == QDialog::Accepted;
}

QDoubleSpinBox *number_field(
    double minimum, double maximum, int decimals, double step, const QString &suffix, double value)
{
    auto *field = new QDoubleSpinBox;
    field->setRange(minimum, maximum);
    field->setDecimals(decimals);
    field->setSingleStep(step);
    field->setSuffix(suffix);
    field->setValue(value);
    // Stored after setValue, so it holds the clamped and rounded value the box really shows. With
    // 2 decimals, 3.456 is stored as 3.46, and changed() compares like with like.
    field->setProperty("opened", field->value());
    return field;
}

bool changed(const QDoubleSpinBox *field)
{
    return field->value() != field->property("opened").toDouble();
}

QWidget *help_field(QWidget *field, HelpService *help, const QString &topic)
{
    field->setProperty("help_context", topic);
    if (!help)
        return field;
    QWidget *shown = with_help(field, *help, topic);
    // The focus proxy lets finish() and mouse clicks on the wrapper reach the field.
    shown->setFocusProxy(field);
    return shown;
}

std::optional<QString> ask_text(Prompter &prompter, QWidget *parent, const QString &title, const QString &label,
    const QString &value, bool multiline)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    if (multiline)
        dialog.setOption(QInputDialog::UsePlainTextEditForTextInput);
    dialog.setTextValue(value);
    if (prompter.run(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

} // namespace ombrine
