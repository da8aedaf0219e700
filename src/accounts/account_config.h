#pragma once

#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <string>

namespace ombrine {

// The deployment settings of the account services, from accounts.json. Every
// address is a setting so that a deployment (or a test) can point the program
// at its own services; certificate checks stay on whatever they name.
struct AccountConfig
{
    QString endpoint; // the account service, without a trailing "/"
    std::string firebase_api_key;
    std::string firebase_project_id;
    QString identity_toolkit_url; // sign-up, sign-in and e-mail actions
    QString secure_token_url; // refresh-token exchange
    // The system's trusted certificates plus those of `caCertificates`.
    QSslConfiguration tls;
};

inline constexpr const char *DEFAULT_IDENTITY_TOOLKIT_URL = "https://identitytoolkit.googleapis.com";
inline constexpr const char *DEFAULT_SECURE_TOKEN_URL = "https://securetoken.googleapis.com";

// Reads accounts.json (the OMBRINE_CONFIG_DIR copy or the shipped one). Any
// unreadable, malformed or refused setting throws AccountError with the
// not-available message.
AccountConfig read_account_config(const QString &root);
// `directory` resolves a relative `caCertificates`.
AccountConfig parse_account_config(const QByteArray &bytes, const QString &directory);

// An https address with a host, no user name, password, query or fragment, and
// an empty path or "/"; returned without the trailing "/", or empty when refused.
QString service_base(const QString &address);

// TLS settings trusting the system's certificates and those in the PEM file
// `ca_file` (none when empty). Peer verification is never relaxed. Throws
// UserError when the file cannot be read or holds no certificate.
QSslConfiguration trusted_tls(const QString &ca_file);

// "accounts/<h>.dat" under `data_location`: h is the first 24 hexadecimal digits
// of the SHA-256 of the UTF-8 project id.
QString vault_key(const std::string &firebase_project_id);
QString vault_path(const QString &data_location, const std::string &firebase_project_id);

} // namespace ombrine
