#include "app/form_dialog.h"

#include "app/prompter.h"

#include <QDialogButtonBox>
#include <QFormLayout>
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
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!m_validator || m_validator())
            accept();
    });
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    m_buttons->hide();
}

bool FormDialog::finish(Prompter &prompter)
{
    // The buttons were made first; the fields come first for the keyboard.
    QWidget *previous = nullptr;
    for (int row = 0; row < m_form->rowCount(); ++row) {
        QLayoutItem *item = m_form->itemAt(row, QFormLayout::FieldRole);
        if (!item)
            item = m_form->itemAt(row, QFormLayout::SpanningRole);
        QWidget *field = item ? item->widget() : nullptr;
        if (!field || field->focusPolicy() == Qt::NoFocus)
            continue;
        if (previous)
            setTabOrder(previous, field);
        else
            field->setFocus();
        previous = field;
    }
    if (previous)
        setTabOrder(previous, m_buttons);
    m_buttons->show();
    m_form->addRow(m_buttons);
    adjustSize();
    if (width() < MINIMUM_WIDTH)
        resize(MINIMUM_WIDTH, height());
    return prompter.run(*this) == QDialog::Accepted;
}

} // namespace ombrine
