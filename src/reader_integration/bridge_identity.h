#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <string>

namespace ombrine::reader {

// The bridge's self-signed certificate, which devices and other installations
// pin by its fingerprint.
struct BridgeIdentity
{
    QSslCertificate certificate;
    QSslKey key;
    std::string fingerprint;
};

// Reads lan-cert.pem and lan-key.pem from `folder`, making both anew when
// either is missing or unreadable. The key file is created readable by its
// owner alone. Throws UserError when neither works.
BridgeIdentity load_or_create_identity(const QString &folder);

// SHA-256 of the certificate's DER form, 64 lower-case hex digits; empty for
// no certificate.
std::string certificate_fingerprint(const QSslCertificate &certificate);

} // namespace ombrine::reader
