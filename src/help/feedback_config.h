#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QUrl>

namespace ombrine {

inline constexpr const char *DEFAULT_SUPPORT_EMAIL = "support@ombrine.example";

// feedback.json: the report service's address, the support address named in
// messages and, for deployments with a private authority, `caCertificates`.
struct FeedbackConfig
{
    QUrl endpoint;
    QString support_email = QString::fromLatin1(DEFAULT_SUPPORT_EMAIL);
    QSslConfiguration tls;
    // Why the settings cannot be used for sending ("Feedback needs a public
    // HTTPS endpoint"); empty when they can.
    QString problem;
};

// Never throws: unusable settings leave `problem` set so that the writer can
// still draft and copy a report.
FeedbackConfig read_feedback_config(const QString &root);
FeedbackConfig parse_feedback_config(const QByteArray &bytes, const QString &directory);

// An endpoint as it may be logged: scheme, host, port and path, no query.
QString loggable_endpoint(const QUrl &endpoint);

} // namespace ombrine
