/*
 * Turns feedback.json into a FeedbackConfig for sending reports. read_feedback_config finds the
 * file and bounds its size, then parse_feedback_config checks its contents. Each failure sets
 * `problem` instead of throwing, starting from the default TLS configuration. loggable_endpoint
 * removes the URL parts that must stay out of logs.
 */
#include "help/feedback_config.h"

#include "accounts/account_config.h"
#include "common/deployment.h"
#include "common/errors.h"
#include "common/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ombrine {
namespace {

const char *const NEEDS_HTTPS = "Feedback needs a public HTTPS endpoint";

} // namespace

FeedbackConfig parse_feedback_config(const QByteArray &bytes, const QString &directory)
{
    FeedbackConfig config;
    // This default stays in place unless a usable caCertificates file replaces it.
    config.tls = QSslConfiguration::defaultConfiguration();
    Json json;
    try {
        json = parse_json(bytes, "feedback settings");
    } catch (const std::exception &) {
        config.problem = QString::fromLatin1(NEEDS_HTTPS);
        return config;
    }
    const Json email = value_or(json, "supportEmail", Json());
    // The default address is replaced only by a non-empty string.
    if (email.is_string() && !email.get<std::string>().empty())
        config.support_email = QString::fromStdString(email.get<std::string>()).trimmed();
    const Json endpoint = value_or(json, "endpoint", Json(""));
    // A non-string endpoint becomes an empty URL, which fails the check below.
    config.endpoint = QUrl(
        endpoint.is_string() ? QString::fromStdString(endpoint.get<std::string>()) : QString(), QUrl::StrictMode);
    if (!config.endpoint.isValid() || config.endpoint.scheme() != QStringLiteral("https")
        || config.endpoint.host().isEmpty() || !config.endpoint.userInfo().isEmpty()) {
        config.problem = QString::fromLatin1(NEEDS_HTTPS);
        return config;
    }
    const Json ca = value_or(json, "caCertificates", Json(""));
    if (ca.is_string() && !ca.get<std::string>().empty()) {
        QString file = QString::fromStdString(ca.get<std::string>());
        // A relative path is read against the folder that holds the settings file. For example,
        // "ca.pem" means the file next to feedback.json.
        if (QFileInfo(file).isRelative())
            file = QDir(directory).filePath(file);
        try {
            config.tls = trusted_tls(file);
        } catch (const std::exception &error) {
            // The endpoint stays set, but the non-empty `problem` stops sending.
            config.problem = error_text(error);
        }
    }
    return config;
}

FeedbackConfig read_feedback_config(const QString &root)
{
    const QString path = deployment_file(root, QStringLiteral("feedback.json"));
    QFile file(path);
    // Files over 1 MiB are rejected before any bytes are read.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024) {
        FeedbackConfig config;
        config.problem = QString::fromLatin1(NEEDS_HTTPS);
        return config;
    }
    return parse_feedback_config(file.readAll(), QFileInfo(path).absolutePath());
}

QString loggable_endpoint(const QUrl &endpoint)
{
    return endpoint.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString(QUrl::FullyEncoded);
}

} // namespace ombrine
