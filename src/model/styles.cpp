/*
 * Builds complete paragraph style definitions from the "styles", "font" and "fontSize" members of
 * project settings, and reads style values back out of Qt formats. References are normalised
 * first: identity() maps names or ids to a text id, and resolved_id() also matches custom display
 * names. defaults() supplies the built-in rows, complete() overlays a stored entry on them, and
 * definition(), registry() and style_entries() build on that pair. pasted_registry() and the name
 * checks keep display names unique within one registry. No state is shared between calls other
 * than a constant empty object.
 */
#include "model/styles.h"

#include "model/fonts.h"
#include "model/format_properties.h"
#include "model/text_formats.h"
#include "model/units.h"

#include "common/errors.h"
#include "common/ids.h"

#include <QBrush>
#include <QColor>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace ombrine {
namespace {

// Position of `id` in IDS, or -1 when it is not a built-in id; the same index selects NAMES and
// the row in defaults().
int builtin_index(std::string_view id)
{
    for (std::size_t i = 0; i < IDS.size(); ++i) {
        if (id == IDS[i])
            return int(i);
    }
    return -1;
}

// Non-strings fold to the empty string, so an entry with a missing or non-text displayName
// compares equal only to other such entries.
QString folded(const Json &value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()).toCaseFolded() : QString();
}

// Returns a static empty object when settings or its "styles" member is not an object, so callers
// can iterate without checks.
const Json &stored_styles(const Json &settings)
{
    static const Json empty = Json::object();
    const Json *styles = settings.is_object() ? member_or_null(settings, "styles") : nullptr;
    return styles && styles->is_object() ? *styles : empty;
}

bool non_empty_text(const Json *value) { return value && value->is_string() && !value->get<std::string>().empty(); }

QString colour_name(const QBrush &brush) { return brush.color().name(QColor::HexRgb); }

} // namespace

// Names are compared case-folded, and `own_id` is skipped so a style never collides with itself.
// For example, with "Quote" and "quote (2)" taken, "QUOTE" becomes "QUOTE (3)".
std::string unique_style_name(const std::string &name, const Json &registry, const std::string &own_id)
{
    std::set<QString> taken;
    for (const auto &[id, entry] : registry.items()) {
        if (id != own_id && entry.is_object())
            taken.insert(folded(value_or(entry, "displayName", Json(""))));
    }
    const QString wanted = QString::fromStdString(name);
    if (!taken.count(wanted.toCaseFolded()))
        return name;
    for (int n = 2;; ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        // The base is cut so base plus suffix stays within MAX_STYLE_NAME: for an 80-character
        // name, " (2)" has 4 characters, so 76 are kept and then trimmed.
        const QString candidate = wanted.left(MAX_STYLE_NAME - suffix.size()).trimmed() + suffix;
        if (!taken.count(candidate.toCaseFolded()))
            return candidate.toStdString();
    }
}

// Non-string values are returned as their JSON dump, so a number such as 5 becomes "5" rather than
// falling back to Normal.
std::string identity(const Json &value)
{
    if (value.is_null())
        return IDS[0];
    if (!value.is_string())
        return value.dump();
    const std::string &text = value.get_ref<const std::string &>();
    if (text.empty())
        return IDS[0];
    // Matching is exact and case-sensitive: "heading 1" is not recognised here, and only
    // resolved_id() compares case-insensitively.
    for (std::size_t i = 0; i < NAMES.size(); ++i) {
        if (text == NAMES[i] || text == IDS[i])
            return IDS[i];
    }
    return text;
}

bool is_builtin(const Json &value) { return builtin_index(identity(value)) >= 0; }

std::string new_custom_id() { return CUSTOM_STYLE_PREFIX + uid(); }

Json defaults(std::string_view id, const Json &settings)
{
    // An unknown or custom id takes Normal's row, so custom styles start from Normal's values.
    int index = builtin_index(id);
    if (index < 0)
        index = 0;
    const Json font = settings.is_object() ? value_or(settings, "font", Json(DEFAULT_FONT)) : Json(DEFAULT_FONT);
    const Json font_size = settings.is_object() ? value_or(settings, "fontSize", Json(12)) : Json(12);
    struct Row
    {
        int level;
        Json size;
        bool bold;
        int before, after, line_spacing;
    };
    // Rows follow IDS order. The line spacing values use the same scale as paragraph(), where 100
    // is written for a block with no line height set.
    const Row rows[] = {{0, font_size, false, 0, 0, 120},
                        {0, font_size, false, 0, 0, 100},
                        {1, 20, true, 240, 120, 120},
                        {2, 16, true, 240, 120, 120},
                        {3, 14, true, 240, 120, 120}};
    const Row &row = rows[index];
    return {{"id", IDS[std::size_t(index)]},
            {"displayName", NAMES[std::size_t(index)]},
            {"outlineLevel", row.level},
            {"font", font},
            {"size", row.size},
            {"bold", row.bold},
            {"italic", false},
            {"underline", false},
            {"strike", false},
            {"vertical", nullptr},
            {"color", nullptr},
            {"highlight", nullptr},
            {"paragraph",
             {{"alignment", 1},
              {"firstLine", 0},
              {"left", 0},
              {"right", 0},
              {"before", row.before},
              {"after", row.after},
              {"lineSpacing", row.line_spacing},
              {"lineSpacingExact", nullptr},
              {"lineSpacingMinimum", nullptr},
              {"keepNext", false},
              {"keepTogether", false},
              {"pageBreakBefore", false},
              {"style", NAMES[std::size_t(index)]},
              {"styleId", IDS[std::size_t(index)]}}}};
}

Json complete(std::string_view raw_id, const Json &raw, const Json &settings)
{
    // The id goes through identity() first, so "Heading 1" passed as raw_id yields the "heading1"
    // definition.
    const std::string id = identity(Json(std::string(raw_id)));
    const bool builtin = builtin_index(id) >= 0;
    Json result = defaults(id, settings);
    if (!builtin) {
        result["id"] = id;
        const Json *name = raw.is_object() ? member_or_null(raw, "displayName") : nullptr;
        result["displayName"] = non_empty_text(name) ? *name : Json(CUSTOM_STYLE_NAME);
    }
    if (raw.is_object()) {
        // Stored keys replace defaults whole, except "paragraph", which is merged key by key below
        // so a partial paragraph entry keeps the remaining defaults.
        for (const auto &[key, value] : raw.items()) {
            if (key != "paragraph")
                result[key] = value;
        }
        if (const Json *paragraph = member_or_null(raw, "paragraph"); paragraph && paragraph->is_object()) {
            for (const auto &[key, value] : paragraph->items())
                result["paragraph"][key] = value;
        }
    }
    // Forced after the overlay because the raw entry may carry its own "id" key.
    result["id"] = id;
    const Json *name = member_or_null(result, "displayName");
    if (!non_empty_text(name))
        result["displayName"] = builtin ? NAMES[std::size_t(builtin_index(id))] : CUSTOM_STYLE_NAME;
    if (!result["paragraph"].is_object())
        result["paragraph"] = defaults(id, settings)["paragraph"];
    // The paragraph's style name and id always mirror the final display name and id.
    result["paragraph"]["style"] = result["displayName"];
    result["paragraph"]["styleId"] = id;
    // Character keys the entry leaves out become null, so every completed definition has all nine.
    for (const char *key : CHAR_KEYS) {
        if (!result.contains(key))
            result[key] = nullptr;
    }
    return result;
}

std::string resolved_id(const Json &value, const Json &settings)
{
    const Json &styles = stored_styles(settings);
    std::string id = identity(value);
    // The display-name search runs only for strings that are neither a built-in nor a stored key;
    // it returns the first custom entry whose display name matches in any case, for example
    // "quote" finding the entry named "Quote".
    if (builtin_index(id) < 0 && !styles.contains(id) && value.is_string()) {
        const QString wanted = folded(value);
        for (const auto &[key, entry] : styles.items()) {
            if (builtin_index(key) < 0 && entry.is_object() && folded(value_or(entry, "displayName", Json(""))) == wanted) {
                id = key;
                break;
            }
        }
    }
    return id;
}

Json definition(const Json &value, const Json &settings)
{
    const Json &styles = stored_styles(settings);
    const std::string id = resolved_id(value, settings);
    // Built-ins are always available and take any stored entry under their id as an override.
    if (builtin_index(id) >= 0)
        return complete(id, value_or(styles, id, Json()), settings);
    if (const Json *entry = member_or_null(styles, id); entry && entry->is_object())
        return complete(id, *entry, settings);
    // An id that matches nothing falls back to Normal, including any stored override of Normal.
    return complete(IDS[0], value_or(styles, IDS[0], Json()), settings);
}

Json registry(const Json &settings)
{
    Json result = Json::object();
    // Built-ins are written first, and stored entries under built-in keys are skipped below
    // because definition() already merged them.
    for (const char *id : IDS)
        result[id] = definition(Json(id), settings);
    for (const auto &[key, entry] : stored_styles(settings).items()) {
        if (builtin_index(key) < 0 && entry.is_object())
            result[key] = complete(key, entry, settings);
    }
    return result;
}

std::vector<Json> style_entries(const Json &settings)
{
    const Json all = registry(settings);
    std::vector<Json> entries;
    for (const char *id : IDS)
        entries.push_back(all[id]);
    std::vector<Json> custom;
    for (const auto &[key, entry] : all.items()) {
        if (builtin_index(key) < 0)
            custom.push_back(entry);
    }
    // The stable sort keeps registry key order among custom styles with the same case-folded name.
    std::stable_sort(custom.begin(), custom.end(), [](const Json &a, const Json &b) {
        return folded(a["displayName"]) < folded(b["displayName"]);
    });
    entries.insert(entries.end(), custom.begin(), custom.end());
    return entries;
}

int outline_level(const QTextBlock &block, const Json &settings)
{
    return outline_level_under(block, definition(Json(block_identity(block)), settings));
}

int outline_level_under(const QTextBlock &block, const Json &style)
{
    const Json level = value_or(style, "outlineLevel", Json(0));
    // A non-number or a level of 0 or below defers to the block's own heading level, and the
    // result is clamped: an outlineLevel of 12 gives 9.
    int result = level.is_number() ? int(level.get<double>()) : 0;
    if (result <= 0)
        result = block.blockFormat().headingLevel();
    return std::clamp(result, 0, 9);
}

Json pasted_registry(const Json &settings, std::vector<Json> &blocks, const Json &incoming)
{
    Json merged = registry(settings);
    std::map<std::string, std::string> remapped;
    // Without incoming definitions the blocks are left unchanged.
    if (!incoming.is_object())
        return merged;
    for (Json &block : blocks) {
        if (!block.is_object())
            continue;
        const Json *found = member_or_null(block, "paragraph");
        const Json paragraph = found && found->is_object() ? *found : Json::object();
        const Json *reference = member_or_null(paragraph, "styleId");
        // "styleId" is preferred; a block that names neither resolves to "normal" through
        // identity().
        if (!reference)
            reference = member_or_null(paragraph, "style");
        const std::string id = identity(reference ? *reference : Json());
        const Json *raw = member_or_null(incoming, id);
        // Blocks whose style did not travel with the paste keep their reference unchanged.
        if (!raw || !raw->is_object())
            continue;
        // Each incoming id is resolved once, and every later block with the same id reuses the
        // chosen local id.
        auto known = remapped.find(id);
        if (known == remapped.end()) {
            Json style = complete(id, *raw, settings);
            std::string chosen = id;
            // An incoming style whose completed form differs from the local one under the same id
            // gets a fresh custom id. complete() then overwrites the copied id but keeps the
            // display name.
            if (merged.contains(id) && merged[id] != style) {
                chosen = new_custom_id();
                style = complete(chosen, style, settings);
            }
            // Only styles that enter under an id not yet in the registry are renamed: "Quote"
            // arriving as a new custom id while "Quote" exists becomes "Quote (2)".
            if (!merged.contains(chosen)) {
                style["displayName"] = unique_style_name(style["displayName"].get<std::string>(), merged, chosen);
                style["paragraph"]["style"] = style["displayName"];
            }
            merged[chosen] = std::move(style);
            known = remapped.emplace(id, chosen).first;
        }
        Json &target = block["paragraph"];
        if (!target.is_object())
            target = Json::object();
        target["styleId"] = known->second;
        target["style"] = merged[known->second]["displayName"];
    }
    return merged;
}

QString checked_style_name(const QString &name, const Json &registry, std::string_view ignored_id)
{
    // Whitespace is trimmed before measuring, so "  A  " passes as "A". The registry is checked
    // only when it is an object.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > MAX_STYLE_NAME)
        throw UserError("Enter a style name between 1 and 80 characters.");
    const QString wanted = trimmed.toCaseFolded();
    if (registry.is_object()) {
        for (const auto &[id, entry] : registry.items()) {
            // The style being renamed is skipped through `ignored_id`, so keeping its own name, or
            // changing only its case, does not throw.
            if (id != ignored_id && entry.is_object() && folded(value_or(entry, "displayName", Json(""))) == wanted)
                throw UserError("Another style in this document already uses that name.");
        }
    }
    return trimmed;
}

Json character(const QTextCharFormat &format)
{
    // Only the first family is kept; an empty list gives DEFAULT_FONT.
    QString family = format.fontFamilies().toStringList().value(0);
    if (family.isEmpty())
        family = QString::fromLatin1(DEFAULT_FONT);
    double size = 0;
    if (format.hasProperty(QTextFormat::FontPixelSize)) {
        // Qt stores whole pixels; the mapping keeps exact fractional sizes.
        const double pixels = format.property(QTextFormat::FontPixelSize).toDouble();
        // Pixels are converted at 72/96 and rounded to three decimals: 16 px gives 12 pt. With
        // neither property set, the point size is 0 and becomes 12.
        size = std::round(pixels * 72.0 / 96.0 * 1000.0) / 1000.0;
    } else {
        size = format.fontPointSize();
        if (size == 0)
            size = 12;
    }
    Json vertical = nullptr;
    if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
        vertical = "subscript";
    else if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        vertical = "superscript";
    const QBrush foreground = format.foreground();
    const QBrush background = format.background();
    return {{"font", family.toStdString()},
            {"size", json_number(size)},
            {"bold", format.fontWeight() >= 700},
            {"italic", format.fontItalic()},
            {"underline", format.fontUnderline()},
            {"strike", format.fontStrikeOut()},
            {"vertical", vertical},
            {"color", foreground.style() != Qt::NoBrush ? Json(colour_name(foreground).toStdString()) : Json()},
            {"highlight", background.style() != Qt::NoBrush ? Json(colour_name(background).toStdString()) : Json()}};
}

Json paragraph(const QTextBlockFormat &format)
{
    // A line height of 0 means unset and is recorded as 100. Fixed and minimum heights replace it
    // with 120 and store the height itself, converted by twips(), in their own key.
    Json line_spacing = json_number(format.lineHeight() == 0 ? 100.0 : format.lineHeight());
    Json exact = nullptr;
    Json minimum = nullptr;
    if (format.lineHeightType() == QTextBlockFormat::FixedHeight) {
        line_spacing = 120;
        exact = twips(format.lineHeight());
    } else if (format.lineHeightType() == QTextBlockFormat::MinimumHeight) {
        line_spacing = 120;
        minimum = twips(format.lineHeight());
    }
    return {{"alignment", int(format.alignment())},
            {"firstLine", twips(format.textIndent())},
            {"left", twips(format.leftMargin())},
            {"right", twips(format.rightMargin())},
            {"before", twips(format.topMargin())},
            {"after", twips(format.bottomMargin())},
            {"lineSpacing", line_spacing},
            {"lineSpacingExact", exact},
            {"lineSpacingMinimum", minimum},
            {"keepNext", format.boolProperty(KEEP_NEXT)},
            {"keepTogether", format.boolProperty(KEEP_TOGETHER)},
            {"pageBreakBefore", bool(format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)}};
}

std::string block_identity(const QTextBlock &block)
{
    const QTextBlockFormat format = block.blockFormat();
    // The stored id wins over the stored style name. Either one goes through identity(), so a
    // missing value gives "normal" and a custom display name is returned as written.
    if (format.hasProperty(STYLE_ID))
        return identity(Json(format.stringProperty(STYLE_ID).toStdString()));
    return identity(Json(format.stringProperty(PARAGRAPH_STYLE).toStdString()));
}

QString registry_text(const Json &registry) { return QString::fromUtf8(encoded(registry)); }

} // namespace ombrine
