#pragma once

#include "common/json.h"
#include "model/project.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace ombrine {

// Built-in templates are construction recipes, not files: a created document
// keeps no link to its template.
struct Template
{
    std::string id;
    std::string name;
    std::string category;
    std::string description;
    Json settings = Json::object(); // project settings to override
    Json styles = Json::object(); // style id -> partial definition
    std::vector<Json> content; // entries, see content_entries.h
    std::string notice; // shown under the gallery when selected

    std::string preview_reference() const { return "document:" + id; }
};

inline constexpr std::array<const char *, 4> CATEGORIES { "EVERYDAY", "SCHOOL", "BUSINESS", "AUTHOR" };
inline constexpr const char *SUBMISSION_NOTICE = "Submission requirements vary. Always check the agent, editor, "
                                                 "contest, or publisher's guidelines before submitting.";

// In gallery order.
extern const std::vector<Template> TEMPLATES;

// Null when no built-in template has this id.
const Template *find_template(std::string_view id);

// The entries with every table replaced by its cells' paragraphs, each
// carrying "tableCell"; a table's first paragraph also carries "tableSpec".
// Every call draws new table ids.
std::vector<Json> expand(const std::vector<Json> &content);

// A fresh, validated "document" project built from the template. Throws
// UserError "Unknown document template: <id>".
Project create_document(std::string_view id);

} // namespace ombrine
