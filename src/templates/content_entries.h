#pragma once

#include "common/json.h"

#include <string>

namespace ombrine {

// Starter content of a template, as plain records:
//   paragraph  {"text", "style", "paragraph": overrides of the style's map, optional "type"}
//   list item  the same in "normal" plus "list_group" (items sharing it form one list)
//              and "list_style" ("bullet" or "number")
//   table      {"table": recipe}, a table structure whose cells carry "content"
// expand() turns tables into paragraphs that carry "tableCell" (and "tableSpec").

inline Json paragraph_entry(
    const std::string &text, const std::string &style = "normal", Json overrides = Json::object())
{
    return { { "text", text }, { "style", style }, { "paragraph", std::move(overrides) } };
}

inline Json heading_entry(const std::string &text, Json overrides = Json::object())
{
    return paragraph_entry(text, "heading1", std::move(overrides));
}

inline Json list_entry(const std::string &text, const std::string &group, const std::string &list_style)
{
    Json entry = paragraph_entry(text);
    entry["list_group"] = group;
    entry["list_style"] = list_style;
    return entry;
}

inline Json bullet_entry(const std::string &text, const std::string &group = "bullets")
{
    return list_entry(text, group, "bullet");
}

inline Json numbered_entry(const std::string &text, const std::string &group = "directions")
{
    return list_entry(text, group, "number");
}

inline Json table_entry(Json recipe)
{
    return { { "table", std::move(recipe) } };
}

} // namespace ombrine
