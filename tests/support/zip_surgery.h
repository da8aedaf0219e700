#pragma once

// Edits the headers of a ZIP archive in place, to build packages that lie.

#include <QByteArray>

#include <cstdint>
#include <string>

namespace ombrine::test {

inline void put_u32(QByteArray &bytes, qsizetype at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

// Sets the declared uncompressed size of `entry` in both its local and its
// central header.
inline void set_declared_size(QByteArray &zip, const std::string &entry, std::uint32_t size)
{
    const QByteArray name = QByteArray::fromStdString(entry);
    for (qsizetype at = 0; (at = zip.indexOf("PK", at)) >= 0; at += 2) {
        if (at + 46 > zip.size())
            break;
        if (zip[at + 2] == 3 && zip[at + 3] == 4 && zip.mid(at + 30, name.size()) == name)
            put_u32(zip, at + 22, size);
        else if (zip[at + 2] == 1 && zip[at + 3] == 2 && zip.mid(at + 46, name.size()) == name)
            put_u32(zip, at + 24, size);
    }
}

// Renames an entry (same length names only) in every header.
inline void rename_entry(QByteArray &zip, const std::string &from, const std::string &to)
{
    const QByteArray a = QByteArray::fromStdString(from);
    const QByteArray b = QByteArray::fromStdString(to);
    Q_ASSERT(a.size() == b.size());
    for (qsizetype at = 0; (at = zip.indexOf(a, at)) >= 0; at += a.size())
        zip.replace(at, a.size(), b);
}

} // namespace ombrine::test
