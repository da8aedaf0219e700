/*
 * Builds fresh "document" projects from the built-in template recipes. find_template picks the
 * recipe by id. create_document copies its settings, installs its styles through the registry and
 * runs its content through expand, which replaces each table with per-cell paragraphs. It then
 * pads a table that opens or closes the document with an empty paragraph and turns every entry
 * into a block with block_from. All blocks share one creation stamp and one map of list-group ids,
 * so entries naming the same group join one list, and the finished project is validated.
 */
#include "templates/document_templates.h"

#include "common/errors.h"
#include "common/ids.h"
#include "model/package.h"
#include "model/styles.h"

#include <map>

namespace ombrine {
namespace {

// Returns the string stored under `key`, or `fallback` when the key is absent or holds a
// non-string such as a number.
std::string text_of(const Json &entry, const char *key, const char *fallback = "")
{
    const Json *value = member_or_null(entry, key);
    return value && value->is_string() ? value->get<std::string>() : std::string(fallback);
}

Json block_from(
    const Json &entry, const Json &settings, const std::string &stamp, std::map<std::string, std::string> &list_ids)
{
    // The style is resolved against the project settings, so the template's merged styles apply;
    // overrides then replace the style's paragraph keys one by one, and keys they do not name keep
    // the style's values.
    const Json style = definition(Json(text_of(entry, "style", "normal")), settings);
    Json paragraph = style["paragraph"];
    if (const Json *overrides = member_or_null(entry, "paragraph"); overrides && overrides->is_object()) {
        for (const auto &[key, value] : overrides->items())
            paragraph[key] = value;
    }
    const std::string type = text_of(entry, "type", "paragraph");
    // Only a table's first paragraph carries both tableCell and tableSpec, so only it takes the
    // shared tableId; the table's other cell paragraphs draw fresh uids.
    const Json *membership = member_or_null(entry, "tableCell");
    const Json *structure = member_or_null(entry, "tableSpec");
    // A table is known by its first paragraph's id.
    const std::string id = structure && membership ? (*membership)["tableId"].get<std::string>() : uid();
    Json block = { { "id", id }, { "type", type }, { "created", stamp }, { "paragraph", std::move(paragraph) },
        { "runs", Json::array() } };
    // A scene break keeps an empty runs array; any other type gets one run holding the text plus
    // every character key from the style, null where the style has none.
    if (type != "sceneBreak") {
        Json run = { { "text", text_of(entry, "text") } };
        for (const char *key : CHAR_KEYS)
            run[key] = value_or(style, key, Json());
        block["runs"].push_back(std::move(run));
    }
    if (membership)
        block["tableCell"] = *membership;
    if (structure)
        block["tableSpec"] = *structure;
    // The first entry of a group draws a uid and later entries reuse it, so three "directions"
    // entries share one list id while a "bullets" group gets another; every list sits at level 1.
    const std::string group = text_of(entry, "list_group");
    if (!group.empty()) {
        auto [found, fresh] = list_ids.try_emplace(group);
        if (fresh)
            found->second = uid();
        block["list"]
            = { { "id", found->second }, { "level", 1 }, { "style", text_of(entry, "list_style", "bullet") } };
    }
    return block;
}

} // namespace

// Linear search in gallery order; the pointer refers into the static TEMPLATES vector.
const Template *find_template(std::string_view id)
{
    for (const Template &each : TEMPLATES) {
        if (each.id == id)
            return &each;
    }
    return nullptr;
}

// Entries without an object "table" pass through unchanged, in their original order.
std::vector<Json> expand(const std::vector<Json> &content)
{
    std::vector<Json> out;
    out.reserve(content.size());
    for (const Json &entry : content) {
        const Json *recipe = member_or_null(entry, "table");
        if (!recipe || !recipe->is_object()) {
            out.push_back(entry);
            continue;
        }
        const std::string table_id = uid();
        Json structure = *recipe;
        // The stored structure keeps rows, columns and layout but not the cell text, which travels
        // in the expanded paragraphs instead.
        for (Json &each : structure["cells"])
            each.erase("content");
        bool first = true;
        for (const Json &each : (*recipe)["cells"]) {
            const Json membership = { { "tableId", table_id }, { "row", each["row"] }, { "column", each["column"] } };
            const Json *content_of_cell = member_or_null(each, "content");
            // A cell whose content is missing, not an array or empty still yields one empty
            // "normal" paragraph, so every cell owns at least one paragraph.
            const Json paragraphs = content_of_cell && content_of_cell->is_array() && !content_of_cell->empty()
                ? *content_of_cell
                : Json::array({ { { "text", "" }, { "style", "normal" } } });
            for (const Json &paragraph : paragraphs) {
                Json expanded = paragraph;
                expanded["tableCell"] = membership;
                // `first` is cleared after the first paragraph produced, so only that one
                // paragraph of the whole table carries tableSpec.
                if (first)
                    expanded["tableSpec"] = structure;
                first = false;
                out.push_back(std::move(expanded));
            }
        }
    }
    return out;
}

Project create_document(std::string_view id)
{
    const Template *chosen = find_template(id);
    if (!chosen)
        throw UserError("Unknown document template: " + std::string(id));
    Project project = new_project("document");
    // Template settings overwrite the new project's settings key by key; keys the template does
    // not name keep their defaults.
    for (const auto &[key, value] : chosen->settings.items())
        project.settings[key] = value;
    // A template with no content stops here, so its styles are never installed.
    if (chosen->content.empty())
        return project;

    // The partial styles must be stored first because registry reads them from the settings to
    // build the full style map that replaces them.
    project.settings["styles"] = chosen->styles;
    project.settings["styles"] = registry(project.settings);
    project.settings["stylesVersion"] = STYLES_VERSION;

    std::vector<Json> entries = expand(chosen->content);
    // The live document keeps an ordinary paragraph before a table that opens
    // it and after one that ends it; the record says so from the start, as
    // every captured document does.
    const Json empty = { { "text", "" }, { "style", "normal" } };
    if (entries.front().contains("tableCell"))
        entries.insert(entries.begin(), empty);
    if (entries.back().contains("tableCell"))
        entries.push_back(empty);
    const std::string stamp = now();
    std::map<std::string, std::string> list_ids;
    bool has_table = false;
    for (const Json &entry : entries) {
        has_table = has_table || entry.contains("tableCell");
        project.blocks.push_back(block_from(entry, project.settings, stamp, list_ids));
    }
    // Only documents that actually contain a table are marked with the tables schema.
    if (has_table)
        project.manifest["schemaVersion"] = TABLES_SCHEMA;
    validate(project);
    return project;
}

} // namespace ombrine
