#include "history/payload.h"

#include "history/manual_versions.h"

#include "model/package.h"

#include "common/errors.h"

#include <QCryptographicHash>

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace ombrine::history {

namespace {

constexpr int COMPRESSION_LEVEL = 6;
// Output kept in memory before the rest of a stream is only counted: small enough
// that a hostile payload costs little, large enough that a real manuscript (JSON
// text, or Base64 pictures that barely compress) inflates in one pass.
constexpr std::int64_t MIN_FIRST_PASS = std::int64_t(16) << 20;
constexpr std::int64_t FIRST_PASS_RATIO = 4;
constexpr std::size_t CHUNK = std::size_t(1) << 16;

class Inflater
{
public:
    explicit Inflater(const QByteArray &input)
    {
        if (inflateInit(&m_stream) != Z_OK)
            throw UserError(INTEGRITY_FAILED);
        m_stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
        m_stream.avail_in = uInt(input.size());
    }
    ~Inflater() { inflateEnd(&m_stream); }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    // Inflates into `out` (at most `room` bytes); returns the bytes written and
    // sets `ended` when the stream's end marker was reached.
    std::size_t step(char *out, std::size_t room, bool &ended)
    {
        m_stream.next_out = reinterpret_cast<Bytef *>(out);
        m_stream.avail_out = uInt(room);
        const int code = inflate(&m_stream, Z_NO_FLUSH);
        const std::size_t written = room - m_stream.avail_out;
        ended = code == Z_STREAM_END;
        if (code == Z_DATA_ERROR || code == Z_NEED_DICT || code == Z_MEM_ERROR || code == Z_STREAM_ERROR)
            throw UserError(INTEGRITY_FAILED);
        if (code == Z_BUF_ERROR && written == 0 && m_stream.avail_in == 0)
            throw UserError(TOO_LARGE); // the stream stops before its end marker
        return written;
    }

private:
    z_stream m_stream {};
};

// Inflates at most MAX_UNPACKED_BYTES. Output past a first-pass budget is only
// counted, so a payload that inflates past the limit is refused without holding
// more than that budget in memory; one within the limit is then inflated again
// into a buffer of exactly its size.
QByteArray inflate_bounded(const QByteArray &input)
{
    const std::int64_t budget
        = std::min(MAX_UNPACKED_BYTES, std::max(MIN_FIRST_PASS, FIRST_PASS_RATIO * std::int64_t(input.size())));
    QByteArray out;
    {
        Inflater inflater(input);
        bool ended = false;
        std::int64_t total = 0;
        while (!ended && total < budget) {
            const std::int64_t room = std::min<std::int64_t>(std::max<std::int64_t>(total, CHUNK), budget - total);
            out.resize(total + room);
            total += std::int64_t(inflater.step(out.data() + total, std::size_t(room), ended));
        }
        out.resize(total);
        if (ended)
            return out;
        // The budget is spent: count the rest, one byte past the limit being enough.
        out = QByteArray();
        std::vector<char> scratch(CHUNK);
        while (!ended) {
            total += std::int64_t(inflater.step(scratch.data(), scratch.size(), ended));
            if (total > MAX_UNPACKED_BYTES)
                throw UserError(TOO_LARGE);
        }
        out.resize(total);
    }
    Inflater again(input);
    bool ended = false;
    std::int64_t filled = 0;
    while (!ended && filled < out.size())
        filled += std::int64_t(again.step(out.data() + filled, std::size_t(out.size() - filled), ended));
    if (filled != out.size())
        throw UserError(INTEGRITY_FAILED);
    return out;
}

QByteArray deflate_level6(const QByteArray &input)
{
    uLongf size = compressBound(uLong(input.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    const int code = compress2(reinterpret_cast<Bytef *>(out.data()), &size,
        reinterpret_cast<const Bytef *>(input.constData()), uLong(input.size()), COMPRESSION_LEVEL);
    if (code != Z_OK)
        throw UserError("The version could not be compressed.");
    out.resize(qsizetype(size));
    return out;
}

Json &member(Json &record, const char *key, Json::value_t type)
{
    const auto it = record.find(key);
    if (it == record.end() || it->type() != type)
        throw UserError(INTEGRITY_FAILED);
    return *it;
}

} // namespace

std::string payload_checksum(const QByteArray &payload)
{
    return QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex().toStdString();
}

QByteArray pack(const Project &project)
{
    Json extra = Json::object();
    for (const auto &[name, bytes] : project.extra) {
        if (!is_manual_version_component(name))
            extra[name] = bytes.toBase64().toStdString();
    }
    const Json record
        = { { "manifest", project.manifest }, { "settings", project.settings }, { "blocks", project.blocks },
              { "notes", project.notes }, { "tombstones", project.tombstones }, { "extra", std::move(extra) } };
    return deflate_level6(encoded(record));
}

Project unpack(const QByteArray &payload, const std::string &digest, const std::string &document_id)
{
    if (payload_checksum(payload) != digest)
        throw UserError(INTEGRITY_FAILED);
    const QByteArray json = inflate_bounded(payload);
    Json record = Json::parse(json.constBegin(), json.constEnd(), nullptr, false);
    if (record.is_discarded() || !record.is_object())
        throw UserError(INTEGRITY_FAILED);

    Project project;
    project.manifest = std::move(member(record, "manifest", Json::value_t::object));
    project.settings = std::move(member(record, "settings", Json::value_t::object));
    const std::pair<const char *, std::vector<Json> *> lists[]
        = { { "blocks", &project.blocks }, { "notes", &project.notes }, { "tombstones", &project.tombstones } };
    for (const auto &[key, into] : lists) {
        Json &list = member(record, key, Json::value_t::array);
        into->reserve(list.size());
        for (Json &item : list)
            into->push_back(std::move(item));
    }
    if (const auto it = record.find("extra"); it != record.end() && !it->is_null()) {
        if (!it->is_object())
            throw UserError(INTEGRITY_FAILED);
        for (const auto &[name, value] : it->items()) {
            if (!value.is_string())
                throw UserError(INTEGRITY_FAILED);
            const std::string &text = value.get_ref<const std::string &>();
            auto decoded = QByteArray::fromBase64Encoding(
                QByteArray::fromRawData(text.data(), qsizetype(text.size())), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                throw UserError(INTEGRITY_FAILED);
            project.extra.emplace(name, std::move(*decoded));
        }
    }
    validate(project);
    const Json *id = member_or_null(project.manifest, "projectId");
    if (!id || !id->is_string() || id->get_ref<const std::string &>() != document_id)
        throw UserError(OTHER_DOCUMENT);
    return project;
}

} // namespace ombrine::history
