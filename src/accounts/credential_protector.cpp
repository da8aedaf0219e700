/*
 * Picks the protector at compile time. Windows uses the data protection API and ignores `h`. Other
 * systems use the secret service store, keyed by `h`.
 */
#include "accounts/credential_protector.h"

#ifdef _WIN32
#include "accounts/dpapi_protector.h"
#else
#include "accounts/secret_service_protector.h"
#endif

namespace ombrine {

CredentialProtector::~CredentialProtector() = default;

std::shared_ptr<CredentialProtector> platform_protector(const QString &h)
{
#ifdef _WIN32
    Q_UNUSED(h);
    return std::make_shared<DpapiProtector>();
#else
    return std::make_shared<SecretServiceProtector>(h);
#endif
}

} // namespace ombrine
