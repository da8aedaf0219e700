/*
 * Posts a report payload to the configured endpoint and reports the outcome through finished(ok,
 * message). send ignores calls while a reply is pending. Otherwise it checks the TLS backend and
 * the settings, then starts the POST with both a transfer timeout and a timer. The readyRead guard
 * aborts an oversized response. complete runs when the reply finishes, whether normally or after
 * an abort, clears m_reply, and counts delivery only for HTTP 200 or 201 with a JSON body whose
 * "ok" is true and whose "id" echoes the payload's. A failure to start also ends in finished,
 * delivered through the event loop.
 */
#include "help/feedback_sender.h"

#include "common/errors.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QTimer>

namespace ombrine {
namespace {

// The TLS library the platform's reports must travel through.
bool tls_backend_ready()
{
#ifdef _WIN32
    // On Windows, Schannel must be listed and also made the process-wide active backend.
    return QSslSocket::availableBackends().contains(QStringLiteral("schannel"))
        && QSslSocket::setActiveBackend(QStringLiteral("schannel"));
#else
    // On other platforms OpenSSL must be present and able to load.
    return QSslSocket::availableBackends().contains(QStringLiteral("openssl")) && QSslSocket::supportsSsl();
#endif
}

QString status_message(int status)
{
    switch (status) {
    case 400:
        // The 3–4000 range matches the dialog's MIN_DESCRIPTION and MAX_DESCRIPTION.
        return QStringLiteral("Check both descriptions: each needs 3–4000 characters.");
    case 409:
        return QStringLiteral(
            "This report reference conflicts with an earlier submission. Use Copy Report and email support.");
    case 429:
        return QStringLiteral("The daily submission limit was reached. Try tomorrow or email support.");
    case 503:
        return QStringLiteral("The feedback service is not ready or is temporarily unavailable. Try again later.");
    default:
        // Every other status also lands here, including 0 when no HTTP response arrived.
        return QStringLiteral("Could not confirm delivery. Check your internet connection and try again.");
    }
}

} // namespace

FeedbackSender::FeedbackSender(FeedbackConfig config, QString log_path, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_log(std::move(log_path))
    , m_manager(new QNetworkAccessManager(this))
    , m_timer(new QTimer(this))
{
    // Redirects are not followed. A 3xx status then fails, because only 200 and 201 count as
    // delivered.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The timer can fire after complete has already cleared m_reply.
        if (!m_reply)
            return;
        m_log.warning(QStringLiteral("Submission timed out; aborting request"));
        // abort makes the reply emit finished, so complete still runs and reports failure.
        m_reply->abort();
    });
}

FeedbackSender::~FeedbackSender()
{
    if (m_reply) {
        // Disconnecting first keeps abort's finished signal from reaching complete on an object
        // that is being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

QString FeedbackSender::hint() const
{
    // Messages end with "email " followed by this hint, so the full stop closes the sentence.
    return m_config.support_email + QLatin1Char('.');
}

void FeedbackSender::send(const Json &payload)
{
    // A second call while a request is in flight is dropped and emits no finished.
    if (m_reply)
        return;
    m_oversized = false;
    // The id is kept for log lines and to check the server's echo.
    m_id = QString::fromStdString(value_or(payload, "id", Json("")).get<std::string>());
    try {
        if (!tls_backend_ready())
#ifdef _WIN32
            throw UserError("Windows Schannel TLS backend is unavailable");
#else
            throw UserError("OpenSSL TLS backend is unavailable");
#endif
        if (!m_config.problem.isEmpty())
            throw UserError(m_config.problem);
        QNetworkRequest request(m_config.endpoint);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(int(timeout.count()));
        request.setSslConfiguration(m_config.tls);
        m_log.info(QStringLiteral("POST ") + loggable_endpoint(m_config.endpoint) + QStringLiteral(" report=") + m_id);
        m_reply = m_manager->post(request, encoded(payload));
        // A buffer of twice the limit lets bytesAvailable exceed MAX_RESPONSE_BYTES and trip the
        // guard, instead of stalling exactly at the limit.
        m_reply->setReadBufferSize(2 * MAX_RESPONSE_BYTES);
        connect(m_reply, &QNetworkReply::readyRead, this, [this] {
            // m_oversized ensures the abort and its warning happen only once.
            if (m_reply && !m_oversized && m_reply->bytesAvailable() > MAX_RESPONSE_BYTES) {
                m_oversized = true;
                m_log.warning(QStringLiteral("Response exceeded 4096 bytes; aborting request"));
                m_reply->abort();
            }
        });
        connect(m_reply, &QNetworkReply::finished, this, &FeedbackSender::complete);
        // The transfer timeout covers stalls; this timer bounds the whole exchange.
        m_timer->start(timeout);
    } catch (const std::exception &error) {
        m_log.error(QStringLiteral("Could not start the submission report=%1: %2").arg(m_id, error_text(error)));
        const QString message = QStringLiteral("Submission is unavailable. Keep your report, try later, or use Copy "
                                               "Report and email ")
            + hint();
        // Queued, so a start failure reaches listeners after send returns, just as a network
        // result would.
        QMetaObject::invokeMethod(
            this, [this, message] { emit finished(false, message); }, Qt::QueuedConnection);
    }
}

void FeedbackSender::complete()
{
    QNetworkReply *reply = m_reply;
    // Cleared first, so handlers of finished can call send again.
    m_reply = nullptr;
    m_timer->stop();
    if (!reply)
        return;
    // deleteLater, because complete is running inside the reply's own signal.
    reply->deleteLater();
    bool ok = false;
    QString message;
    try {
        // The status is 0 when no HTTP status was received.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QNetworkReply::NetworkError error = reply->error();
        m_log.info(QStringLiteral("Response report=%1 HTTP=%2 network_error=%3").arg(m_id).arg(status).arg(int(error)));
        Json answer = Json::object();
        if (!m_oversized) {
            // At most MAX_RESPONSE_BYTES are read. After an abort the reply may be closed, which
            // gives an empty body.
            const QByteArray body = reply->isOpen() ? reply->read(MAX_RESPONSE_BYTES) : QByteArray();
            try {
                // An unparsable body leaves an empty object, so the checks below fail instead of
                // throwing.
                answer = Json::parse(body.constBegin(), body.constEnd());
            } catch (const Json::exception &) {
                m_log.warning(QStringLiteral("Response was not valid JSON report=") + m_id);
            }
            if (!answer.is_object())
                answer = Json::object();
        }
        // Every test must pass. For example, 201 with {"ok":true,"id":"other"} is not confirmed,
        // because the id does not match.
        ok = !m_oversized && error == QNetworkReply::NoError && (status == 200 || status == 201)
            && value_or(answer, "ok", Json(false)) == Json(true)
            && value_or(answer, "id", Json()) == Json(m_id.toStdString());
        if (ok) {
            m_log.info(QStringLiteral("Delivery confirmed report=") + m_id);
            message = QStringLiteral("Report submitted successfully. Reference: %1. Thank you.").arg(m_id);
        } else {
            m_log.warning(QStringLiteral("Delivery not confirmed report=") + m_id);
            message = status_message(status)
                + QStringLiteral(" Your report is kept. Copy Report is also available; email ") + hint();
        }
    } catch (const std::exception &failure) {
        m_log.error(QStringLiteral("Could not process the response report=%1: %2").arg(m_id, error_text(failure)));
        ok = false;
        message
            = QStringLiteral("Could not confirm delivery. Your report is kept. Try again or use Copy Report and email ")
            + hint();
    }
    // One finished is emitted for each request that actually started.
    emit finished(ok, message);
}

} // namespace ombrine
