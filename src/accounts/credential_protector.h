#pragma once

#include "common/errors.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace ombrine {

// Seals the account's refresh token for the current user of this computer,
// without prompts. One protector serves one vault (its key name `h`).
class CredentialProtector
{
public:
    // No secure store can be reached (no session bus, no service, a locked store
    // that would need a prompt). Nothing may be written in its place.
    class Unavailable : public UserError
    {
    public:
        using UserError::UserError;
    };
    // The store answered but the sealed bytes cannot be opened: the key is gone
    // or the bytes were changed.
    class Unreadable : public UserError
    {
    public:
        using UserError::UserError;
    };

    virtual ~CredentialProtector();
    virtual QByteArray protect(const QByteArray &secret) = 0;
    virtual QByteArray unprotect(const QByteArray &sealed) = 0;
};

// The protector of this system: the desktop's secret store on Linux, the data
// protection API of the logged-on user on Windows.
std::shared_ptr<CredentialProtector> platform_protector(const QString &h);

} // namespace ombrine
