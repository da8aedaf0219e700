#pragma once

#include "accounts/credential_protector.h"

namespace ombrine {

// Linux: a random 256-bit key kept in the desktop's secret store (attributes
// "program" and "h"), the token sealed with it. Locked stores are never
// unlocked and no store is created, since either could prompt; such a store
// counts as unavailable.
class SecretServiceProtector : public CredentialProtector
{
public:
    explicit SecretServiceProtector(const QString &h);
    QByteArray protect(const QByteArray &secret) override;
    QByteArray unprotect(const QByteArray &sealed) override;

private:
    QString m_h;
};

} // namespace ombrine
