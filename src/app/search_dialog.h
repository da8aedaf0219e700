#pragma once

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ombrine {

class DocumentSession;
class MainWindow;

// The non-modal Find (and Replace) dialog of one session. It closes itself
// when that session ends or takes another document, and ignores its buttons
// once the session is gone.
class SearchDialog : public QDialog
{
    Q_OBJECT
public:
    SearchDialog(MainWindow &window, DocumentSession &session, bool replace);

    DocumentSession *session() const { return m_session; }
    bool replacing() const { return replace_field != nullptr; }

    QLineEdit *find_field = nullptr;
    QLineEdit *replace_field = nullptr; // null without replacement
    QCheckBox *match_case = nullptr;
    QPushButton *next_button = nullptr;
    QPushButton *previous_button = nullptr;
    QPushButton *replace_button = nullptr;
    QPushButton *replace_all_button = nullptr;
    QLabel *message = nullptr;

private:
    DocumentSession *live_session() const;
    void store();
    void find(bool backwards);
    void replace_one();
    void replace_every();

    MainWindow &m_window;
    QPointer<DocumentSession> m_session;
};

// Opens the dialog for the active session, replacing any other search dialog
// of the window; replacement is offered only when the session is editable.
SearchDialog *search_dialog(MainWindow &window, bool replace);

} // namespace ombrine
