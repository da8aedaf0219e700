/*
 * Computes SHA-256 through OpenSSL's EVP interface, whole or piece by piece, and compares secrets
 * in constant time.
 */
#include "common/hashing.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace ombrine {

// OpenSSL's digest uses the processor's SHA extensions; whole packages and
// manuscripts are hashed on every save and preflight.
QByteArray sha256_hex(const QByteArray &bytes)
{
    Sha256 hash;
    hash.add(bytes);
    return hash.hex();
}

Sha256::Sha256()
    : m_context(EVP_MD_CTX_new())
{
    // A context that cannot be allocated or initialised throws std::runtime_error, not UserError.
    if (!m_context || EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(m_context);
}

void Sha256::add(const char *data, std::size_t size)
{
    if (size > 0)
        EVP_DigestUpdate(m_context, data, size);
}

QByteArray Sha256::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Finalises the context; for SHA-256 length is 32, which gives 64 hex digits.
    EVP_DigestFinal_ex(m_context, digest, &length);
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

bool same_secret(std::string_view a, std::string_view b)
{
    // Differing lengths return at once; only contents of equal length are compared in constant
    // time.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace ombrine
