/*
 * Builds and checks the private test-edition archive. build_package gathers semantic content
 * assets, an optional rendered ornament, the decoded cover and the reading HTML into a
 * name-ordered map. It then writes a manifest holding each file's SHA-256 and a version hash, zips
 * everything, and runs validate_package on its own output before returning. validate_package
 * rechecks an archive from its bytes alone: size and entry limits, stored unencrypted entries with
 * allowed names, the manifest's fixed format fields, a checksum for every other entry, and the
 * version recomputed the same way it was written.
 */
#include "publishing/publication_package.h"

#include "publishing/publication_json.h"
#include "publishing/read_edition_settings.h"
#include "publishing/reading_html.h"
#include "publishing/semantic_blocks.h"

#include "common/errors.h"
#include "common/hashing.h"
#include "common/ids.h"
#include "common/zip_archive.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QUuid>

#include <map>
#include <set>

namespace ombrine::publishing {
namespace {

// Returns a static empty object when the draft or its member is missing or not an object, so
// callers can read fields without null checks; the reference points into draft or at that static.
const Json &section(const Json &draft, const char *key)
{
    static const Json empty = Json::object();
    const Json *value = draft.is_object() ? member_or_null(draft, key) : nullptr;
    return value && value->is_object() ? *value : empty;
}

// A listing field: its text, a number written out, else empty.
Json text_field(const Json &object, const char *key)
{
    const Json *value = member_or_null(object, key);
    if (value && value->is_string())
        return *value;
    // Numbers are written through the canonical form, so a stored 2.0 becomes the text "2".
    if (value && value->is_number())
        return publication_json(*value).toStdString();
    return "";
}

Json field_or_null(const Json &object, const char *key)
{
    const Json *value = member_or_null(object, key);
    return value ? *value : Json(nullptr);
}

QByteArray rendered_ornament(const QString &svg_path)
{
    const QByteArray png = png_bytes(ornament_image(svg_path, QSize(720, 180)));
    if (png.isEmpty())
        throw UserError("The selected heading ornament is unavailable.");
    return png;
}

struct Cover
{
    QByteArray png;
    int width = 0;
    int height = 0;
};

// Empty bytes skip the reader entirely; auto-transform applies the image's orientation, so width
// and height describe the upright picture. The cover is re-encoded as PNG whatever its input
// format.
Cover decoded_cover(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QImage image = bytes.isEmpty() ? QImage() : reader.read();
    Cover cover { png_bytes(image), image.width(), image.height() };
    if (image.isNull() || cover.png.isEmpty())
        throw UserError("The publication cover is missing or unreadable.");
    return cover;
}

// Takes a copy and drops version and createdAt, so the hash covers neither itself nor the creation
// time; validation recomputes it the same way on the stored manifest.
QByteArray manifest_version(Json manifest)
{
    manifest.erase("version");
    manifest.erase("createdAt");
    return sha256_hex(publication_json(manifest));
}

// Example: "assets/ornament-x.png" passes, while "/x", "a/../b" and any name with a space or
// non-ASCII byte fail.
bool allowed_name(const std::string &name)
{
    if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos)
        return false;
    for (const char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'
                || c == '/' || c == '-'))
            return false;
    return true;
}

// Never returns, which lets the read lambda in validate_package deduce its return type from
// archive.read alone.
[[noreturn]] void refuse(const char *message)
{
    throw UserError(message);
}

} // namespace

// A name-based UUID over a fixed namespace: the same project id yields the same publication id on
// every build.
std::string publication_id(const std::string &project_id)
{
    static const QUuid url_namespace(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
    return QUuid::createUuidV5(
        url_namespace, QByteArray("ombrine:publication:") + QByteArray::fromStdString(project_id))
        .toString(QUuid::WithoutBraces)
        .toStdString();
}

BuiltPackage build_package(const PackageSource &source)
{
    if (!source.document)
        throw UserError("The manuscript is not available.");
    Json settings = section(source.draft, "readEdition");
    SemanticContent content = semantic_blocks(*source.document, settings);
    std::map<std::string, QByteArray> entries = std::move(content.assets);

    std::optional<std::string> ornament_entry;
    const Json ornament = value_or(settings, "ornament", "None");
    if (ornament.is_string()) {
        // A name that find_image_ornament does not return adds no asset and leaves settings
        // unchanged.
        if (const ImageOrnament *image = find_image_ornament(ornament.get<std::string>())) {
            ornament_entry = std::string("assets/ornament-") + image->id + ".png";
            entries[*ornament_entry] = rendered_ornament(ornament_svg_path(source.ornaments_directory, image->id));
            // These keys are written into settings before reading_html and the manifest read them.
            settings["headingOrnament"] = image->id;
            settings["ornamentAsset"] = *ornament_entry;
        }
    }

    const Cover cover = decoded_cover(source.cover);
    entries["cover.png"] = cover.png;
    entries["content.json"] = publication_json(Json { { "blocks", content.blocks } });
    entries["content.html"] = reading_html(content.blocks, settings, ornament_entry).toUtf8();

    const Json &work = section(source.draft, "workDetails");
    const Json &author = section(source.draft, "authorProfile");
    const Json &pricing = section(source.draft, "pricing");
    const Json &rights = section(source.draft, "rights");
    const Json &declaration = section(source.draft, "contentDeclaration");
    const Json *ratings = member_or_null(declaration, "ratings");

    // The fixed format, visibility and availability values are the ones validate_package insists
    // on.
    Json manifest = { { "formatVersion", 1 }, { "publicationId", publication_id(source.project_id) },
        { "projectId", source.project_id }, { "visibility", "test" }, { "availability", "private" } };
    for (const char *key :
        { "title", "subtitle", "series", "seriesNumber", "type", "genre", "subgenre", "ageRange", "language", "blurb" })
        manifest[key] = text_field(work, key);
    manifest["author"] = { { "name", text_field(author, "name") }, { "bio", text_field(author, "bio") },
        { "website", text_field(author, "website") } };
    manifest["contentDeclarations"] = { { "ratings", ratings && ratings->is_object() ? *ratings : Json::object() } };
    manifest["cover"] = { { "path", "cover.png" }, { "width", cover.width }, { "height", cover.height },
        { "aiDeclaration", field_or_null(section(source.draft, "cover"), "aiDeclaration") } };
    manifest["readEdition"] = settings;
    manifest["priceMetadata"] = Json::object();
    for (const char *key : { "saleType", "currency", "price", "availability" })
        manifest["priceMetadata"][key] = field_or_null(pricing, key);
    manifest["rights"] = Json::object();
    for (const char *key : { "authority", "territory", "selectedTerritories", "priorPublication" })
        manifest["rights"][key] = field_or_null(rights, key);
    manifest["manuscriptSha256"] = source.fingerprint.toStdString();
    Json files = Json::object();
    // Hashes are taken before manifest.json is added, so files lists every entry but the manifest
    // itself, which validation checks by count.
    for (const auto &[name, bytes] : entries)
        files[name] = sha256_hex(bytes).toStdString();
    manifest["contentSha256"] = files["content.html"];
    manifest["files"] = files;
    // The version is computed after files and contentSha256 are set and before createdAt, matching
    // what manifest_version strips.
    manifest["version"] = manifest_version(manifest).toStdString();
    manifest["createdAt"] = now();
    entries["manifest.json"] = publication_json(manifest);

    std::vector<ZipWriteEntry> zip_entries;
    zip_entries.reserve(entries.size());
    for (auto &[name, bytes] : entries)
        zip_entries.push_back({ name, std::move(bytes), true });
    BuiltPackage built { write_zip(zip_entries), std::move(manifest) };
    // Checks the built archive the same way a received one is checked, so a package that would
    // fail later fails here.
    validate_package(built.bytes);
    return built;
}

Json validate_package(const QByteArray &bytes)
{
    // The overall size is checked before anything is parsed.
    if (bytes.size() > MAX_PACKAGE)
        refuse("The private test edition exceeds the 12 MiB package limit.");
    const ZipReader archive = ZipReader::from_bytes(bytes, QStringLiteral("publication"));
    const std::vector<ZipEntryInfo> &listing = archive.entries();
    std::map<std::string, const ZipEntryInfo *> by_name;
    if (listing.size() > std::size_t(MAX_FILES))
        refuse("Invalid publication file list.");
    for (const ZipEntryInfo &entry : listing)
        if (!by_name.emplace(entry.name, &entry).second)
            refuse("Invalid publication file list.");
    // Every entry must be stored without compression, unencrypted, within the size limit and under
    // an allowed name.
    for (const ZipEntryInfo &entry : listing)
        if (!entry.stored || entry.encrypted || entry.declared_size > std::uint64_t(MAX_PACKAGE)
            || entry.compressed_size != entry.declared_size || !allowed_name(entry.name))
            refuse("Unsupported publication entry.");

    // Stored entries hold exactly their declared bytes; a lying size fails here.
    auto read = [&](const ZipEntryInfo &entry) {
        try {
            return archive.read(entry);
        } catch (const UserError &) {
            refuse("Unsupported publication entry.");
        }
    };
    Json manifest;
    const auto manifest_entry = by_name.find("manifest.json");
    try {
        // A missing manifest and an unreadable one both end in the same format refusal.
        if (manifest_entry == by_name.end())
            throw UserError("");
        manifest = parse_json(read(*manifest_entry->second), "manifest.json");
    } catch (const UserError &) {
        refuse("Unsupported publication format.");
    }
    if (!manifest.is_object() || value_or(manifest, "formatVersion", nullptr) != Json(1)
        || value_or(manifest, "visibility", nullptr) != Json("test")
        || value_or(manifest, "availability", nullptr) != Json("private"))
        refuse("Unsupported publication format.");

    const Json files = value_or(manifest, "files", nullptr);
    // files must name every archive entry except manifest.json and nothing else: with duplicate
    // names already refused, its size plus one must equal the entry count.
    if (!files.is_object() || files.contains("manifest.json") || files.size() + 1 != by_name.size())
        refuse("Unexpected files in publication.");
    for (const auto &[name, checksum] : files.items())
        if (!by_name.count(name) || !checksum.is_string())
            refuse("Unexpected files in publication.");

    for (const auto &[name, checksum] : files.items())
        if (sha256_hex(read(*by_name.at(name))).toStdString() != checksum.get<std::string>())
            refuse("Publication checksum mismatch.");
    // Runs before files["content.html"] below, so that lookup on the const object always finds the
    // key.
    for (const char *required : { "cover.png", "content.html", "content.json" })
        if (!files.contains(required))
            refuse("Publication is incomplete.");
    if (value_or(manifest, "contentSha256", nullptr) != files["content.html"])
        refuse("Publication content checksum mismatch.");
    if (value_or(manifest, "version", nullptr) != Json(manifest_version(manifest).toStdString()))
        refuse("Publication version mismatch.");
    return manifest;
}

} // namespace ombrine::publishing
