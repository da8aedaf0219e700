#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ombrine {

struct ZipEntryInfo
{
    std::string name;
    std::uint64_t declared_size = 0;
    std::uint64_t index = 0;
    std::uint64_t compressed_size = 0;
    bool stored = true; // no compression
    bool encrypted = false;
};

// Read access to a ZIP archive held in memory or in a file. Nothing is inflated
// until read() is called, so callers check the listing against their limits
// first; read() never inflates past the entry's declared size.
class ZipReader
{
public:
    // `label` names the archive in error messages ("document", "Word document").
    static ZipReader from_bytes(QByteArray bytes, const QString &label);
    static ZipReader from_file(const QString &path, const QString &label);

    ZipReader(ZipReader &&) noexcept;
    ZipReader &operator=(ZipReader &&) noexcept;
    ~ZipReader();

    const std::vector<ZipEntryInfo> &entries() const;
    std::uint64_t total_declared_size() const;
    // Inflates one entry; throws UserError when the data is damaged or longer
    // than declared.
    QByteArray read(const ZipEntryInfo &entry) const;

private:
    struct Impl;
    explicit ZipReader(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

struct ZipWriteEntry
{
    std::string name;
    QByteArray data;
    bool stored = false; // true: no compression (deflate otherwise)
};

// Builds a whole archive in memory, entries in the given order, no directory
// entries. The caller decides how the bytes reach the disk.
QByteArray write_zip(const std::vector<ZipWriteEntry> &entries);

} // namespace ombrine
