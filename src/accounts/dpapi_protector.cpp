/*
 * Seals and opens tokens with the Windows data protection API of the logged-on user. Neither call
 * can prompt. A failed protect throws Unavailable, so the vault keeps the token in memory only. A
 * failed unprotect throws Unreadable, so the vault deletes the file.
 */
#include "accounts/dpapi_protector.h"

#include <windows.h>
#include <dpapi.h>

namespace ombrine {
namespace {

// Copies the buffer allocated by the API, then wipes and frees it so no plaintext copy is left
// behind.
QByteArray take(DATA_BLOB &blob)
{
    QByteArray out(reinterpret_cast<const char *>(blob.pbData), qsizetype(blob.cbData));
    SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return out;
}

DATA_BLOB blob_of(const QByteArray &data)
{
    DATA_BLOB blob;
    blob.pbData = reinterpret_cast<BYTE *>(const_cast<char *>(data.constData()));
    blob.cbData = DWORD(data.size());
    return blob;
}

} // namespace

QByteArray DpapiProtector::protect(const QByteArray &secret)
{
    DATA_BLOB in = blob_of(secret);
    DATA_BLOB out {};
    // CRYPTPROTECT_UI_FORBIDDEN makes the call fail rather than show any prompt.
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        throw Unavailable("Windows could not protect the account on this computer.");
    return take(out);
}

QByteArray DpapiProtector::unprotect(const QByteArray &sealed)
{
    DATA_BLOB in = blob_of(sealed);
    DATA_BLOB out {};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        throw Unreadable("Windows could not access your saved account. Please sign in again.");
    return take(out);
}

} // namespace ombrine
