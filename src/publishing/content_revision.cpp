/*
 * Computes a SHA-256 content revision for a project by hashing a byte stream shaped like a JSON
 * array. The stream holds one record per block with five fixed fields, then optional records for
 * changed outline levels, table data and picture bytes, in that order. changed_outlines resolves
 * each distinct style reference once and keeps only styles whose outlineLevel differs from
 * builtin_outline. Records are fed straight into the hasher, so the digest equals hashing the
 * encoded() list without building it.
 */
#include "publishing/content_revision.h"

#include "common/hashing.h"
#include "common/json.h"
#include "model/project.h"
#include "model/styles.h"

#include <map>
#include <set>

namespace ombrine::publishing {
namespace {

// Default outline level for the three built-in heading ids; any other id defaults to 0.
int builtin_outline(const std::string &id)
{
    if (id == "heading1")
        return 1;
    if (id == "heading2")
        return 2;
    if (id == "heading3")
        return 3;
    return 0;
}

// A style's own outline level is content: it decides what is a chapter.
Json changed_outlines(const Project &project)
{
    const Json *styles = member_or_null(project.settings, "styles");
    if (!styles || !styles->is_object())
        return nullptr;
    std::set<std::string> used;
    // Blocks with no paragraph or no style reference share the key "null" and resolve through
    // resolved_id like any other value.
    std::map<std::string, std::string> resolved; // reference -> id, many blocks share few styles
    for (const Json &block : project.blocks) {
        const Json *paragraph = member_or_null(block, "paragraph");
        const Json *reference = paragraph ? member_or_null(*paragraph, "styleId") : nullptr;
        if (!reference && paragraph)
            reference = member_or_null(*paragraph, "style");
        const Json value = reference ? *reference : Json();
        const std::string key = value.dump();
        auto known = resolved.find(key);
        if (known == resolved.end())
            known = resolved.emplace(key, resolved_id(value, project.settings)).first;
        used.insert(known->second);
    }
    Json outlines = Json::object();
    for (const std::string &id : used) {
        const Json *style = member_or_null(*styles, id);
        if (!style || !style->is_object())
            continue;
        const Json level = value_or(*style, "outlineLevel", Json(0));
        // A missing outlineLevel reads as 0, so "heading1" with no level differs from its default
        // of 1 and is recorded, while "body" with no level is not. A non-numeric level is always
        // recorded.
        if (!level.is_number() || level.get<double>() != builtin_outline(id))
            outlines[id] = level;
    }
    // Returning null rather than an empty object means no outlines record is written when nothing
    // differs.
    return outlines.empty() ? Json() : outlines;
}

} // namespace

std::string source_revision(const Project &project)
{
    // The bytes encoded() gives for the list of records below, written record by
    // record so that no block is copied: every value still goes through
    // encoded(), only the brackets, commas and the five sorted keys are framing.
    static const Json null;
    // Absent keys return a static null, so a missing field and an explicit null hash the same.
    const auto field = [](const Json &block, const char *key) -> const Json & {
        const auto found = block.find(key);
        return found == block.end() ? null : *found;
    };
    Sha256 hash;
    bool first = true;
    // The first record opens the array with "[", and every later one is preceded by ",".
    const auto record = [&](const QByteArray &bytes) {
        hash.add(first ? "[" : ",", 1);
        first = false;
        hash.add(bytes);
    };
    Json tables = Json::array();
    std::set<std::string> pictures;
    for (const Json &block : project.blocks) {
        record("{\"id\":" + encoded(field(block, "id")) + ",\"list\":" + encoded(field(block, "list"))
            + ",\"paragraph\":" + encoded(field(block, "paragraph")) + ",\"runs\":" + encoded(field(block, "runs"))
            + ",\"type\":" + encoded(field(block, "type")) + "}");
        // Table data is kept in block order, paired with the block id, and hashed as one record
        // after all blocks.
        if (block.contains("tableCell") || block.contains("tableSpec")) {
            Json table = { { "id", field(block, "id") } };
            for (const char *key : { "tableCell", "tableSpec" })
                if (block.contains(key))
                    table[key] = block[key];
            tables.push_back(std::move(table));
        }
        const Json *runs = member_or_null(block, "runs");
        if (!runs || !runs->is_array())
            continue;
        for (const Json &run : *runs) {
            const Json *image = member_or_null(run, "image");
            const Json *id = image ? member_or_null(*image, "id") : nullptr;
            if (id && id->is_string())
                pictures.insert("images/" + id->get<std::string>());
        }
    }
    if (Json outlines = changed_outlines(project); !outlines.is_null())
        record(encoded(Json { { "outlines", std::move(outlines) } }));
    if (!tables.empty())
        record(encoded(Json { { "tables", std::move(tables) } }));
    if (!pictures.empty()) {
        Json assets = Json::object();
        for (const std::string &name : pictures) {
            const auto bytes = project.extra.find(name);
            // An image with no stored bytes is hashed as empty data, so adding the file later
            // changes the revision.
            assets[name] = sha256_hex(bytes == project.extra.end() ? QByteArray() : bytes->second).toStdString();
        }
        record(encoded(Json { { "assets", std::move(assets) } }));
    }
    // With no blocks and no extra records the stream is "[]".
    if (first)
        hash.add("[", 1);
    hash.add("]", 1);
    return hash.hex().toStdString();
}

} // namespace ombrine::publishing
