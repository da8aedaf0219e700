/*
 * Implements the lookups, the section and issue queries, and the JSON form of the canonical book.
 * book_json builds the whole tree through section_json and element_json, writes each empty
 * optional as JSON null, and marks every issue whose id appears in the caller's intentional list.
 * The two scope functions pick body sections by kind and return pointers into the book's own
 * vector, so the book must outlive those pointers and must not grow the vector while they are
 * held.
 */
#include "publishing/book_model.h"

#include "common/errors.h"
#include "common/hashing.h"

#include <algorithm>

namespace ombrine::publishing {
namespace {

// An empty optional becomes JSON null, so the key is always present in the output.
Json optional_text(const std::optional<std::string> &value)
{
    return value ? Json(*value) : Json();
}
Json optional_number(const std::optional<int> &value)
{
    return value ? Json(*value) : Json();
}

// A missing source gives null. Otherwise the object holds blockId, fingerprint and the before and
// after neighbour ids, each of which may be null.
Json source_json(const std::optional<SourceReference> &source)
{
    if (!source)
        return nullptr;
    return { { "blockId", source->block_id }, { "fingerprint", source->fingerprint },
        { "beforeId", optional_text(source->before_id) }, { "afterId", optional_text(source->after_id) } };
}

Json element_json(const Element &element)
{
    return { { "id", element.id }, { "kind", element.kind }, { "source", source_json(element.source) },
        { "text", element.text }, { "runs", element.runs }, { "headingLevel", optional_number(element.heading_level) },
        { "provenance", element.provenance }, { "breakBefore", element.break_before },
        { "assetId", optional_text(element.asset_id) }, { "altText", element.alt_text } };
}

// The suggested classification is nested as its own kind/region object, beside the section's
// chosen kind and region.
Json section_json(const Section &section)
{
    Json elements = Json::array();
    for (const Element &element : section.elements)
        elements.push_back(element_json(element));
    return { { "id", section.id }, { "kind", section.kind }, { "region", section.region },
        { "number", optional_number(section.number) }, { "provenance", section.provenance },
        { "suggestedClassification",
            { { "kind", section.suggested_classification.kind() },
                { "region", section.suggested_classification.region() } } },
        { "suggestionProvenance", section.suggestion_provenance }, { "origin", section.origin },
        { "heading", element_json(section.heading) }, { "elements", std::move(elements) } };
}

// Both tests must hold: a "Chapter" in the front or back region does not count, and neither does a
// body section of another kind.
bool body_section_of(const Section &section, std::initializer_list<std::string_view> kinds)
{
    return section.region == "body" && std::find(kinds.begin(), kinds.end(), section.kind) != kinds.end();
}

} // namespace

// Linear search by exact key over the fixed table; an unknown key gives nullptr.
const TrimProfile *profile(std::string_view key)
{
    for (const TrimProfile &entry : PROFILES)
        if (key == entry.key)
            return &entry;
    return nullptr;
}

const BookFont *book_font(std::string_view key)
{
    for (const BookFont &entry : BOOK_FONTS)
        if (key == entry.key)
            return &entry;
    return nullptr;
}

// The region is compared by value against "front", "body" and "back", so a region such as "Body"
// is rejected.
Classification::Classification(std::string kind, std::string region)
    : m_kind(std::move(kind))
    , m_region(std::move(region))
{
    if (m_kind.empty() || std::find(REGIONS.begin(), REGIONS.end(), m_region) == REGIONS.end())
        throw UserError("A section requires a kind and a front/body/back region.");
}

// True when any issue has severity exactly "BLOCKING"; warnings and info issues never block.
bool Book::blocked() const
{
    return std::any_of(issues.begin(), issues.end(), [](const Issue &issue) { return issue.severity == "BLOCKING"; });
}

// Hashes the canonical encoding, so two equal JSON values give the same digest.
std::string digest(const Json &value)
{
    return sha256_hex(encoded(value)).toStdString();
}

// Scans in book order. A body chapter numbered 1 wins wherever it sits; otherwise the first body
// chapter is used. For example, body chapters numbered 3 then 1 give the second one. An unnumbered
// section never matches 1.
std::vector<const Section *> chapter_preview_scope(const Book &book)
{
    const Section *first = nullptr;
    for (const Section &section : book.sections) {
        if (!body_section_of(section, { "Chapter" }))
            continue;
        // Returns at once, so later sections are not looked at.
        if (section.number == 1)
            return { &section };
        if (!first)
            first = &section;
    }
    if (first)
        return { first };
    return {};
}

// Keeps book order and includes every body chapter, prologue and epilogue, whether numbered or
// not.
std::vector<const Section *> full_body_scope(const Book &book)
{
    std::vector<const Section *> sections;
    for (const Section &section : book.sections)
        if (body_section_of(section, { "Chapter", "Prologue", "Epilogue" }))
            sections.push_back(&section);
    return sections;
}

Json book_json(const Book &book, const Json &intentional)
{
    // When intentional is not an array, no issue is marked. Otherwise each issue id is searched
    // for linearly as a JSON string.
    const auto accepted = [&](const std::string &id) {
        return intentional.is_array()
            && std::find(intentional.begin(), intentional.end(), Json(id)) != intentional.end();
    };
    Json sections = Json::array();
    for (const Section &section : book.sections)
        sections.push_back(section_json(section));
    Json issues = Json::array();
    for (const Issue &issue : book.issues)
        issues.push_back(
            { { "id", issue.id }, { "code", issue.code }, { "severity", issue.severity }, { "title", issue.title },
                { "message", issue.message }, { "source", source_json(issue.source) }, { "location", issue.location },
                { "intentionalAllowed", issue.intentional_allowed }, { "intentional", accepted(issue.id) } });
    Json assets = Json::array();
    for (const Asset &asset : book.assets)
        assets.push_back({ { "id", asset.id }, { "resourceReference", asset.resource_reference },
            { "intrinsicWidth", optional_number(asset.intrinsic_width) },
            { "intrinsicHeight", optional_number(asset.intrinsic_height) } });
    const BookMetadata &m = book.metadata;
    // "blocked" is computed from the issues at serialisation time rather than stored on the book.
    return { { "version", book.version }, { "sourceRevision", book.source_revision }, { "blocked", book.blocked() },
        { "metadata",
            { { "title", m.title }, { "subtitle", m.subtitle }, { "author", m.author }, { "language", m.language },
                { "publisher", m.publisher }, { "imprint", m.imprint }, { "isbn", m.isbn },
                { "edition", m.edition } } },
        { "sections", std::move(sections) }, { "issues", std::move(issues) }, { "assets", std::move(assets) } };
}

} // namespace ombrine::publishing
