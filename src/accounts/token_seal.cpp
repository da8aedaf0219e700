/*
 * Seals and opens tokens with AES-256-GCM through OpenSSL's EVP interface, and supplies random
 * 32-byte keys for it. seal_token writes a four-byte marker, a 12-byte nonce, the ciphertext and a
 * 16-byte tag. open_token splits that layout apart and lets the GCM tag check decide whether
 * bytes, key and context belong together. Sealing failures throw UserError. Anything wrong while
 * opening throws CredentialProtector::Unreadable, so callers can tell an unreadable record from a
 * failed sealing step.
 */
#include "accounts/token_seal.h"

#include "accounts/credential_protector.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace ombrine {
namespace {

constexpr char MAGIC[] = "OMV1";
constexpr int MAGIC_BYTES = 4;
constexpr int NONCE_BYTES = 12;
constexpr int TAG_BYTES = 16;

using Cipher = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Wraps a fresh EVP context in a unique_ptr so it is freed on every exit, including the throws in
// seal_token and open_token.
Cipher new_cipher()
{
    Cipher cipher(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!cipher)
        throw UserError("The account could not be sealed on this computer.");
    return cipher;
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

unsigned char *bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

} // namespace

QByteArray random_seal_key()
{
    QByteArray key(SEAL_KEY_BYTES, Qt::Uninitialized);
    // RAND_bytes returns 1 only on success; on any other result the key bytes stay uninitialised,
    // so sealing stops instead of returning them.
    if (RAND_bytes(bytes(key), SEAL_KEY_BYTES) != 1)
        throw UserError("The account could not be sealed on this computer.");
    return key;
}

QByteArray seal_token(const QByteArray &key, const QByteArray &plain, const QByteArray &context)
{
    if (key.size() != SEAL_KEY_BYTES)
        throw UserError("The account could not be sealed on this computer.");
    QByteArray nonce(NONCE_BYTES, Qt::Uninitialized);
    if (RAND_bytes(bytes(nonce), NONCE_BYTES) != 1)
        throw UserError("The account could not be sealed on this computer.");
    Cipher cipher = new_cipher();
    // GCM is a stream mode, so the ciphertext is as long as the plaintext; the extra 16 bytes are
    // headroom that the truncate below cuts off.
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    int written = 0;
    int final_bytes = 0;
    QByteArray tag(TAG_BYTES, Qt::Uninitialized);
    // The order is required: choose the cipher, set the 12-byte nonce length before loading key
    // and nonce, feed the context as additional authenticated data with a null output buffer
    // before any plaintext, then read the tag only after Final.
    if (EVP_EncryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_IVLEN, NONCE_BYTES, nullptr) != 1
        || EVP_EncryptInit_ex(cipher.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1
        || EVP_EncryptUpdate(cipher.get(), nullptr, &written, bytes(context), int(context.size())) != 1
        || EVP_EncryptUpdate(cipher.get(), bytes(out), &written, bytes(plain), int(plain.size())) != 1
        || EVP_EncryptFinal_ex(cipher.get(), bytes(out) + written, &final_bytes) != 1
        || EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_GET_TAG, TAG_BYTES, tag.data()) != 1)
        throw UserError("The account could not be sealed on this computer.");
    out.truncate(written + final_bytes);
    // For a 5-byte token the result is 4 + 12 + 5 + 16 = 37 bytes.
    return QByteArray(MAGIC, MAGIC_BYTES) + nonce + out + tag;
}

QByteArray open_token(const QByteArray &key, const QByteArray &sealed, const QByteArray &context)
{
    // 32 bytes is the smallest possible record: marker, nonce and tag around an empty body.
    // Shorter input, a wrong marker or a key of the wrong size all read as unreadable.
    if (key.size() != SEAL_KEY_BYTES || sealed.size() < MAGIC_BYTES + NONCE_BYTES + TAG_BYTES
        || !sealed.startsWith(QByteArray(MAGIC, MAGIC_BYTES)))
        throw CredentialProtector::Unreadable("The saved account is not sealed for this computer.");
    const QByteArray nonce = sealed.mid(MAGIC_BYTES, NONCE_BYTES);
    const QByteArray body
        = sealed.mid(MAGIC_BYTES + NONCE_BYTES, sealed.size() - MAGIC_BYTES - NONCE_BYTES - TAG_BYTES);
    // The tag must be set before DecryptFinal, which is where GCM compares it; a different key, a
    // different context or any altered byte fails there.
    QByteArray tag = sealed.right(TAG_BYTES);
    Cipher cipher = new_cipher();
    QByteArray out(body.size() + 16, Qt::Uninitialized);
    int written = 0;
    int final_bytes = 0;
    if (EVP_DecryptInit_ex(cipher.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_IVLEN, NONCE_BYTES, nullptr) != 1
        || EVP_DecryptInit_ex(cipher.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1
        || EVP_DecryptUpdate(cipher.get(), nullptr, &written, bytes(context), int(context.size())) != 1
        || EVP_DecryptUpdate(cipher.get(), bytes(out), &written, bytes(body), int(body.size())) != 1
        || EVP_CIPHER_CTX_ctrl(cipher.get(), EVP_CTRL_GCM_SET_TAG, TAG_BYTES, tag.data()) != 1
        || EVP_DecryptFinal_ex(cipher.get(), bytes(out) + written, &final_bytes) != 1)
        throw CredentialProtector::Unreadable("The saved account is not sealed for this computer.");
    // Reached only after the tag matched, so the returned plaintext passed authentication.
    out.truncate(written + final_bytes);
    return out;
}

} // namespace ombrine
