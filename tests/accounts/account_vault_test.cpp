/*
 * Exercises AccountVault, which keeps one refresh token per file sealed through a
 * CredentialProtector, and the seal_token/open_token pair beneath it. Each fixture instance owns a
 * temporary directory, a FakeProtector whose `available` flag tests switch off and on, and a vault
 * at accounts/0123.dat inside it. Tests open further vaults on the same path to check what
 * outlives one instance: the sealed file when the store works, and a token shared in memory per
 * path when it does not. Damaged files are deleted, while an unreachable store leaves the file for
 * a later run.
 */
#include "accounts/account_error.h"
#include "accounts/account_vault.h"
#include "accounts/token_seal.h"
#include "fake_account_service.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace ombrine;
using namespace ombrine::test;

namespace {

class AccountVaultTest : public ::testing::Test
{
protected:
    // Declared first because members initialise in declaration order: path needs the directory,
    // and the vault needs both path and protector already built.
    QTemporaryDir dir;
    // Shared so a test can flip `available` after the vault exists, and so every vault opened in a
    // test uses the same fake store.
    std::shared_ptr<FakeProtector> protector = std::make_shared<FakeProtector>();
    QString path = dir.filePath("accounts/0123.dat");
    AccountVault vault { path, protector };

    // Reads the raw bytes so tests can search them for the plain token; a missing or unopenable
    // file yields an empty array.
    QByteArray file_bytes() const
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    // Includes hidden entries so that a leftover temporary file written beside the vault would
    // also be listed.
    QStringList folder() const { return QDir(dir.filePath("accounts")).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(AccountVaultTest, KeepsOnlyTheSealedTokenReadableByItsOwner)
{
    EXPECT_EQ(vault.load(), std::nullopt);
    vault.save(std::string("refresh-token-123"));
    // The file must hold only the sealed form, never the token's plain bytes.
    EXPECT_FALSE(file_bytes().contains("refresh-token-123"));
    // All group and other bits; masking the file's permissions with them must leave nothing set.
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions()) << "readable by its owner alone";
    // A fresh vault has no in-memory state, so reading the token back proves it came from the
    // file.
    EXPECT_EQ(AccountVault(path, protector).load(), "refresh-token-123");
    EXPECT_FALSE(vault.memory_only());

    vault.save(std::nullopt);
    EXPECT_FALSE(QFile::exists(path));
    vault.save(std::nullopt); // a missing file is fine
    EXPECT_EQ(vault.load(), std::nullopt);
}

TEST_F(AccountVaultTest, AnUnreadableVaultIsDeletedSoTheWriterCanSignInAgain)
{
    QDir().mkpath(dir.filePath("accounts"));
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("sealed for another user");
    damaged.close();
    try {
        vault.load();
        FAIL();
    } catch (const AccountError &error) {
        EXPECT_EQ(error.message(), QString::fromUtf8(account_text::VAULT_UNREADABLE));
    }
    // After the failed load the file is gone and the vault holds no token, unlike the
    // unreachable-store case below, where the file stays.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(vault.holds_token());
}

TEST_F(AccountVaultTest, AnUnreachableStoreKeepsTheFileForALaterRun)
{
    vault.save(std::string("kept"));
    protector->available = false;
    // The store being down makes load throw, yet the file is not treated as damaged and survives.
    EXPECT_THROW(vault.load(), AccountError);
    EXPECT_TRUE(QFile::exists(path));
    protector->available = true;
    EXPECT_EQ(vault.load(), "kept");
}

TEST_F(AccountVaultTest, WithoutASecureStoreTheTokenLivesInMemoryForThisRunOnly)
{
    // The store is unavailable before the first save, so nothing is sealed to disk.
    protector->available = false;
    vault.save(std::string("in-memory"));
    EXPECT_TRUE(folder().isEmpty()) << folder().join(", ").toStdString();
    EXPECT_TRUE(vault.memory_only());
    // The dialog, the upload and the hub each open their own vault of the same file.
    AccountVault other(path, protector);
    // A separate instance sees the token, so the in-memory copy is tied to the path rather than to
    // one vault object.
    EXPECT_TRUE(other.holds_token());
    EXPECT_EQ(other.load(), "in-memory");
    // Clearing through one instance clears it for every instance on that path.
    other.save(std::nullopt);
    EXPECT_FALSE(vault.holds_token());
}

TEST_F(AccountVaultTest, ConcurrentSaversNeverTearTheFile)
{
    // Seeded first because the reader counts a missing token as a failure, so the file must exist
    // before the threads start.
    vault.save(std::string("token-start"));
    std::atomic_bool failed { false };
    // Each thread uses its own vault instance and writes 150 distinct tokens.
    auto saver = [&](const char *prefix) {
        AccountVault own(path, protector);
        for (int i = 0; i < 150; ++i)
            own.save(std::string(prefix) + std::to_string(i));
    };
    std::thread dialog(saver, "dialog-");
    std::thread upload(saver, "upload-");
    std::thread reader([&] {
        AccountVault own(path, protector);
        // Stops at the first failure; otherwise up to 300 loads race the two writers.
        for (int i = 0; i < 300 && !failed; ++i) {
            try {
                const std::optional<std::string> token = own.load();
                // Every token ever written contains '-', so a missing token or one without it
                // means the reader saw a partial or mixed file.
                if (!token || token->find('-') == std::string::npos)
                    failed = true;
            } catch (const std::exception &) {
                failed = true;
            }
        }
    });
    dialog.join();
    upload.join();
    reader.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(folder(), QStringList({ "0123.dat" })) << "no temporary file is left behind";
}

// Sealing binds the token to the key and to a per-vault label, and opening refuses anything else
// with CredentialProtector::Unreadable.
TEST(TokenSeal, OpensOnlyUntouchedBytesForTheSameVault)
{
    const QByteArray key = random_seal_key();
    const QByteArray sealed = seal_token(key, "refresh-token", "vault a");
    EXPECT_EQ(open_token(key, sealed, "vault a"), "refresh-token");
    EXPECT_FALSE(sealed.contains("refresh-token"));
    // Sealing the same token twice with the same key and label must still give different bytes.
    EXPECT_NE(seal_token(key, "refresh-token", "vault a"), sealed) << "every seal uses a fresh nonce";
    EXPECT_THROW(open_token(key, sealed, "vault b"), CredentialProtector::Unreadable);
    EXPECT_THROW(open_token(random_seal_key(), sealed, "vault a"), CredentialProtector::Unreadable);
    // The first 20 bytes alone must be refused rather than read partly.
    EXPECT_THROW(open_token(key, sealed.left(20), "vault a"), CredentialProtector::Unreadable);
    for (qsizetype at = 0; at < sealed.size(); ++at) {
        QByteArray changed = sealed;
        // Flips only the lowest bit of one byte per pass, so each position of the sealed form is
        // checked on its own and every one must be refused.
        changed[at] = char(changed[at] ^ 0x01);
        EXPECT_THROW(open_token(key, changed, "vault a"), CredentialProtector::Unreadable) << "byte " << at;
    }
}

} // namespace
