/*
 * Implements the non-modal Find and Find-and-Replace dialog. The constructor fills its fields from
 * the session's stored search text and case flag. Each button handler checks the session through
 * live_session, activates its pane in the split view and stores the fields back into the session
 * before searching or replacing through the functions of search.h. The session, not the dialog,
 * thus keeps the search between openings, so Find Next from the window reuses what was last typed
 * here. search_dialog keeps at most one visible dialog per window, reusing a matching one and
 * closing the rest.
 */
#include "app/search_dialog.h"

#include "app/document_session.h"
#include "app/split_view.h"
#include "app/main_window.h"
#include "app/search.h"
#include "editor/paged_editor.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombrine {

SearchDialog::SearchDialog(MainWindow &window, DocumentSession &session, bool replace)
    : QDialog(&window)
    , m_window(window)
    , m_session(&session)
{
    // Closing deletes the dialog, so the close() calls in search_dialog and the session signals
    // below leave no hidden instance behind.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle((replace ? QStringLiteral("Find and Replace · ") : QStringLiteral("Find · ")) + session.title());

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    find_field = new QLineEdit(session.search_text);
    find_field->setMinimumWidth(280);
    form->addRow(QStringLiteral("&Find"), find_field);
    // replace_field is created only in replace mode; replacing() tests it for null.
    if (replace) {
        replace_field = new QLineEdit;
        form->addRow(QStringLiteral("Replace &with"), replace_field);
    }
    match_case = new QCheckBox(QStringLiteral("Match &case"));
    match_case->setChecked(session.search_case);
    form->addRow(QString(), match_case);
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout;
    next_button = new QPushButton(QStringLiteral("Find &next"));
    previous_button = new QPushButton(QStringLiteral("Find &previous"));
    next_button->setDefault(true);
    buttons->addWidget(next_button);
    buttons->addWidget(previous_button);
    if (replace) {
        replace_button = new QPushButton(QStringLiteral("&Replace"));
        replace_all_button = new QPushButton(QStringLiteral("Replace &all"));
        for (QPushButton *button : { replace_button, replace_all_button }) {
            button->setAutoDefault(false);
            buttons->addWidget(button);
        }
    }
    // Only Find next is the default, so Enter in a field searches forwards rather than replacing.
    previous_button->setAutoDefault(false);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    message = new QLabel;
    message->setTextFormat(Qt::PlainText);
    layout->addWidget(message);

    connect(next_button, &QPushButton::clicked, this, [this] { find(false); });
    connect(previous_button, &QPushButton::clicked, this, [this] { find(true); });
    if (replace) {
        connect(replace_button, &QPushButton::clicked, this, &SearchDialog::replace_one);
        connect(replace_all_button, &QPushButton::clicked, this, &SearchDialog::replace_every);
    }
    // Closing when the session ends or takes another document keeps the dialog from acting on a
    // different document.
    connect(&session, &DocumentSession::ending, this, &QWidget::close);
    connect(&session, &DocumentSession::replacing, this, &QWidget::close);

    find_field->setFocus();
    find_field->selectAll();
}

DocumentSession *SearchDialog::live_session() const
{
    // The QPointer turns null when the session object is destroyed; a session still alive but
    // closed counts as gone too.
    return m_session && !m_session->closed ? m_session.data() : nullptr;
}

void SearchDialog::store()
{
    if (DocumentSession *session = live_session()) {
        session->search_text = find_field->text();
        session->search_case = match_case->isChecked();
    }
}

void SearchDialog::find(bool backwards)
{
    DocumentSession *session = live_session();
    if (!session)
        return;
    m_window.split_view->activate(session); // the chrome follows the pane being searched
    store();
    // An empty search stores the empty text and leaves the message as it was.
    if (session->search_text.isEmpty())
        return;
    message->setText(find_in_session(*session, backwards) ? QString() : QStringLiteral("No matches"));
}

void SearchDialog::replace_one()
{
    DocumentSession *session = live_session();
    if (!session)
        return;
    m_window.split_view->activate(session);
    store();
    PagedEditor &editor = *session->editor;
    const QString wanted = session->search_text;
    const QString selected = editor.cursor.selectedText();
    // Replace acts only when the selection is the search text itself, compared case-folded unless
    // match case is on; otherwise it just finds, so the first click selects a match and the second
    // replaces it.
    const bool same = session->search_case ? selected == wanted : selected.toCaseFolded() == wanted.toCaseFolded();
    if (!editor.read_only && !wanted.isEmpty() && same) {
        editor.end_typing_group();
        // The edit block makes the insertion a single undo step.
        editor.cursor.beginEditBlock();
        editor.cursor.insertText(replacement_for(selected, replace_field->text(), session->search_case));
        editor.cursor.endEditBlock();
        editor.cursor_updated();
    }
    // Whether or not it replaced, it searches forwards from the cursor to select the next match.
    find(false);
}

void SearchDialog::replace_every()
{
    DocumentSession *session = live_session();
    if (!session)
        return;
    m_window.split_view->activate(session);
    store();
    const int count = replace_all(*session->editor, session->search_text, replace_field->text(), session->search_case);
    // The count is shown even when zero, as "Replaced 0 matches" for an empty search or a
    // read-only editor.
    message->setText(QStringLiteral("Replaced %1 matches").arg(count));
}

SearchDialog *search_dialog(MainWindow &window, bool replace)
{
    DocumentSession &session = *window.session;
    // A read-only session gets the plain Find dialog even when replacement was asked for.
    replace = replace && !session.read_only();
    // Only direct children: the first visible dialog for this session in the same mode is brought
    // forward, and each dialog checked before it is closed.
    for (SearchDialog *open : window.findChildren<SearchDialog *>(Qt::FindDirectChildrenOnly)) {
        if (open->session() == &session && open->replacing() == replace && open->isVisible()) {
            open->raise();
            open->activateWindow();
            open->find_field->setFocus();
            open->find_field->selectAll();
            return open;
        }
        open->close();
    }
    // The window is the parent, so findChildren above sees this dialog next time.
    auto *dialog = new SearchDialog(window, session, replace);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

} // namespace ombrine
