#pragma once

#include "common/json.h"

#include <QPushButton>

class QLabel;
class QVBoxLayout;

namespace ombrine {

// One note in the panel: a checkable button holding a meta line (reader and
// publishing rows), the caption, a reader's reply thread and the note's own
// small buttons. Every text here may come from outside (packages, reader
// devices) and is shown as plain text.
class NoteCard : public QPushButton
{
    Q_OBJECT
public:
    explicit NoteCard(QWidget *parent = nullptr);

    QString id() const { return m_id; }
    // Cheap when nothing shown has changed; returns whether anything did.
    bool update_note(const Json &note, const QString &caption);
    int preferred_height(int width) const;

signals:
    void doubleClicked();
    void editRequested(const QString &id);
    void deleteRequested(const QString &id);
    void replyRequested(const QString &id, const QString &text);
    void resolveRequested(const QString &id);
    void dismissRequested(const QString &id);
    void reopenRequested(const QString &id);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QLabel *label(const QString &object_name);
    void rebuild_thread(const std::vector<QString> &lines);

    QString m_id;
    QString m_type;
    QString m_caption;
    QString m_status;
    QByteArray m_replies;
    bool m_dark = false;
    QLabel *m_meta = nullptr;
    QLabel *m_caption_label = nullptr;
    QWidget *m_thread = nullptr;
    QVBoxLayout *m_thread_layout = nullptr;
    QWidget *m_buttons = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_reply = nullptr;
    QPushButton *m_resolve = nullptr;
    QPushButton *m_dismiss = nullptr;
    QPushButton *m_reopen = nullptr;
};

} // namespace ombrine
