#pragma once

#include "accounts/credential_protector.h"

namespace ombrine {

// Windows: the data protection API of the logged-on user, never prompting.
class DpapiProtector : public CredentialProtector
{
public:
    QByteArray protect(const QByteArray &secret) override;
    QByteArray unprotect(const QByteArray &sealed) override;
};

} // namespace ombrine
