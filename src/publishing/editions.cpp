/*
 * Reads, creates and edits the formatter metadata kept in project settings under METADATA_KEY.
 * metadata() returns defaults when nothing is stored, and throws UserError on an unknown version
 * or on parts of the wrong type. publishing_metadata layers manifest, setup, front fields and
 * front-matter fields into a BookMetadata. new_edition builds a print edition from a setup that
 * validate_setup accepts, and review_flag builds author notes tied to an edition. set_override and
 * override_value keep at most one override per kind and element in an edition's overrides list.
 */
#include "publishing/editions.h"

#include "common/errors.h"
#include "common/ids.h"
#include "model/project.h"

#include <QString>

#include <algorithm>

namespace ombrine::publishing {
namespace {

// The only body sizes validate_setup accepts; they are compared as doubles, so 12.0 passes and
// 12.25 fails.
constexpr double BODY_SIZES[] = { 11, 11.5, 12, 12.5, 13 };

std::string text_of(const Json &object, std::string_view key)
{
    const Json *value = member_or_null(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

bool blank(const std::string &text)
{
    // Whitespace-only text counts as blank.
    return QString::fromStdString(text).trimmed().isEmpty();
}

// Overlays the string members of `source` that name metadata fields.
void overlay(BookMetadata &metadata, const Json &source)
{
    if (!source.is_object())
        return;
    // Member pointers let one loop copy every key. A non-string or absent value leaves that field
    // unchanged, so later overlays override earlier ones only where they have a string.
    const std::pair<const char *, std::string BookMetadata::*> fields[] = { { "title", &BookMetadata::title },
        { "subtitle", &BookMetadata::subtitle }, { "author", &BookMetadata::author },
        { "language", &BookMetadata::language }, { "publisher", &BookMetadata::publisher },
        { "imprint", &BookMetadata::imprint }, { "isbn", &BookMetadata::isbn }, { "edition", &BookMetadata::edition } };
    for (const auto &[key, field] : fields) {
        const auto found = source.find(key);
        if (found != source.end() && found->is_string())
            metadata.*field = found->get<std::string>();
    }
}

// Python's truth of a value, which is how stored override values are read.
bool truthy(const Json &value)
{
    if (value.is_boolean())
        return value.get<bool>();
    // 0 and 0.0 are false; any other number, negative included, is true.
    if (value.is_number())
        return value.get<double>() != 0;
    // Empty strings, arrays and objects are false; null and other types fall through to false.
    if (value.is_string() || value.is_array() || value.is_object())
        return !value.empty();
    return false;
}

bool has_element(const Json &element_id)
{
    return element_id.is_string() && !element_id.get<std::string>().empty();
}

} // namespace

BookMetadata publishing_metadata(const Project &project, const Json &edition)
{
    BookMetadata result;
    // The manifest goes first so that any metadata source overlaid afterwards takes precedence.
    overlay(result, project.manifest);
    Json source = edition;
    if (source.is_null()) {
        // Unsupported stored metadata is never interpreted; the manifest stands.
        try {
            source = metadata(project);
        } catch (const UserError &) {
            return result;
        }
        // When nothing is stored, the generated defaults are not overlaid, so the result is the
        // manifest alone.
        if (!member_or_null(project.settings, METADATA_KEY))
            return result;
    }
    if (!source.is_object())
        return result;
    overlay(result, value_or(source, "setup", Json()));
    overlay(result, value_or(source, "frontFields", Json()));
    // Front-matter records are overlaid in order, so a field set in several records takes the last
    // one's value.
    const Json front = value_or(source, "frontMatter", Json());
    if (front.is_array())
        for (const Json &record : front)
            overlay(result, value_or(record, "fields", Json()));
    return result;
}

Json default_setup(const Json &manifest)
{
    return { { "title", text_of(manifest, "title") }, { "author", text_of(manifest, "author") },
        { "trim", PROFILES[0].key }, { "font", BOOK_FONTS[0].key }, { "size", 12 }, { "chapterStyle", "classic" } };
}

Json metadata(const Project &project)
{
    const Json *stored = member_or_null(project.settings, METADATA_KEY);
    if (!stored)
        return { { "version", METADATA_VERSION }, { "setup", default_setup(project.manifest) },
            { "frontMatter", Json::array() }, { "editions", Json::array() }, { "intentional", Json::array() } };
    const Json *version = stored->is_object() ? member_or_null(*stored, "version") : nullptr;
    // The version must be a number equal to METADATA_VERSION; a string such as "1" is rejected.
    if (!version || !version->is_number() || version->get<double>() != METADATA_VERSION)
        throw UserError("This formatter metadata version is not supported. It has been preserved.");
    Json result = *stored;
    // Missing parts are filled in before the shape check, while parts that are present but of the
    // wrong type still throw.
    if (!member_or_null(result, "setup"))
        result["setup"] = default_setup(project.manifest);
    for (const char *list : { "frontMatter", "editions", "intentional" })
        if (!member_or_null(result, list))
            result[list] = Json::array();
    if (!result["setup"].is_object() || !result["frontMatter"].is_array() || !result["editions"].is_array()
        || !result["intentional"].is_array())
        throw UserError("Invalid formatter metadata. It has been preserved.");
    return result;
}

void validate_setup(const Json &setup)
{
    // A missing trim or font string is looked up as empty.
    if (!profile(text_of(setup, "trim")) || !book_font(text_of(setup, "font")))
        throw UserError("Choose a supported trim size and bundled book font.");
    const Json size = value_or(setup, "size", Json());
    const bool size_ok = size.is_number()
        && std::find(std::begin(BODY_SIZES), std::end(BODY_SIZES), size.get<double>()) != std::end(BODY_SIZES);
    // Only the "classic" chapter style is accepted.
    if (!size_ok || text_of(setup, "chapterStyle") != "classic")
        throw UserError("Unsupported body size or chapter design.");
    if (blank(text_of(setup, "title")) || blank(text_of(setup, "author")))
        throw UserError("Enter the book title and author name.");
}

Json new_edition(const Json &setup, const Json &front_matter, const std::string &revision)
{
    // Validation runs first, so an invalid setup throws before any id is generated.
    validate_setup(setup);
    // The edition is stamped with the given revision so that it can later be compared with the
    // current source revision.
    return { { "id", uid() }, { "type", "print" }, { "setup", setup }, { "frontMatter", front_matter },
        { "overrides", Json::array() }, { "reviewFlags", Json::array() }, { "status", "not_generated" },
        { "sourceRevision", revision }, { "updatedAt", nullptr }, { "layoutVersion", LAYOUT_VERSION } };
}

Json review_flag(const Json &edition, const std::string &element_id, int page, const std::string &note)
{
    const QString trimmed = QString::fromStdString(note).trimmed();
    if (trimmed.isEmpty())
        throw UserError("Enter a review note.");
    // The note is stored trimmed; editionId and sourceRevision are copied from the edition, or
    // null if it lacks them.
    return { { "id", uid() }, { "editionId", value_or(edition, "id", Json()) }, { "elementId", element_id },
        { "page", page }, { "type", "author" }, { "note", trimmed.toStdString() }, { "resolved", false },
        { "createdAt", now() }, { "sourceRevision", value_or(edition, "sourceRevision", Json()) },
        { "orphaned", false } };
}

void set_override(Json &edition, std::string_view kind, const Json &value, const Json &element_id)
{
    if (kind != "firstLineIndent" && kind != "swapRunningHeads")
        throw UserError("This override is not implemented yet.");
    // firstLineIndent needs a paragraph id, while swapRunningHeads must have none and is stored
    // with a null elementId.
    if (kind == "firstLineIndent" && !has_element(element_id))
        throw UserError("Choose a source paragraph.");
    if (kind == "swapRunningHeads" && has_element(element_id))
        throw UserError("Running-head parity belongs to the whole edition.");
    const Json target = has_element(element_id) ? element_id : Json();
    const Json kind_value = std::string(kind);
    Json kept = Json::array();
    // Any existing record with the same kind and target is dropped, so there is at most one per
    // pair; a null value just clears it.
    if (const Json *overrides = member_or_null(edition, "overrides"); overrides && overrides->is_array())
        for (const Json &record : *overrides)
            if (!(value_or(record, "kind", Json()) == kind_value && value_or(record, "elementId", Json()) == target))
                kept.push_back(record);
    if (!value.is_null())
        kept.push_back({ { "id", uid() }, { "kind", kind }, { "elementId", target }, { "value", truthy(value) } });
    edition["overrides"] = std::move(kept);
}

std::optional<bool> override_value(const Json &edition, std::string_view kind, const Json &element_id)
{
    const Json *overrides = member_or_null(edition, "overrides");
    if (!overrides || !overrides->is_array())
        return std::nullopt;
    const Json kind_value = std::string(kind);
    for (const Json &record : *overrides)
        if (value_or(record, "kind", Json()) == kind_value && value_or(record, "elementId", Json()) == element_id)
            return truthy(value_or(record, "value", Json()));
    return std::nullopt;
}

} // namespace ombrine::publishing
