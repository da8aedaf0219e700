#pragma once

#include <QByteArray>

namespace ombrine {

// Lower-case hexadecimal SHA-256, the form every stored checksum uses.
QByteArray sha256_hex(const QByteArray &bytes);

} // namespace ombrine
