#pragma once

#include "common/json.h"

#include <QString>

#include <array>
#include <string>
#include <string_view>
#include <vector>

class QTextBlock;
class QTextBlockFormat;
class QTextCharFormat;

namespace ombrine {

// Paragraph style definitions as pure functions over project settings (only
// "font", "fontSize" and "styles" are read). Unreadable stored data never
// fails: anything unusable falls back to Normal.

inline constexpr std::array<const char *, 5> IDS{"normal", "noSpacing", "heading1", "heading2", "heading3"};
inline constexpr std::array<const char *, 5> NAMES{"Normal", "No Spacing", "Heading 1", "Heading 2", "Heading 3"};
inline constexpr std::array<const char *, 9> CHAR_KEYS{"font",      "size",     "bold",  "italic",   "underline",
                                                       "strike",    "vertical", "color", "highlight"};
inline constexpr int STYLES_VERSION = 2;
inline constexpr const char *CUSTOM_STYLE_PREFIX = "custom-";
inline constexpr const char *CUSTOM_STYLE_NAME = "Custom Style";
inline constexpr int MAX_STYLE_NAME = 80;

// Built-in display names give their ids, null or "" gives "normal"; anything
// else comes back as text unchanged.
std::string identity(const Json &value);
bool is_builtin(const Json &value);

// A new "custom-" id.
std::string new_custom_id();

// The complete built-in definition (Normal's for an unknown id).
Json defaults(std::string_view id, const Json &settings);

// Completes a raw definition for `id`: built-in or Normal defaults overlaid key
// by key, id and names forced, every character key present.
Json complete(std::string_view id, const Json &raw, const Json &settings);

// The id a style id or display name stands for: a built-in or stored id, else
// the stored custom style of that name in any letter case, else identity().
std::string resolved_id(const Json &value, const Json &settings);

// The complete definition in force for a style id or display name.
Json definition(const Json &value, const Json &settings);

// id -> complete definition: the built-ins and every stored custom style.
Json registry(const Json &settings);

// Built-ins in fixed order, then custom styles by case-folded display name.
std::vector<Json> style_entries(const Json &settings);

// 0-9: the style's outline level, else the paragraph's own heading level.
int outline_level(const QTextBlock &block, const Json &settings);
// The same, with the block's complete style definition already resolved.
int outline_level_under(const QTextBlock &block, const Json &definition);

// Merges the definitions that travelled with pasted blocks into the registry
// and points the blocks at the ids they get here. Identical definitions are
// shared; a conflicting one becomes a new custom style. A style that enters
// under a new id gets a suffix when its name is taken, so names stay unique.
Json pasted_registry(const Json &settings, std::vector<Json> &blocks, const Json &incoming);

// `name`, or with a " (2)", " (3)"… suffix when another style of `registry`
// uses it in any letter case; never longer than 80 characters.
std::string unique_style_name(const std::string &name, const Json &registry, const std::string &own_id);

// Trimmed name when it has 1-80 characters and no other style in `registry`
// (other than `ignored_id`) uses it in any letter case; throws UserError else.
QString checked_style_name(const QString &name, const Json &registry, std::string_view ignored_id = {});

// The nine character values of a format.
Json character(const QTextCharFormat &format);
// The paragraph attributes of a block format.
Json paragraph(const QTextBlockFormat &format);
// Style id of a live paragraph.
std::string block_identity(const QTextBlock &block);

// The registry as stored on the root frame: sorted keys, non-ASCII unescaped.
QString registry_text(const Json &registry);

} // namespace ombrine
