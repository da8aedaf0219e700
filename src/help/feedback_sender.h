#pragma once

#include "common/json.h"
#include "help/feedback_config.h"
#include "help/submission_log.h"

#include <QObject>
#include <QNetworkReply>
#include <QPointer>

#include <chrono>

class QNetworkAccessManager;
class QTimer;

namespace ombrine {

// Posts one problem report at a time to the feedback service, asynchronously on
// the GUI thread, and says whether the service confirmed it.
class FeedbackSender : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 MAX_RESPONSE_BYTES = 4096;
    static constexpr std::chrono::milliseconds TIMEOUT { 20000 };

    FeedbackSender(FeedbackConfig config, QString log_path, QObject *parent = nullptr);
    ~FeedbackSender() override;

    // Ignored while a report is in flight. Always answers through finished().
    void send(const Json &payload);
    bool busy() const { return m_reply != nullptr; }
    const FeedbackConfig &config() const { return m_config; }
    const SubmissionLog &log() const { return m_log; }

    std::chrono::milliseconds timeout = TIMEOUT;

signals:
    void finished(bool ok, const QString &message);

private:
    void complete();
    QString hint() const;

    FeedbackConfig m_config;
    SubmissionLog m_log;
    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QTimer *m_timer = nullptr;
    QString m_id;
    bool m_oversized = false;
};

} // namespace ombrine
