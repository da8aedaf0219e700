#pragma once

#include <QByteArray>

namespace ombrine {

inline constexpr int SEAL_KEY_BYTES = 32;

// AES-256-GCM with a fresh random 96-bit nonce per seal: "OMV1", nonce,
// ciphertext, 128-bit tag. `context` is authenticated, not stored, so a sealed
// token opens only for the vault it was written for.
QByteArray seal_token(const QByteArray &key, const QByteArray &plain, const QByteArray &context);
// Throws CredentialProtector::Unreadable when the bytes were not sealed with
// this key and context.
QByteArray open_token(const QByteArray &key, const QByteArray &sealed, const QByteArray &context);
QByteArray random_seal_key();

} // namespace ombrine
