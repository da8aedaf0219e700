#include "publishing/content_revision.h"

#include "publishing/book_model.h"

#include "common/hashing.h"
#include "model/project.h"
#include "model/styles.h"

#include <map>
#include <set>

namespace ombrine::publishing {
namespace {

Json member(const Json &record, const char *key)
{
    const auto found = record.find(key);
    return found == record.end() ? Json() : *found;
}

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
        if (!level.is_number() || level.get<double>() != builtin_outline(id))
            outlines[id] = level;
    }
    return outlines.empty() ? Json() : outlines;
}

} // namespace

std::string source_revision(const Project &project)
{
    Json records = Json::array();
    Json tables = Json::array();
    std::set<std::string> pictures;
    for (const Json &block : project.blocks) {
        records.push_back({{"id", member(block, "id")}, {"type", member(block, "type")}, {"runs", member(block, "runs")},
            {"paragraph", member(block, "paragraph")}, {"list", member(block, "list")}});
        if (block.contains("tableCell") || block.contains("tableSpec")) {
            Json table = {{"id", member(block, "id")}};
            for (const char *key : {"tableCell", "tableSpec"})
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
        records.push_back({{"outlines", std::move(outlines)}});
    if (!tables.empty())
        records.push_back({{"tables", std::move(tables)}});
    if (!pictures.empty()) {
        Json assets = Json::object();
        for (const std::string &name : pictures) {
            const auto bytes = project.extra.find(name);
            assets[name] = sha256_hex(bytes == project.extra.end() ? QByteArray() : bytes->second).toStdString();
        }
        records.push_back({{"assets", std::move(assets)}});
    }
    return digest(records);
}

} // namespace ombrine::publishing
