/*
 * Serializes a Project to and from a zip package of named JSON components guarded by a SHA-256
 * checksum list. components flattens the project into manifest, settings, block order, tombstones,
 * one entry per block and per note, plus stored extra entries; from_components reverses this,
 * reading blocks through the order list and keeping unrecognized entries in extra so they survive
 * a round trip. load_archive enforces size and count limits, rejects duplicate names and checks
 * every entry against checksums.json before anything is parsed. safe_save builds the package,
 * writes it to a temporary, reloads that copy, backs up the existing file, then renames the
 * temporary over the target.
 */
#include "model/package.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/ids.h"
#include "common/zip_archive.h"

#include <QCryptographicHash>
#include <QFileInfo>

#include <set>

namespace ombrine {
namespace {

constexpr const char *MANIFEST = "manifest.json";
constexpr const char *SETTINGS = "settings.json";
constexpr const char *ORDER = "document/order.json";
constexpr const char *TOMBSTONES = "tombstones.json";
constexpr const char *CHECKSUMS = "checksums.json";

// substr clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

QByteArray sha256_hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

std::string record_id(const Json &record)
{
    // A missing or non-string id throws, so every block and note entry name is built from a string
    // id.
    const Json id = value_or(record, "id", Json());
    if (!id.is_string())
        throw UserError("The document contains a record without a valid identifier. Original file was not changed.");
    return id.get<std::string>();
}

Json parse_component(const ComponentMap &entries, const std::string &name)
{
    const auto it = entries.find(name);
    if (it == entries.end())
        throw UserError("The document is missing its component \"" + name + "\". Original file was not changed.");
    return parse_json(it->second, "\"" + name + "\"");
}

Json parse_object_component(const ComponentMap &entries, const std::string &name)
{
    Json value = parse_component(entries, name);
    if (!value.is_object())
        throw UserError("The document component \"" + name + "\" is damaged. Original file was not changed.");
    return value;
}

} // namespace

Project new_project(std::string_view mode)
{
    // Any mode other than "document", including an empty one, yields a book, which also turns on
    // mirrored margins below.
    const bool book = mode != "document";
    const std::string stamp = now();
    Project project;
    project.manifest = {
        {"schemaVersion", SCHEMA},
        {"projectId", uid()},
        {"created", stamp},
        {"modified", stamp},
        {"revision", 0},
        {"revisionId", uid()},
        {"parentRevisionId", nullptr},
        {"documentType", book ? "book" : "document"},
        {"title", "Untitled"},
        {"author", ""},
    };
    project.settings = {
        {"width", 12240},
        {"height", 15840},
        {"orientation", "portrait"},
        {"top", 1440},
        {"bottom", 1440},
        {"inside", 1440},
        {"outside", 1440},
        {"gutter", 0},
        {"mirrored", book},
        {"font", "EB Garamond"},
        {"fontSize", 12},
        {"tabWidth", 720},
        {"widowOrphanControl", true},
        {"header", Json::array({"", "", ""})},
        {"footer", Json::array({"", "", ""})},
        {"pageStart", 1},
        {"layoutVersion", LAYOUT_VERSION},
    };
    return project;
}

Components components(const Project &project)
{
    Components out;
    out.reserve(4 + project.blocks.size() + project.notes.size() + project.extra.size());
    // Seeding with CHECKSUMS means an extra entry of that name is never emitted, since
    // package_bytes appends its own; extras whose names match generated entries are skipped as
    // well, so generated content wins.
    std::set<std::string> used{CHECKSUMS};
    auto add = [&](std::string name, QByteArray bytes) {
        used.insert(name);
        out.emplace_back(std::move(name), std::move(bytes));
    };
    add(MANIFEST, encoded(project.manifest));
    add(SETTINGS, encoded(project.settings));
    // The order list records block ids in sequence; from_components reads the blocks back in
    // exactly this order.
    Json order = Json::array();
    for (const Json &block : project.blocks)
        order.push_back(value_or(block, "id", Json()));
    add(ORDER, encoded(order));
    Json tombstones = Json::array();
    for (const Json &tombstone : project.tombstones)
        tombstones.push_back(tombstone);
    add(TOMBSTONES, encoded(tombstones));
    for (const Json &block : project.blocks)
        add("blocks/" + record_id(block) + ".json", encoded(block));
    for (const Json &note : project.notes)
        add("notes/" + record_id(note) + ".json", encoded(note));
    for (const auto &[name, bytes] : project.extra) {
        if (!used.count(name))
            add(name, bytes);
    }
    return out;
}

Project from_components(const ComponentMap &entries)
{
    Project project;
    const auto order_it = entries.find(ORDER);
    if (order_it == entries.end())
        throw UserError("Missing document order");
    const Json order = parse_json(order_it->second, "the document order");
    if (!order.is_array())
        throw UserError("Missing document order");

    // Fixed names are pre-marked as consumed so they never land in extra.
    std::set<std::string> consumed{MANIFEST, SETTINGS, CHECKSUMS, TOMBSTONES, ORDER};
    project.blocks.reserve(order.size());
    // A non-string id in the order list is reported the same way as a missing order.
    for (const Json &id : order) {
        if (!id.is_string())
            throw UserError("Missing document order");
        const std::string name = "blocks/" + id.get<std::string>() + ".json";
        Json block = parse_component(entries, name);
        if (!block.is_object())
            throw UserError("The document component \"" + name + "\" is damaged. Original file was not changed.");
        project.blocks.push_back(std::move(block));
        consumed.insert(name);
    }
    // Notes are found by name pattern rather than by a list, so after loading they follow
    // ascending entry name, e.g. notes/a.json before notes/b.json.
    for (const auto &[name, bytes] : entries) { // std::map: ascending entry name
        if (starts_with(name, "notes/") && ends_with(name, ".json")) {
            Json note = parse_json(bytes, "\"" + name + "\"");
            if (!note.is_object())
                throw UserError("The document component \"" + name + "\" is damaged. Original file was not changed.");
            project.notes.push_back(std::move(note));
            consumed.insert(name);
        }
    }
    project.manifest = parse_object_component(entries, MANIFEST);
    project.settings = parse_object_component(entries, SETTINGS);
    // The tombstone list is optional; without it the project has no tombstones.
    if (entries.count(TOMBSTONES)) {
        const Json tombstones = parse_component(entries, TOMBSTONES);
        if (!tombstones.is_array())
            throw UserError("The document component \"tombstones.json\" is damaged. Original file was not changed.");
        project.tombstones.assign(tombstones.begin(), tombstones.end());
    }
    // Whatever no step consumed is kept byte for byte in extra and written back by components.
    for (const auto &[name, bytes] : entries) {
        if (!consumed.count(name))
            project.extra.emplace(name, bytes);
    }
    // Validation runs only on the fully assembled project.
    validate(project);
    return project;
}

namespace {

Project load_archive(const ZipReader &archive)
{
    const auto &entries = archive.entries();
    // Limits are checked on declared sizes before any entry is read.
    if (archive.total_declared_size() > MAX_PACKAGE_BYTES || entries.size() > MAX_PACKAGE_ENTRIES)
        throw UserError("Project exceeds safe loading limits");
    std::set<std::string> names;
    for (const auto &entry : entries) {
        // Duplicates must be rejected here because the map built below would silently keep only
        // the first copy.
        if (!names.insert(entry.name).second)
            throw UserError("Duplicate package entries");
    }
    ComponentMap contents;
    for (const auto &entry : entries)
        contents.emplace(entry.name, archive.read(entry));

    const auto checksums_it = contents.find(CHECKSUMS);
    if (checksums_it == contents.end())
        throw UserError("The document has no checksum list and cannot be trusted. Original file was not changed.");
    const Json checksums = parse_json(checksums_it->second, "the checksum list");
    if (!checksums.is_object())
        throw UserError("The document's checksum list is damaged. Original file was not changed.");
    // Removing the list leaves contents holding exactly the entries that must be checksummed.
    contents.erase(checksums_it);

    for (const auto &entry : entries) { // archive order, so the first damaged entry is named
        const std::string &name = entry.name;
        if (name == CHECKSUMS)
            continue;
        const QByteArray &bytes = contents.at(name);
        const auto listed = checksums.find(name);
        // Each entry must be listed, as a string equal to its lowercase hex SHA-256 digest.
        if (listed == checksums.end() || !listed->is_string()
            || listed->get<std::string>() != sha256_hex(bytes).toStdString())
            throw UserError("Integrity check failed: " + name + ". Original file preserved.");
    }
    // Every entry has matched a listed name, and object keys are unique, so equal sizes mean the
    // list names no absent entry; a list of six names over five entries fails here.
    if (checksums.size() != contents.size())
        throw UserError("Project components are missing");
    return from_components(contents);
}

} // namespace

Project load(const QString &path)
{
    Project project = load_archive(ZipReader::from_file(path, QStringLiteral("Ombrine Document")));
    // Stale temporaries beside the file are cleared only after the load succeeds.
    remove_stale_temporaries(path);
    return project;
}

Project load_bytes(const QByteArray &bytes)
{
    return load_archive(ZipReader::from_bytes(bytes, QStringLiteral("Ombrine Document")));
}

QByteArray package_bytes(const Project &project)
{
    validate(project);
    const Components parts = components(project);
    std::vector<ZipWriteEntry> entries;
    entries.reserve(parts.size() + 1);
    Json checksums = Json::object();
    for (const auto &[name, bytes] : parts) {
        // The digest covers the exact encoded bytes placed in the zip, which is what load_archive
        // recomputes.
        checksums[name] = sha256_hex(bytes).toStdString();
        entries.push_back({name, bytes, false});
    }
    // The checksum entry goes last and does not list itself.
    entries.push_back({CHECKSUMS, encoded(checksums), false});
    return write_zip(entries);
}

void safe_save(const QString &path, const Project &project, const SaveStepHook &before_step)
{
    auto step = [&](SaveStep which) {
        if (before_step)
            before_step(which);
    };
    // The project is validated and encoded before any file is touched, so a failure here leaves
    // the disk unchanged.
    const QByteArray bytes = package_bytes(project);
    const QString target = replacement_target(path);
    remove_stale_temporaries(target);
    // Both temporaries are removed by their owners when a step throws.
    step(SaveStep::Write);
    OwnedTemporary temporary = write_temporary_beside(target, bytes);
    step(SaveStep::Sync); // a failure here finds the temporary file present
    step(SaveStep::ReadBack);
    // Reading the temporary back through load_archive re-verifies its checksums and parsing; a
    // throw here leaves the target untouched.
    load_archive(ZipReader::from_file(temporary.path(), QStringLiteral("Ombrine Document")));
    if (QFileInfo::exists(target)) {
        step(SaveStep::Backup);
        // The current file is first copied to a temporary of its own and then renamed over the
        // .bak, so an existing backup is replaced only by a complete copy.
        write_owned_file(temporary.path() + QStringLiteral(".bak"), read_whole_file(target))
            .rename_over(target + QStringLiteral(".bak"));
    }
    step(SaveStep::Rename);
    // The old target stays in place until this rename, so a failure in any earlier step leaves it
    // as it was.
    temporary.rename_over(target);
    fsync_directory_of(target);
}

bool is_legacy(const QString &path)
{
    // An empty path is never legacy; the extension match ignores case.
    return !path.isEmpty() && path.endsWith(QLatin1String(LEGACY_DOCUMENT_EXTENSION), Qt::CaseInsensitive);
}

QString native_save_path(const QString &path)
{
    if (path.endsWith(QLatin1String(NATIVE_DOCUMENT_EXTENSION), Qt::CaseInsensitive))
        return path;
    // The legacy extension is cut off and replaced by the native one; any other path keeps its
    // name and gets the native extension appended, so "notes.txt" becomes "notes.txt" plus the
    // native extension.
    if (is_legacy(path))
        return path.left(path.size() - int(qstrlen(LEGACY_DOCUMENT_EXTENSION))) + QLatin1String(NATIVE_DOCUMENT_EXTENSION);
    return path + QLatin1String(NATIVE_DOCUMENT_EXTENSION);
}

} // namespace ombrine
