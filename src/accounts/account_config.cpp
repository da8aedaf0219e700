/*
 * Turns the accounts.json settings into an AccountConfig. read_account_config finds and
 * size-limits the file, and parse_account_config reads its string members with defaults.
 * service_base cuts each address down to a bare https origin, and trusted_tls adds any PEM
 * certificates to the default TLS settings. An AccountError passes through unchanged, and any
 * other std::exception raised while parsing becomes AccountError with the not-available text.
 * vault_key and vault_path derive a separate vault file for each project id.
 */
#include "accounts/account_config.h"

#include "accounts/account_error.h"
#include "common/deployment.h"
#include "common/json.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSslCertificate>

namespace ombrine {

QString service_base(const QString &address)
{
    // StrictMode makes a malformed address invalid instead of letting it be repaired silently.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("https") || url.host().isEmpty())
        return {};
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.hasQuery() || url.hasFragment())
        return {};
    if (!url.path().isEmpty() && url.path() != QStringLiteral("/"))
        return {};
    QString base = url.toString(QUrl::FullyEncoded);
    // Stripping the trailing "/" lets callers join paths with a leading "/" without doubling it.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QSslConfiguration trusted_tls(const QString &ca_file)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (ca_file.isEmpty())
        return tls;
    QFile file(ca_file);
    // The 4 MiB cap is checked before readAll, so an oversized file is refused without being
    // loaded.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4 * 1024 * 1024)
        throw UserError(QStringLiteral("The trusted certificates \"%1\" could not be read.").arg(ca_file));
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (certificates.isEmpty())
        throw UserError(QStringLiteral("The trusted certificates \"%1\" hold no certificate.").arg(ca_file));
    tls.addCaCertificates(certificates);
    return tls;
}

AccountConfig parse_account_config(const QByteArray &bytes, const QString &directory)
{
    try {
        const Json json = parse_json(bytes, "account settings");
        if (!json.is_object())
            throw AccountError(account_text::NOT_AVAILABLE);
        // An absent key gives the fallback. A present key that is not a string, such as null or a
        // number, throws.
        auto text = [&json](const char *key, const char *fallback) -> QString {
            const Json *value = member_or_null(json, key);
            if (!value)
                return QString::fromUtf8(fallback);
            if (!value->is_string())
                throw AccountError(account_text::NOT_AVAILABLE);
            return QString::fromStdString(value->get<std::string>());
        };
        AccountConfig config;
        // accountsUrl has no default, so a missing one ends up empty and is refused below.
        config.endpoint = service_base(text("accountsUrl", ""));
        // Trimming makes a whitespace-only key or id empty, so it is refused like a missing one.
        config.firebase_api_key = text("firebaseApiKey", "").trimmed().toStdString();
        config.firebase_project_id = text("firebaseProjectId", "").trimmed().toStdString();
        config.identity_toolkit_url = service_base(text("identityToolkitUrl", DEFAULT_IDENTITY_TOOLKIT_URL));
        config.secure_token_url = service_base(text("secureTokenUrl", DEFAULT_SECURE_TOKEN_URL));
        if (config.endpoint.isEmpty() || config.identity_toolkit_url.isEmpty() || config.secure_token_url.isEmpty()
            || config.firebase_api_key.empty() || config.firebase_project_id.empty())
            throw AccountError(account_text::NOT_AVAILABLE);
        QString ca = text("caCertificates", "");
        // A relative caCertificates path is taken from the folder holding accounts.json, not from
        // the working directory.
        if (!ca.isEmpty() && QFileInfo(ca).isRelative())
            ca = QDir(directory).filePath(ca);
        config.tls = trusted_tls(ca);
        return config;
    } catch (const AccountError &) {
        throw;
    } catch (const std::exception &) {
        throw AccountError(account_text::NOT_AVAILABLE);
    }
}

AccountConfig read_account_config(const QString &root)
{
    const QString path = deployment_file(root, QStringLiteral("accounts.json"));
    QFile file(path);
    // Files over 1 MiB are refused before they are read.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        throw AccountError(account_text::NOT_AVAILABLE);
    return parse_account_config(file.readAll(), QFileInfo(path).absolutePath());
}

QString vault_key(const std::string &firebase_project_id)
{
    const QByteArray digest
        = QCryptographicHash::hash(QByteArray::fromStdString(firebase_project_id), QCryptographicHash::Sha256);
    // Example: the 32-byte digest gives 64 lowercase hex digits, and only the first 24 are kept.
    return QString::fromLatin1(digest.toHex().left(24));
}

QString vault_path(const QString &data_location, const std::string &firebase_project_id)
{
    return QDir(data_location)
        .filePath(QStringLiteral("accounts/") + vault_key(firebase_project_id) + QStringLiteral(".dat"));
}

} // namespace ombrine
