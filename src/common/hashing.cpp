#include "common/hashing.h"

#include <QCryptographicHash>

namespace ombrine {

QByteArray sha256_hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace ombrine
