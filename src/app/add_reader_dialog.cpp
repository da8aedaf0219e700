/*
 * Collects a required email and an optional name, then adds a reader to the repository when
 * submitted. On success the new reader's id is stored in m_added and the dialog accepts. On
 * failure a warning is shown and the dialog stays open for correction. The Add button is enabled
 * only while the email field holds non-blank text.
 */
#include "app/add_reader_dialog.h"

#include "app/author_dialog_style.h"
#include "app/reader_popup.h"
#include "common/errors.h"
#include "reader_integration/reader_repository.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace ombrine {

AddReaderDialog::AddReaderDialog(reader::ReaderRepository &readers, Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_readers(readers)
    , m_prompter(prompter)
{
    setWindowTitle(QStringLiteral("Add Reader — Ombrine"));
    setModal(true);
    resize(560, 420);
    apply_reader_style(*this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(10);
    QLabel *title = plain_label(QStringLiteral("Add Reader"), this);
    mark_title(*title);
    QLabel *subtitle = plain_label(QStringLiteral("Add someone to your beta-reading list. Their email will be used to "
                                                  "connect their Ombrine Read account."),
        this);
    mark_subtitle(*subtitle);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    layout->addSpacing(6);

    QVBoxLayout *inner = nullptr;
    QFrame *card = reader_card(this, &inner);
    email = new QLineEdit(card);
    email->setPlaceholderText(QStringLiteral("reader@example.com"));
    email->setAccessibleName(QStringLiteral("Email address"));
    name = new QLineEdit(card);
    name->setPlaceholderText(QStringLiteral("Jane Reader"));
    name->setAccessibleName(QStringLiteral("Name (optional)"));
    inner->addWidget(plain_label(QStringLiteral("Email address *"), card));
    inner->addWidget(email);
    inner->addSpacing(4);
    inner->addWidget(plain_label(QStringLiteral("Name (optional)"), card));
    inner->addWidget(name);
    layout->addWidget(card);
    layout->addStretch(1);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    add = new QPushButton(QStringLiteral("Add Reader"), this);
    mark_primary(*add);
    add->setEnabled(false);
    row->addWidget(cancel);
    row->addWidget(add);
    layout->addLayout(row);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &AddReaderDialog::submit);
    // Only gates the button. Return in either field calls submit directly, which is why submit
    // repeats the emptiness check.
    connect(email, &QLineEdit::textChanged, this,
        [this](const QString &text) { add->setEnabled(!text.trimmed().isEmpty()); });
    connect(email, &QLineEdit::returnPressed, this, &AddReaderDialog::submit);
    connect(name, &QLineEdit::returnPressed, this, &AddReaderDialog::submit);
    email->setFocus();
    // Focus is set now and again once the event loop runs, after the dialog is shown. Using email
    // as context drops the call if the field is destroyed first.
    QTimer::singleShot(0, email, [field = email] { field->setFocus(); });
}

// Both values are trimmed, and the name may be empty. Any std::exception from add_reader becomes a
// warning, and accept runs only after the reader was added.
void AddReaderDialog::submit()
{
    if (email->text().trimmed().isEmpty()) {
        reader_warning(m_prompter, this, QStringLiteral("Add Reader"), QStringLiteral("Email address is required."));
        return;
    }
    try {
        m_added = m_readers.add_reader(email->text().trimmed().toStdString(), name->text().trimmed().toStdString());
    } catch (const std::exception &failure) {
        reader_warning(m_prompter, this, QStringLiteral("Unable to add reader"), error_text(failure));
        return;
    }
    accept();
}

} // namespace ombrine
