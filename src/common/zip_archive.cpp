/*
 * Reads ZIP archives held wholly in memory and writes new ones into memory, using libzip.
 * ZipReader::from_bytes keeps the bytes in its Impl, opens them read-only and lists every entry
 * with its declared sizes, compression method and encryption flag. read then inflates one entry
 * and checks it against its declared size. Each libzip failure becomes a UserError that uses the
 * caller's label and says the original file was not changed. write_zip builds an archive in a
 * growing buffer source and copies the bytes out after closing.
 */
#include "common/zip_archive.h"

#include "common/errors.h"

#include <QFile>

#include <ctime>
#include <zip.h>

namespace ombrine {

struct ZipReader::Impl
{
    QByteArray bytes; // keeps the buffer alive for zip_source_buffer
    QString label;
    zip_t *archive = nullptr;
    std::vector<ZipEntryInfo> entries;
    std::uint64_t total = 0;

    ~Impl()
    {
        // zip_discard closes the archive without writing anything, as a read-only archive needs.
        if (archive)
            zip_discard(archive);
    }

    [[noreturn]] void damaged(const std::string &detail = {}) const
    {
        QString message = QStringLiteral("The %1 is damaged and cannot be read").arg(label);
        if (!detail.empty())
            message += QStringLiteral(" (%1)").arg(QString::fromStdString(detail));
        message += QStringLiteral(". Original file was not changed.");
        throw UserError(message);
    }

    void list()
    {
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        if (count < 0)
            damaged();
        // The reservation is capped, so a huge entry count from a damaged directory cannot force a
        // large allocation up front.
        entries.reserve(size_t(std::min<zip_int64_t>(count, 200000)));
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t info;
            zip_stat_init(&info);
            // ZIP_FL_ENC_GUESS lets libzip decide how to decode each entry name.
            if (zip_stat_index(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &info) != 0)
                damaged();
            ZipEntryInfo entry;
            entry.index = zip_uint64_t(i);
            entry.name = info.name ? info.name : "";
            // A field that libzip could not determine counts as 0 or false.
            entry.declared_size = (info.valid & ZIP_STAT_SIZE) ? info.size : 0;
            entry.compressed_size = (info.valid & ZIP_STAT_COMP_SIZE) ? info.comp_size : 0;
            entry.stored = (info.valid & ZIP_STAT_COMP_METHOD) && info.comp_method == ZIP_CM_STORE;
            entry.encrypted = (info.valid & ZIP_STAT_ENCRYPTION_METHOD) && info.encryption_method != ZIP_EM_NONE;
            // total is the sum of the declared sizes, known before any entry is inflated.
            total += entry.declared_size;
            entries.push_back(std::move(entry));
        }
    }
};

ZipReader::ZipReader(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
ZipReader::ZipReader(ZipReader &&) noexcept = default;
ZipReader &ZipReader::operator=(ZipReader &&) noexcept = default;
ZipReader::~ZipReader() = default;

ZipReader ZipReader::from_bytes(QByteArray bytes, const QString &label)
{
    if (bytes.isEmpty())
        throw UserError(QStringLiteral("This file is empty, not a valid %1. Original file was not changed.").arg(label));
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(bytes);
    impl->label = label;
    zip_error_t error;
    zip_error_init(&error);
    // Flag 0 means the source does not free the data; Impl::bytes owns it for as long as the
    // archive lives.
    zip_source_t *source = zip_source_buffer_create(impl->bytes.constData(), zip_uint64_t(impl->bytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        impl->damaged();
    }
    impl->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!impl->archive) {
        // A source that failed to open is still owned here and must be freed.
        zip_source_free(source);
        const int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        // A file that is not a ZIP, or one that is inconsistent, gets a plainer message; any other
        // code is reported as damage.
        if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS)
            throw UserError(QStringLiteral("This file is not a valid %1 or is damaged. Original file was not changed.").arg(label));
        impl->damaged();
    }
    zip_error_fini(&error);
    impl->list();
    return ZipReader(std::move(impl));
}

ZipReader ZipReader::from_file(const QString &path, const QString &label)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Could not open \"%1\": %2.").arg(path, file.errorString()));
    // A package is read whole into memory; its size on disk is bounded by the
    // same loading limits that bound what it may inflate to.
    if (file.size() > (qint64(1) << 30))
        throw UserError(QStringLiteral("Project exceeds safe loading limits"));
    return from_bytes(file.readAll(), label);
}

const std::vector<ZipEntryInfo> &ZipReader::entries() const { return m_impl->entries; }
std::uint64_t ZipReader::total_declared_size() const { return m_impl->total; }

QByteArray ZipReader::read(const ZipEntryInfo &entry) const
{
    zip_file_t *file = zip_fopen_index(m_impl->archive, entry.index, 0);
    if (!file)
        m_impl->damaged(entry.name);
    QByteArray out;
    // The buffer is sized from the declared size; a stream that ends early leaves filled short,
    // which the check after the loop catches.
    out.resize(qsizetype(entry.declared_size));
    zip_uint64_t filled = 0;
    while (filled < entry.declared_size) {
        // zip_fread can return fewer bytes than asked for, so the loop continues until the
        // declared size is reached or the data ends.
        const zip_int64_t got = zip_fread(file, out.data() + filled, entry.declared_size - filled);
        if (got < 0) {
            zip_fclose(file);
            m_impl->damaged(entry.name);
        }
        if (got == 0)
            break;
        filled += zip_uint64_t(got);
    }
    // One more byte must find the end: a longer stream lies about its size, and
    // reaching the end is what makes libzip verify the CRC.
    char probe;
    const zip_int64_t extra = zip_fread(file, &probe, 1);
    zip_fclose(file);
    if (filled != entry.declared_size || extra != 0)
        m_impl->damaged(entry.name);
    return out;
}

QByteArray write_zip(const std::vector<ZipWriteEntry> &entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        throw UserError("Could not prepare the archive in memory.");
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_source_free(buffer);
        zip_error_fini(&error);
        throw UserError("Could not prepare the archive in memory.");
    }
    zip_error_fini(&error);
    // Keeping the buffer source lets it outlive zip_close, which would otherwise free it with the
    // archive, so the finished bytes can be read back.
    zip_source_keep(buffer);
    // A single timestamp is used for every entry.
    const time_t stamp = std::time(nullptr);
    auto fail = [&](const std::string &name) {
        zip_discard(archive);
        zip_source_free(buffer);
        throw UserError("Could not add \"" + name + "\" to the archive.");
    };
    for (const ZipWriteEntry &entry : entries) {
        // Flag 0 means the source reads entry.data without taking ownership, so the entries must
        // stay alive until zip_close writes the archive.
        zip_source_t *data = zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        if (!data)
            fail(entry.name);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add did not take the source when it failed, so it is freed here.
            zip_source_free(data);
            fail(entry.name);
        }
        if (zip_set_file_compression(archive, zip_uint64_t(index), entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) != 0)
            fail(entry.name);
        zip_file_set_mtime(archive, zip_uint64_t(index), stamp, 0);
    }
    // zip_close writes the archive into the buffer source; when it fails the archive is still open
    // and is discarded.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        zip_source_free(buffer);
        throw UserError("Could not finish the archive in memory.");
    }
    QByteArray out;
    zip_stat_t info;
    zip_stat_init(&info);
    // The finished archive is read back through the source's own open and read calls, using the
    // size from stat.
    if (zip_source_stat(buffer, &info) == 0 && zip_source_open(buffer) == 0) {
        out.resize(qsizetype(info.size));
        const zip_int64_t got = zip_source_read(buffer, out.data(), info.size);
        zip_source_close(buffer);
        // A short read empties the result, which the check below then reports as a failure.
        if (got != zip_int64_t(info.size))
            out.clear();
    }
    zip_source_free(buffer);
    if (out.isEmpty())
        throw UserError("Could not finish the archive in memory.");
    return out;
}

} // namespace ombrine
