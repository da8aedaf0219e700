#pragma once

#include "help/feedback_draft.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace ombrine {

class FeedbackSender;
class SubmissionLog;

// "Report a Problem": the writer describes a problem, sees exactly what would
// be sent, and sends it only with "Submit Report". The report is kept as a
// local draft while it is written and survives failures and restarts.
class BugReportDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MAX_DESCRIPTION = 4000;
    static constexpr int MIN_DESCRIPTION = 3;
    static constexpr qsizetype MAX_PAYLOAD_BYTES = 24576;

    // Takes ownership of `sender`.
    BugReportDialog(QWidget *parent, const QString &theme, bool night, const QString &draft_path,
        FeedbackSender *sender, bool packaged = false);
    ~BugReportDialog() override;

    // Where new writing goes: the draft, or a recovered draft beside it.
    QString save_path() const { return m_save_path; }
    bool busy() const { return m_busy; }
    // The JSON text of the payload as it would be sent now.
    Json payload() const;

    void submit();
    void copy_report();
    // Saves the draft now; false (and a status) when it could not be saved.
    bool save_now();

    QLineEdit *trying = nullptr;
    QPlainTextEdit *happened = nullptr;
    QComboBox *area = nullptr;
    QCheckBox *include = nullptr;
    QPlainTextEdit *preview = nullptr;
    QPushButton *copy_button = nullptr;
    QPushButton *submit_button = nullptr;
    QPushButton *close_button = nullptr;
    QLabel *status = nullptr;
    QTimer *save_timer = nullptr;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void restore();
    void apply(const FeedbackDraft &draft);
    void edited();
    void refresh_preview();
    void set_inputs_enabled(bool enabled);
    void finished(bool ok, const QString &message);
    bool may_close();
    FeedbackDraft current() const;

    FeedbackSender *m_sender;
    std::unique_ptr<SubmissionLog> m_log;
    QString m_save_path;
    Diagnostics m_facts;
    QString m_id;
    QString m_signature;
    bool m_submitted = false;
    bool m_busy = false;
};

} // namespace ombrine
