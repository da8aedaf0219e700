#pragma once

#include "model/recovery.h"

#include <QDialog>

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace ombrine {

// The candidates that are not the live slot of a document open now, given the
// open projects' ids: those hold the writing on screen, not an earlier session's.
std::vector<RecoveryCandidate> from_earlier_sessions(
    std::vector<RecoveryCandidate> candidates, const std::vector<std::string> &open_project_ids);

// "Recovery copies": lists the recovery store's candidates and lets the writer
// pick one. Its result code says which button ended it.
class RecoveryDialog : public QDialog
{
    Q_OBJECT
public:
    enum Result { Later = QDialog::Rejected, Recover = 2, OpenManual = 3 };

    RecoveryDialog(const std::vector<RecoveryCandidate> &candidates, QWidget *parent = nullptr);

    int selected_row() const;
    QListWidget *list() const { return m_list; }
    QLabel *detail() const { return m_detail; }
    QPushButton *recover_button() const { return m_recover; }
    QPushButton *open_button() const { return m_open; }
    QPushButton *later_button() const { return m_later; }

    static QString row_text(const RecoveryCandidate &candidate);

private:
    void selection_changed();

    const std::vector<RecoveryCandidate> &m_candidates;
    QListWidget *m_list = nullptr;
    QLabel *m_detail = nullptr;
    QPushButton *m_recover = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_later = nullptr;
};

} // namespace ombrine
