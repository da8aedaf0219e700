/*
 * Builds a read-only dialog for one reader comment record. It has a title block, a card with the
 * reader name, book title, submission time, snapshot and source version, then two stretching
 * read-only editors for the selected passage and the feedback, and a Close button that accepts.
 * Each field is read through the inbox text helpers with its own size limit.
 */
#include "app/reader_comment_window.h"

#include "app/author_dialog_style.h"
#include "app/reader_inbox_model.h"
#include "app/reader_popup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombrine {

namespace {

// Passages are at most this long by protocol; a record that says otherwise is cut.
constexpr size_t PASSAGE_LIMIT = 2'000'000;

// Shared by both text panes; read-only so the reader's passage and words cannot be edited from
// this dialog.
QPlainTextEdit *read_only(const QString &text, QWidget *parent)
{
    auto *editor = new QPlainTextEdit(parent);
    editor->setReadOnly(true);
    editor->setPlainText(text);
    return editor;
}

} // namespace

ReaderCommentWindow::ReaderCommentWindow(const Json &comment, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Reader Comment — Ombrine"));
    resize(700, 620);
    setMinimumSize(620, 520);
    apply_reader_style(*this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(8);
    QLabel *title = plain_label(QStringLiteral("Reader Comment"), this);
    mark_title(*title);
    QLabel *subtitle = plain_label(QStringLiteral("Feedback returned directly from Ombrine Read."), this);
    mark_subtitle(*subtitle);
    layout->addWidget(title);
    layout->addWidget(subtitle);

    QVBoxLayout *meta = nullptr;
    QFrame *card = reader_card(this, &meta);
    // The name is bolded on its own label so it stands out from the other card lines.
    QLabel *name = plain_label(inbox::reader_name(comment), card);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    meta->addWidget(name);
    meta->addWidget(plain_label(inbox::book_title(comment), card));
    // Falls back to created_at when submitted_at yields empty text, so the line has a time
    // whenever either member is set.
    QString submitted = inbox::text_of(comment, "submitted_at", 64);
    if (submitted.isEmpty())
        submitted = inbox::text_of(comment, "created_at", 64);
    meta->addWidget(plain_label(QStringLiteral("Submitted: ") + submitted, card));
    meta->addWidget(plain_label(QStringLiteral("Snapshot: ") + inbox::text_of(comment, "snapshot_id", 200), card));
    meta->addWidget(
        plain_label(QStringLiteral("Source version: ") + inbox::text_of(comment, "source_version", 200), card));
    layout->addWidget(card);

    layout->addWidget(section_label(QStringLiteral("Selected passage · authoritative snapshot"), this));
    // The limit passed here is PASSAGE_LIMIT * 4, i.e. 8,000,000, a larger number than the passage
    // limit itself.
    passage = read_only(inbox::text_of(comment, "selected_text", PASSAGE_LIMIT * 4), this);
    passage->setAccessibleName(QStringLiteral("Selected passage"));
    // Both editors get stretch factor 1, so spare height is split evenly between passage and
    // feedback.
    layout->addWidget(passage, 1);
    layout->addWidget(section_label(QStringLiteral("Reader feedback"), this));
    // Feedback gets a separate limit of 256 * 1024 = 262,144.
    feedback = read_only(inbox::text_of(comment, "comment", 256 * 1024), this);
    feedback->setAccessibleName(QStringLiteral("Reader feedback"));
    layout->addWidget(feedback, 1);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    mark_primary(*close);
    // Close accepts rather than rejects, though nothing in this dialog reads the result.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
    layout->addLayout(row);
}

} // namespace ombrine
