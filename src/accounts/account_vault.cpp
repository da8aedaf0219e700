/*
 * Keeps one refresh token per vault file, sealed by a CredentialProtector. load first checks a
 * process-wide map of tokens kept in memory, then reads and unseals the file. An unreadable file
 * is deleted, while an unreachable store leaves it in place. save with no token or an empty one
 * clears both the map entry and the file. Otherwise it seals and writes atomically, falling back
 * to the map when the protector reports Unavailable. Every AccountVault in the process shares that
 * map, keyed by absolute path.
 */
#include "accounts/account_vault.h"

#include "accounts/account_error.h"
#include "accounts/credential_protector.h"
#include "common/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <mutex>

namespace ombrine {
namespace {

// Tokens that found no secure store, per vault file, for this run only.
struct MemoryTokens
{
    // Guards the map, since vaults on different threads may reach it at the same time.
    std::mutex mutex;
    std::map<QString, std::string> tokens;
};

MemoryTokens &memory()
{
    static MemoryTokens tokens;
    return tokens;
}

std::optional<std::string> remembered(const QString &path)
{
    std::lock_guard lock(memory().mutex);
    const auto found = memory().tokens.find(path);
    if (found == memory().tokens.end())
        return std::nullopt;
    return found->second;
}

// A nullopt token erases the entry rather than storing an empty one.
void remember(const QString &path, const std::optional<std::string> &token)
{
    std::lock_guard lock(memory().mutex);
    if (token)
        memory().tokens[path] = *token;
    else
        memory().tokens.erase(path);
}

constexpr qint64 MAX_VAULT_BYTES = 64 * 1024;

} // namespace

AccountVault::AccountVault(QString path, std::shared_ptr<CredentialProtector> protector)
    : m_path(QFileInfo(path).absoluteFilePath())
    , m_protector(std::move(protector))
{
}

std::optional<std::string> AccountVault::load()
{
    // A token kept in memory wins over the file, which may still hold an older sealed token.
    if (std::optional<std::string> token = remembered(m_path))
        return token;
    // Opened first and asked about afterwards: QFile::exists() can miss a vault
    // that another save is renaming into place at that moment.
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(m_path))
            return std::nullopt;
        throw AccountError(account_text::VAULT_UNREADABLE);
    }
    // One byte past the limit is read, so an oversized file can be told apart from one exactly at
    // the limit.
    const QByteArray sealed = file.read(MAX_VAULT_BYTES + 1);
    file.close();
    try {
        if (sealed.size() > MAX_VAULT_BYTES)
            throw CredentialProtector::Unreadable("The saved account is damaged.");
        const QByteArray token = m_protector->unprotect(sealed);
        if (token.isEmpty())
            throw CredentialProtector::Unreadable("The saved account is empty.");
        return token.toStdString();
    } catch (const CredentialProtector::Unreadable &) {
        remove_quietly(m_path);
        throw AccountError(account_text::VAULT_UNREADABLE);
    } catch (const CredentialProtector::Unavailable &) {
        throw AccountError(account_text::VAULT_UNREADABLE);
    }
}

void AccountVault::save(const std::optional<std::string> &token)
{
    // An empty token counts as signing out.
    if (!token || token->empty()) {
        remember(m_path, std::nullopt);
        if (QFileInfo::exists(m_path) && !QFile::remove(m_path))
            throw UserError(QStringLiteral("Could not remove the saved account \"%1\".").arg(m_path));
        return;
    }
    QByteArray sealed;
    try {
        sealed = m_protector->protect(QByteArray::fromStdString(*token));
    } catch (const CredentialProtector::Unavailable &) {
        remember(m_path, token);
        return;
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    write_file_atomically(m_path, sealed, true);
    // After a successful write the file is authoritative, so a token held in memory from earlier
    // is dropped.
    remember(m_path, std::nullopt);
}

bool AccountVault::holds_token() const
{
    return remembered(m_path).has_value() || QFileInfo::exists(m_path);
}

bool AccountVault::memory_only() const
{
    return remembered(m_path).has_value();
}

} // namespace ombrine
