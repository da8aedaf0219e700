#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace ombrine {

class CredentialProtector;

// The stored refresh token of one account configuration. The file holds only
// the sealed token and is replaced by an atomic rename, so a concurrent reader
// sees the old or the new token. When no secure store is reachable nothing is
// written: the token is kept in this process's memory for the rest of the run,
// where every vault of the same file (dialog, upload, hub) finds it.
class AccountVault
{
public:
    AccountVault(QString path, std::shared_ptr<CredentialProtector> protector);

    const QString &path() const { return m_path; }

    // Throws AccountError (the "could not access your saved account" message)
    // when the file cannot be opened: the key is lost or the bytes are damaged,
    // in which case the file is deleted, or the store cannot be reached now, in
    // which case it is kept for a later run.
    std::optional<std::string> load();
    // Nothing deletes the token. Throws UserError when the file cannot be written.
    void save(const std::optional<std::string> &token);

    // A token is kept (a file or this run's memory); nothing is decrypted.
    bool holds_token() const;
    // The last save found no secure store: the token lasts for this run only.
    bool memory_only() const;

private:
    QString m_path;
    std::shared_ptr<CredentialProtector> m_protector;
};

} // namespace ombrine
