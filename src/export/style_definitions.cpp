/*
 * Resolves paragraph styles from the project settings into complete definitions for Word export.
 * Five built-in styles supply defaults. A stored entry overrides top-level keys wholesale and
 * paragraph keys one at a time; unknown ids start from Normal's defaults, and references that
 * resolve to nothing fall back to Normal. style_identity and a case-folded display-name search
 * turn a reference into an id, complete() builds the definition, and word_style_id gives the id
 * Word sees.
 */
#include "export/style_definitions.h"

#include <QString>

#include <algorithm>
#include <array>

namespace ombrine::docx {
namespace {

// One built-in style's defaults; outline is the heading level, 0 for body styles.
struct Builtin
{
    const char *id;
    const char *name;
    const char *word_id;
    int outline;
    double size; // 0: the document size
    bool bold;
    // Paragraph spacing before and after, copied into the paragraph map as given.
    int before, after;
    // Line spacing for the paragraph map; Normal and the headings share one value, while No
    // Spacing uses a smaller one.
    int line_spacing;
};

// The order here is the order in which style_entries emits the built-ins; Normal must stay first,
// because complete() uses index 0 as the base for unknown ids.
constexpr std::array<Builtin, 5> BUILTINS { {
    { "normal", "Normal", "Normal", 0, 0, false, 0, 0, 120 },
    { "noSpacing", "No Spacing", "NoSpacing", 0, 0, false, 0, 0, 100 },
    { "heading1", "Heading 1", "Heading1", 1, 20, true, 240, 120, 120 },
    { "heading2", "Heading 2", "Heading2", 2, 16, true, 240, 120, 120 },
    { "heading3", "Heading 3", "Heading3", 3, 14, true, 240, 120, 120 },
} };

// Character keys that every finished definition carries, null when unset.
constexpr std::array<const char *, 9> CHAR_KEYS { "font", "size", "bold", "italic", "underline", "strike", "vertical",
    "color", "highlight" };

// Matches ids only, not display names, and is case-sensitive.
const Builtin *builtin(const std::string &id)
{
    for (const Builtin &entry : BUILTINS) {
        if (id == entry.id)
            return &entry;
    }
    return nullptr;
}

Json defaults(const Builtin &entry, const Json &settings)
{
    // Document font and size come from the settings; values of the wrong type get the same
    // fallbacks as missing ones.
    Json font = value_or(settings, "font", "EB Garamond");
    Json size = value_or(settings, "fontSize", 12);
    if (!font.is_string())
        font = "EB Garamond";
    if (!size.is_number())
        size = 12;
    // Headings use their fixed size and the others the document size: with fontSize 11, Heading 1
    // gets 20 and Normal gets 11.
    Json definition = {
        { "id", entry.id },
        { "displayName", entry.name },
        { "outlineLevel", entry.outline },
        { "font", font },
        { "size", entry.size > 0 ? Json(entry.size) : size },
        { "bold", entry.bold },
        { "italic", false },
        { "underline", false },
        { "strike", false },
        { "vertical", nullptr },
        { "color", nullptr },
        { "highlight", nullptr },
        { "paragraph",
            { { "alignment", 1 }, { "firstLine", 0 }, { "left", 0 }, { "right", 0 }, { "before", entry.before },
                { "after", entry.after }, { "lineSpacing", entry.line_spacing }, { "lineSpacingExact", nullptr },
                { "lineSpacingMinimum", nullptr }, { "keepNext", false }, { "keepTogether", false },
                { "pageBreakBefore", false } } },
    };
    return definition;
}

Json complete(const std::string &id, const Json *raw, const Json &settings)
{
    const Builtin *known = builtin(id);
    // An unknown id starts from Normal's defaults, under its own id and a generic name.
    Json definition = defaults(known ? *known : BUILTINS[0], settings);
    if (!known) {
        definition["id"] = id;
        definition["displayName"] = "Custom Style";
    }
    if (raw && raw->is_object()) {
        // Stored top-level keys replace the defaults as whole values; paragraph is skipped so that
        // it can be merged key by key below, which lets a partial map keep the remaining defaults.
        for (const auto &[key, value] : raw->items()) {
            if (key != "paragraph")
                definition[key] = value;
        }
        if (const Json *paragraph = member_or_null(*raw, "paragraph"); paragraph && paragraph->is_object()) {
            for (const auto &[key, value] : paragraph->items())
                definition["paragraph"][key] = value;
        }
    }
    // Reasserted after the merge, so a stored id key cannot rename the style.
    definition["id"] = id;
    const Json &name = definition["displayName"];
    // A missing, non-string or empty stored name falls back to the built-in name or the generic
    // one.
    if (!name.is_string() || name.get_ref<const std::string &>().empty())
        definition["displayName"] = known ? known->name : "Custom Style";
    // The paragraph map repeats the final name and id.
    definition["paragraph"]["style"] = definition["displayName"];
    definition["paragraph"]["styleId"] = id;
    for (const char *key : CHAR_KEYS) {
        if (!definition.contains(key))
            definition[key] = nullptr;
    }
    return definition;
}

const Json &stored_styles(const Json &settings)
{
    static const Json EMPTY = Json::object();
    const Json *styles = member_or_null(settings, "styles");
    // Anything but an object under styles reads as no stored styles.
    return styles && styles->is_object() ? *styles : EMPTY;
}

QString folded(const Json &value)
{
    // Non-strings fold to the empty string.
    return value.is_string() ? QString::fromStdString(value.get<std::string>()).toCaseFolded() : QString();
}

} // namespace

std::string style_identity(const Json &value)
{
    // Examples: null or "" gives "normal", "Heading 2" gives "heading2", the number 5 gives "5"
    // through its JSON text, and an unknown name is kept as it is.
    if (value.is_null())
        return "normal";
    if (!value.is_string())
        return value.dump();
    const auto &text = value.get_ref<const std::string &>();
    if (text.empty())
        return "normal";
    for (const Builtin &entry : BUILTINS) {
        if (text == entry.name || text == entry.id)
            return entry.id;
    }
    return text;
}

Json style_definition(const Json &value, const Json &settings)
{
    const Json &styles = stored_styles(settings);
    std::string id = style_identity(value);
    // Only a string that is neither a built-in id nor a stored key is looked up by case-folded
    // display name, and the first matching stored entry in iteration order wins; "my quote" finds
    // a key whose displayName is "My Quote".
    if (!builtin(id) && !styles.contains(id) && value.is_string()) {
        const QString wanted = folded(value);
        for (const auto &[key, entry] : styles.items()) {
            if (entry.is_object() && folded(value_or(entry, "displayName", "")) == wanted) {
                id = key;
                break;
            }
        }
    }
    // A built-in resolves even without a stored entry; a stored entry that is not an object is
    // ignored by complete().
    if (builtin(id)) {
        const auto found = styles.find(id);
        return complete(id, found != styles.end() ? &*found : nullptr, settings);
    }
    if (const auto found = styles.find(id); found != styles.end() && found->is_object())
        return complete(id, &*found, settings);
    // Anything unresolved, including a custom entry that is not an object, renders as Normal with
    // Normal's stored overrides.
    const auto normal = styles.find("normal");
    return complete("normal", normal != styles.end() ? &*normal : nullptr, settings);
}

std::vector<Json> style_entries(const Json &settings)
{
    std::vector<Json> entries;
    // Built-ins go through style_definition, so their stored overrides apply.
    for (const Builtin &entry : BUILTINS)
        entries.push_back(style_definition(entry.id, settings));
    std::vector<Json> custom;
    for (const auto &[key, entry] : stored_styles(settings).items()) {
        // Stored entries under built-in keys are skipped here, because they were already emitted
        // above.
        if (!builtin(key) && entry.is_object())
            custom.push_back(complete(key, &entry, settings));
    }
    // Stable, so entries whose folded names are equal keep their stored order.
    std::stable_sort(custom.begin(), custom.end(),
        [](const Json &a, const Json &b) { return folded(a["displayName"]) < folded(b["displayName"]); });
    entries.insert(entries.end(), custom.begin(), custom.end());
    return entries;
}

std::string word_style_id(const std::string &id)
{
    if (const Builtin *known = builtin(id))
        return known->word_id;
    // Custom ids become two lowercase hex digits per UTF-8 byte after a fixed prefix: "q1" (bytes
    // 0x71, 0x31) gives "Ombrine7131". Any id therefore yields a name of ASCII letters and digits,
    // and distinct ids stay distinct.
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out = "Ombrine";
    for (const char c : id) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(HEX[byte >> 4]);
        out.push_back(HEX[byte & 15]);
    }
    return out;
}

} // namespace ombrine::docx
