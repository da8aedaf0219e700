/*
 * Keeps the personal style library as one JSON file holding a version and a styles object, and
 * reads it through a cache keyed on the file's modification time and byte size. read checks the
 * whole document and every entry, refuses any damage with one fixed message, and returns the
 * cached styles. write clears the cache first, so the next read reloads from disk, then replaces
 * the file atomically. save and remove both read the current styles, change one entry and write
 * the whole object back, so a damaged file stops both before anything is written.
 */
#include "templates/style_library.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "model/styles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace ombrine {

namespace {

// Far above any real library; a larger file is damaged, not read into memory.
constexpr std::int64_t MAXIMUM_BYTES = 16 * 1024 * 1024;

// Every read failure, whatever its cause, is reported with the same LIBRARY_UNREADABLE text.
[[noreturn]] void unreadable()
{
    throw UserError(LIBRARY_UNREADABLE);
}

// An entry counts only when its key is not a built-in id, its "id" equals its key, "displayName"
// is a string and "paragraph" is an object; one bad entry makes read refuse the whole file.
bool valid_entry(const std::string &key, const Json &entry)
{
    if (!entry.is_object() || is_builtin(Json(key)))
        return false;
    const Json *id = member_or_null(entry, "id");
    const Json *name = member_or_null(entry, "displayName");
    const Json *paragraph = member_or_null(entry, "paragraph");
    return id && *id == Json(key) && name && name->is_string() && paragraph && paragraph->is_object();
}

// Comparison key for names, trimmed and case-folded, so " Heading " and "heading" collide; a
// missing or non-string name gives an empty string.
QString folded_name(const Json &definition)
{
    const Json name = value_or(definition, "displayName", Json(""));
    return name.is_string() ? qstr(name.get<std::string>()).trimmed().toCaseFolded() : QString();
}

} // namespace

StyleLibrary::StyleLibrary(const QString &directory)
    : m_path(QDir(directory).filePath(QStringLiteral("styles.json")))
{
}

const Json &StyleLibrary::read() const
{
    namespace fs = std::filesystem;
    const fs::path file = m_path.toStdU16String();
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    // A missing file is an empty library, not an error; the stamp is dropped so that a file
    // created later is read.
    if (status.type() == fs::file_type::not_found) {
        m_stamp.reset();
        m_cache = Json::object();
        return m_cache;
    }
    if (error || status.type() != fs::file_type::regular)
        unreadable();
    const auto modified = fs::last_write_time(file, error);
    const auto size = fs::file_size(file, error);
    if (error)
        unreadable();
    // If both the nanosecond modification time and the size match the last successful read, the
    // cached styles are returned without reopening the file.
    const Stamp stamp { std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count(),
        std::int64_t(size) };
    if (m_stamp && *m_stamp == stamp)
        return m_cache;
    // The size limit is checked before the file is opened, so an oversized file is refused without
    // readAll loading it.
    if (stamp.size > MAXIMUM_BYTES)
        unreadable();
    QFile input(m_path);
    if (!input.open(QIODevice::ReadOnly))
        unreadable();
    Json document;
    try {
        document = parse_json(input.readAll(), "styles.json");
    } catch (const UserError &) {
        unreadable();
    }
    const Json *version = member_or_null(document, "version");
    const Json *styles = member_or_null(document, "styles");
    // Only LIBRARY_VERSION with a "styles" object is accepted; any other version is refused as
    // unreadable.
    if (!version || !version->is_number_integer() || *version != LIBRARY_VERSION || !styles || !styles->is_object())
        unreadable();
    for (const auto &[key, entry] : styles->items())
        if (!valid_entry(key, entry))
            unreadable();
    // Cache and stamp change only after every check passes, so a refused file keeps an old stamp
    // and is examined again on the next read.
    m_cache = *styles;
    m_stamp = stamp;
    return m_cache;
}

void StyleLibrary::write(const Json &styles)
{
    // Cleared before anything can fail, so after any write, successful or not, the next read goes
    // back to the file.
    m_stamp.reset();
    m_cache = Json::object();
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        throw UserError("My Ombrine Styles could not be saved: the folder could not be created. The saved file was not "
                        "changed.");
    std::string text;
    try {
        // Json::dump throws when a string is not valid UTF-8; that case becomes a message instead
        // of an escaping exception.
        text = Json { { "version", LIBRARY_VERSION }, { "styles", styles } }.dump(2) + "\n";
    } catch (const Json::exception &) {
        throw UserError("My Ombrine Styles could not be saved: a style holds unreadable text. The saved file was not "
                        "changed.");
    }
    write_file_atomically(m_path, QByteArray::fromStdString(text));
}

void StyleLibrary::save(const Json &definition)
{
    const Json id = value_or(definition, "id", Json());
    // Ids that are not strings are refused with the built-in message as well.
    if (!id.is_string() || is_builtin(id))
        throw UserError(LIBRARY_BUILT_IN);
    Json styles = read();
    const QString name = folded_name(definition);
    // The entry being replaced is skipped, so saving a style again under its own name succeeds,
    // while another id with the same folded name refuses.
    for (const auto &[key, entry] : styles.items())
        if (key != id.get<std::string>() && folded_name(entry) == name)
            throw UserError(LIBRARY_NAME_TAKEN);
    styles[id.get<std::string>()] = definition;
    write(styles);
}

void StyleLibrary::remove(const std::string &id)
{
    Json styles = read();
    // An unknown id writes nothing.
    if (styles.erase(id) == 0)
        return;
    write(styles);
}

} // namespace ombrine
