/*
 * Checks a loaded project before it is used and throws UserError, with a message meant for the
 * user, at the first problem found. validate checks the manifest (schema 1 or 2, a uuid project
 * id, a known mode), then the page size and margins, then that block and note ids are unique
 * uuids. It then collects the embedded "images/" components, then checks each block's type,
 * drop-cap settings and runs, and finally the tables. Text-box and image runs have their own
 * checkers, and an image run must name an id found among the embedded components. The project is
 * returned as given, so the call can be chained.
 */
#include "model/package.h"

#include "common/errors.h"
#include "common/ids.h"
#include "model/tables.h"

#include <cctype>
#include <set>

namespace ombrine {
namespace {

// Marked noreturn so callers need nothing after it on the failing path.
[[noreturn]] void invalid(const char *message) { throw UserError(message); }

// Only a string that parses as a uuid passes. A non-string is shown as its JSON dump, and the
// shown text is cut to 80 characters so a very long value cannot swamp the message.
void require_uuid(const Json &value)
{
    if (!value.is_string() || !parses_as_uuid(value.get_ref<const std::string &>())) {
        const std::string shown = value.is_string() ? value.get<std::string>() : value.dump();
        throw UserError("The document contains a malformed identifier (" + shown.substr(0, 80)
                        + "). Original file was not changed.");
    }
}

// Returns a reference to a required key. When the key is missing, the message names the record and
// the key, e.g. the manifest without projectId gives "The document's manifest has no "projectId"
// value."
const Json &member(const Json &record, const char *key, const char *what)
{
    const auto it = record.find(key);
    if (it == record.end())
        throw UserError(std::string("The document's ") + what + " has no \"" + key
                        + "\" value. Original file was not changed.");
    return *it;
}

// Integers and floating numbers are both accepted and read as double; any other JSON kind throws
// the given message.
double number(const Json &value, const char *message)
{
    if (!value.is_number())
        invalid(message);
    return value.get<double>();
}

bool is_text_or_null(const Json &value) { return value.is_string() || value.is_null(); }

// A missing text falls back to an empty string and passes, but a text of any other kind fails. x,
// y, width and height must all be present as numbers, and width and height must each lie between
// 24 and 9600 inclusive.
void validate_text_box(const Json &box)
{
    if (!box.is_object())
        invalid("Invalid text box run");
    const Json id = value_or(box, "id", Json());
    if (!id.is_string())
        invalid("Invalid text box identifier");
    require_uuid(id);
    if (!value_or(box, "text", Json("")).is_string())
        invalid("Invalid text box text");
    for (const char *key : {"x", "y", "width", "height"}) {
        if (!value_or(box, key, Json()).is_number())
            invalid("Invalid text box geometry");
    }
    // Reading with operator[] is fine here because the loop above has proved that both keys exist
    // and hold numbers.
    const double width = box["width"].get<double>();
    const double height = box["height"].get<double>();
    if (width < 24 || width > 9600 || height < 24 || height > 9600)
        invalid("Invalid text box dimensions");
    // A missing page counts as page 0; a fractional or negative page is rejected.
    const Json page = value_or(box, "page", Json(0));
    if (!page.is_number_integer() || page.get<long long>() < 0)
        invalid("Invalid text box page");
    if (!value_or(box, "z", Json(0)).is_number_integer())
        invalid("Invalid text box layer");
    static const std::set<std::string> layouts{"front", "behind", "square", "topbottom"};
    const Json layout = value_or(box, "layout", Json("front"));
    if (!layout.is_string() || !layouts.count(layout.get<std::string>()))
        invalid("Invalid text box layout");
    if (box.contains("html") && !box["html"].is_string())
        invalid("Invalid text box rich text");
    for (const char *key : {"borderColor", "fillColor"}) {
        // A colour may be a string or an explicit null, which leaves room to clear a colour.
        if (box.contains(key) && !is_text_or_null(box[key]))
            invalid("Invalid text box color");
    }
    for (const char *key : {"borderWidth", "padding"}) {
        if (box.contains(key) && (!box[key].is_number() || box[key].get<double>() < 0))
            invalid("Invalid text box appearance");
    }
}

// The id must be a uuid string that appears among the embedded image names. Width and height may
// be left out, but when given they must be numbers from 1 to 32760.
void validate_image(const Json &image, const std::set<std::string> &image_ids)
{
    if (!image.is_object())
        invalid("Invalid image run");
    const Json id = value_or(image, "id", Json());
    if (!id.is_string())
        invalid("Invalid image identifier");
    require_uuid(id);
    // Compared with the exact spelling that follows "images/" in the component name.
    if (!image_ids.count(id.get<std::string>()))
        invalid("Embedded image data is missing");
    for (const char *key : {"width", "height"}) {
        if (!image.contains(key))
            continue;
        const Json &size = image[key];
        if (!size.is_number() || size.get<double>() < 1 || size.get<double>() > 32760)
            invalid("Invalid image dimensions");
    }
}

void validate_block(const Json &block, const std::set<std::string> &image_ids)
{
    static const std::set<std::string> types{"paragraph", "sceneBreak", "pageBreak"};
    const Json type = value_or(block, "type", Json());
    if (!type.is_string() || !types.count(type.get<std::string>()))
        invalid("This document contains an unsupported block type; original preserved");
    // Static so that the fallback references bound below stay valid for the whole function.
    static const Json empty_map = Json::object();
    static const Json empty_list = Json::array();
    const Json *found_paragraph = member_or_null(block, "paragraph");
    // A block without a paragraph map is checked as if it had an empty one, so a bare
    // {"type":"pageBreak"} passes.
    const Json &paragraph = found_paragraph ? *found_paragraph : empty_map;
    if (!paragraph.is_object())
        invalid("Invalid paragraph settings");
    const Json lines = value_or(paragraph, "dropCapLines", Json(0));
    if (!lines.is_number_integer())
        invalid("Invalid drop cap setting");
    const long long count = lines.get<long long>();
    // 0 means no drop capital; any other value must be 2 to 5, so 1 and 6 both fail.
    if (count != 0 && (count < 2 || count > 5))
        invalid("Invalid drop cap setting");
    const Json position = value_or(paragraph, "dropCapPosition", Json("raised"));
    if (!position.is_string() || (position != "raised" && position != "dropped"))
        invalid("Invalid drop cap position");
    const Json *found_runs = member_or_null(block, "runs");
    const Json &runs = found_runs ? *found_runs : empty_list;
    if (!runs.is_array())
        invalid("Invalid paragraph content");
    for (const Json &run : runs) {
        if (!run.is_object())
            invalid("Invalid paragraph run");
        // Each run holds exactly one kind of content. A run with both text and image gives kinds =
        // 2, and a run with neither gives 0; both are rejected.
        const int kinds = int(run.contains("text")) + int(run.contains("image")) + int(run.contains("textBox"));
        if (kinds != 1)
            invalid("Paragraph runs must contain text, an image, or a text box");
        if (run.contains("text")) {
            if (!run["text"].is_string())
                invalid("Invalid paragraph text");
        } else if (run.contains("textBox")) {
            validate_text_box(run["textBox"]);
        } else {
            validate_image(run["image"], image_ids);
        }
    }
}

} // namespace

const Project &validate(const Project &project)
{
    const Json &manifest = project.manifest;
    const Json &settings = project.settings;
    if (!manifest.is_object() || !settings.is_object())
        throw UserError("The document's manifest or settings are damaged. Original file was not changed.");

    const Json &schema = member(manifest, "schemaVersion", "manifest");
    // Only the integers 1 and 2 pass. A string such as "2" is rejected and shown as written, and
    // any other value is shown as its JSON dump.
    if (!schema.is_number_integer() || (schema.get<long long>() != 1 && schema.get<long long>() != 2)) {
        const std::string shown = schema.is_string() ? schema.get<std::string>() : schema.dump();
        throw UserError("Unsupported Ombrine Document schema " + shown + ". Original file was not changed.");
    }
    require_uuid(member(manifest, "projectId", "manifest"));
    const Json &mode = member(manifest, "documentType", "manifest");
    // A non-string mode never equals either literal, so it fails too.
    if (mode != "book" && mode != "document")
        invalid("Unknown document mode");

    const Json orientation = value_or(settings, "orientation", Json("portrait"));
    if (orientation != "portrait" && orientation != "landscape")
        invalid("Page orientation is invalid");
    // Page sizes are in twips: 1440 to 32760 is at least one inch on each side.
    const double width = number(member(settings, "width", "page settings"), "Page dimensions are invalid");
    const double height = number(member(settings, "height", "page settings"), "Page dimensions are invalid");
    if (width < 1440 || width > 32760 || height < 1440 || height > 32760)
        invalid("Page dimensions are invalid");
    // Read in the order top, bottom, inside, outside, gutter. Indices 2 to 4 are the horizontal
    // margins and 0 to 1 the vertical ones.
    double margins[5];
    const char *margin_keys[5] = {"top", "bottom", "inside", "outside", "gutter"};
    for (int i = 0; i < 5; ++i) {
        margins[i] = number(member(settings, margin_keys[i], "page settings"), "Margins cannot be negative");
        if (margins[i] < 0)
            invalid("Margins cannot be negative");
    }
    const bool landscape = orientation == "landscape";
    // Width and height are swapped for landscape before the margins are measured against them.
    const double page_width = landscape ? height : width;
    const double page_height = landscape ? width : height;
    // The test is strict and 720 twips is half an inch. For example, a 8640-wide portrait page
    // with inside 1440, outside 1440 and gutter 0 gives 2880 < 7920, which passes; margins that
    // add up to exactly 7920 fail.
    if (!(margins[2] + margins[3] + margins[4] < page_width - 720))
        invalid("Margins leave less than half an inch of text width");
    if (!(margins[0] + margins[1] < page_height - 720))
        invalid("Margins leave less than half an inch of text height");

    // Every record needs a uuid id. Duplicates are found by exact string spelling within one list,
    // so a block and a note may share an id.
    auto unique_ids = [](const std::vector<Json> &records, const char *duplicate) {
        std::set<std::string> seen;
        for (const Json &record : records) {
            const Json id = value_or(record, "id", Json());
            require_uuid(id);
            if (!seen.insert(id.get<std::string>()).second)
                invalid(duplicate);
        }
    };
    unique_ids(project.blocks, "Duplicate blocks identifier");
    unique_ids(project.notes, "Duplicate notes identifier");

    std::set<std::string> image_ids;
    std::set<std::string> canonical_image_ids;
    for (const auto &[name, bytes] : project.extra) {
        if (name.rfind("images/", 0) != 0)
            continue;
        // 7 is the length of "images/".
        const std::string rest = name.substr(7);
        // Rejects a bare "images/" and any name that would point into a subfolder.
        if (rest.empty() || rest.find('/') != std::string::npos || rest.find('\\') != std::string::npos)
            invalid("Invalid embedded image identifier");
        // The check is made on the canonical form, so two spellings of the same uuid clash. A name
        // that is not a uuid at all is reported with the same duplicate message.
        if (!parses_as_uuid(rest) || !canonical_image_ids.insert(*canonical_uuid(rest)).second)
            invalid("Duplicate embedded image identifier");
        if (bytes.isEmpty())
            invalid("Embedded image data is empty");
        // The raw spelling is stored, because image runs are matched against it.
        image_ids.insert(rest);
    }

    for (const Json &block : project.blocks)
        validate_block(block, image_ids);
    // Tables are checked last, only after every block has passed.
    validate_tables(project);
    return project;
}

} // namespace ombrine
