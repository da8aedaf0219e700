#pragma once

#include "common/json.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrine::publishing {

// The canonical book: a purely semantic reading of the manuscript, from which
// editions are derived. No page geometry, no GUI objects; plain values that
// may cross threads.

inline constexpr int CANONICAL_BOOK_VERSION = 1;

inline constexpr std::array<const char *, 3> REGIONS { "front", "body", "back" };

inline constexpr std::array<const char *, 8> ELEMENT_KINDS { "ChapterHeading", "ChapterOpeningParagraph",
    "BodyParagraph", "SceneBreak", "SectionOpeningParagraph", "GraphicElement", "Heading", "BreakIntent" };

inline constexpr std::array<const char *, 7> FRONT_KINDS { "Half-title", "Title page", "Copyright", "Dedication",
    "Epigraph", "Also By", "Custom" };

struct BookFont
{
    const char *key; // also the family name
    const char *description;
};
inline constexpr std::array<BookFont, 1> BOOK_FONTS {
    { { "EB Garamond", "Garamond \u2014 A traditional serif for fiction and long-form reading." } }
};

// Trim sizes; every length in inches.
struct TrimProfile
{
    const char *key;
    double width, height, top, bottom, inside, outside, gutter, header;
};
inline constexpr std::array<TrimProfile, 2> PROFILES { {
    { "5.5x8.5", 5.5, 8.5, 0.75, 0.75, 0.9, 0.5, 0, 0.5 },
    { "6x9", 6, 9, 0.8, 0.9, 0.8, 0.63, 0.15, 0.4 },
} };

// Shared by every edition; the print layout says which of these it applies.
struct PrintPolicy
{
    double first_indent = 0.3; // inches
    double leading_pt = 14;
    int min_split_lines = 2;
    double heading_position = 0.25; // fractions of the page height
    double body_position = 0.5;
    bool automatic_hyphenation = false;
    int max_consecutive_hyphens = 2;
};
inline constexpr PrintPolicy PRINT_POLICY {};

// nullptr for an unknown key.
const TrimProfile *profile(std::string_view key);
const BookFont *book_font(std::string_view key);

struct BookMetadata
{
    std::string title, subtitle, author, language, publisher, imprint, isbn, edition;

    bool operator==(const BookMetadata &) const = default;
};

class Classification
{
public:
    // Throws UserError for an empty kind or a region outside front/body/back.
    Classification(std::string kind, std::string region);

    const std::string &kind() const { return m_kind; }
    const std::string &region() const { return m_region; }
    bool operator==(const Classification &) const = default;

private:
    std::string m_kind;
    std::string m_region;
};

struct Asset
{
    std::string id;
    std::string resource_reference; // "images/" + id
    std::optional<int> intrinsic_width, intrinsic_height;
};

struct SourceReference
{
    std::string block_id;
    std::string fingerprint; // digest of the block's plain text
    std::optional<std::string> before_id, after_id;
};

struct Element
{
    std::string id;
    std::string kind;
    std::optional<SourceReference> source;
    std::string text; // raw, untrimmed, UTF-8
    Json runs = Json::array();
    std::optional<int> heading_level;
    std::string provenance = "native_semantic";
    bool break_before = false;
    std::optional<std::string> asset_id;
    std::string alt_text;
};

struct Section
{
    std::string id;
    std::string kind;
    Element heading;
    std::optional<int> number; // body chapters only
    std::vector<Element> elements;
    std::string region = "body";
    Classification suggested_classification { "Chapter", "body" };
    std::string provenance = "legacy_pattern";
    std::string suggestion_provenance = "legacy_pattern";
    std::string origin = "manuscript";
};

struct Issue
{
    std::string id;
    std::string severity; // BLOCKING, WARNING or INFO
    std::string title;
    std::string message;
    std::optional<SourceReference> source;
    std::string location = "Manuscript";
    bool intentional_allowed = false;
    std::string code; // "empty" for the empty-chapter issue
};

struct Book
{
    std::string source_revision;
    std::vector<Section> sections;
    std::vector<Issue> issues;
    BookMetadata metadata;
    std::vector<Asset> assets; // in order of first use
    int version = CANONICAL_BOOK_VERSION;

    bool blocked() const;
};

// Lower-case hex SHA-256 of the canonical encoding of any JSON value.
std::string digest(const Json &value);

// The sections a layout draws: the chapter preview (chapter 1, else the first
// body chapter, else nothing) and the full body (every body chapter, prologue
// and epilogue). Pointers into `book`.
std::vector<const Section *> chapter_preview_scope(const Book &book);
std::vector<const Section *> full_body_scope(const Book &book);

// The book as JSON, keys in lower camel case; issues whose id is in
// `intentional` (a list of ids) carry "intentional": true.
Json book_json(const Book &book, const Json &intentional = Json::array());

} // namespace ombrine::publishing
