// Word's run and paragraph properties and the style chains they come from.

#include "importers/word_reader.h"

#include "importers/word_xml.h"
#include "model/fonts.h"
#include "model/styles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace ombrine {
namespace {

using word::attribute;
using word::child;
using word::clean;
using word::hex_colour;
using word::is;
using word::lower;
using word::value;

// Word's built-in names and the native display names, case-insensitively.
std::string native_style_id(const std::string &word_name)
{
    // Names are lowercased before comparing, so "Heading 1" and "HEADING 1" map alike; any other
    // name, a custom style's included, falls back to "normal".
    const std::string name = lower(word_name);
    if (name == "no spacing")
        return "noSpacing";
    if (name == "heading 1")
        return "heading1";
    if (name == "heading 2")
        return "heading2";
    if (name == "heading 3")
        return "heading3";
    return "normal";
}

} // namespace

using word::UNUSUAL_FORMATTING;

// An id missing from m_styles gives an empty pugi node, which tests false, so callers can treat an
// unknown style as no style.
pugi::xml_node WordReader::word_style(std::string_view id) const
{
    const auto found = m_styles.find(id);
    return found == m_styles.end() ? pugi::xml_node() : found->second;
}

// Parses a number. With measure set, it first strips a two-letter unit and scales to twips, at
// 1440 per inch: "2cm" gives 2 × 1440 / 2.54 ≈ 1133.9, "12pt" gives 240, and a bare "240" stays
// 240. Empty input or leftover characters warn and give nullopt.
std::optional<double> WordReader::number(std::string_view text, bool measure)
{
    std::string_view digits = text;
    double scale = 1;
    // More than two characters are required, so stripping a unit always leaves something; "pt"
    // alone is parsed whole and fails.
    if (measure && digits.size() > 2) {
        static const std::pair<std::string_view, double> units[] = { { "mm", 1440.0 / 25.4 }, { "cm", 1440.0 / 2.54 },
            { "in", 1440.0 }, { "pt", 20.0 }, { "pc", 240.0 }, { "pi", 240.0 } };
        for (const auto &[unit, factor] : units) {
            if (digits.substr(digits.size() - 2) == unit) {
                digits.remove_suffix(2);
                scale = factor;
                break;
            }
        }
    }
    // strtod needs a terminated string, and the view may run on past the stripped suffix, so the
    // digits are copied first.
    const std::string copy(digits);
    char *end = nullptr;
    const double parsed = copy.empty() ? 0 : std::strtod(copy.c_str(), &end);
    // copy.empty() is tested first, so end, which is still null for empty input, is never
    // dereferenced.
    if (copy.empty() || *end != '\0') {
        warn(UNUSUAL_FORMATTING);
        return std::nullopt;
    }
    return parsed * scale;
}

// A missing attribute gives nullopt with no warning; a present but malformed one warns through
// number().
std::optional<double> WordReader::number_of(pugi::xml_node element, std::string_view name, bool measure)
{
    const pugi::xml_attribute found = attribute(element, name);
    if (!found)
        return std::nullopt;
    return number(found.value(), measure);
}

// Word toggle rule: no element gives nullopt so the inherited value stands, an element with no val
// means on ("<w:b/>" is bold), and an unknown val warns and also inherits.
std::optional<bool> WordReader::on_off(pugi::xml_node element)
{
    if (!element)
        return std::nullopt;
    const pugi::xml_attribute val = attribute(element, "val");
    if (!val)
        return true;
    const std::string_view text = val.value();
    if (text == "1" || text == "true" || text == "on")
        return true;
    if (text == "0" || text == "false" || text == "off")
        return false;
    warn(UNUSUAL_FORMATTING);
    return std::nullopt;
}

// The range is inclusive. A NaN or infinity from strtod fails isfinite and gets the fallback too,
// so it never reaches the output.
double WordReader::bounded(double value, double low, double high, double fallback)
{
    if (!std::isfinite(value) || value < low || value > high) {
        warn(UNUSUAL_FORMATTING);
        return fallback;
    }
    return value;
}

// Results are memoised per requested name. The warning fires on cache hits as well as misses
// whenever the substitute differs from the name asked for.
std::string WordReader::supported_font(const std::string &name)
{
    const auto cached = m_font_cache.find(name);
    if (cached != m_font_cache.end()) {
        if (cached->second != name)
            warn("fonts outside the Ombrine font collection");
        return cached->second;
    }
    // The lookup runs once per distinct name and is stored below, so later runs that use the same
    // font skip it.
    const std::string result
        = ombrine::supported_font(QString::fromStdString(name), InstalledFamilies(m_system_fonts)).toStdString();
    m_font_cache[name] = result;
    if (result != name)
        warn("fonts outside the Ombrine font collection");
    return result;
}

// Overlays run properties onto values. Only keys whose elements are present are written, so
// inherited values survive. values must already hold a numeric size, because it is read before
// anything changes.
void WordReader::font(Json &values, pugi::xml_node properties)
{
    if (!properties)
        return;
    static const std::pair<const char *, const char *> flags[]
        = { { "b", "bold" }, { "i", "italic" }, { "strike", "strike" } };
    for (const auto &[element, key] : flags) {
        if (const auto on = on_off(child(properties, element)))
            values[key] = *on;
    }
    if (const pugi::xml_node underline = child(properties, "u")) {
        const pugi::xml_attribute val = attribute(underline, "val");
        // An underline element with no val, or with any kind other than "none", counts as
        // underlined.
        values["underline"] = !(val && std::string_view(val.value()) == "none");
    }
    if (const pugi::xml_node fonts = child(properties, "rFonts")) {
        std::string name = clean(value(fonts, "ascii"));
        if (name.empty()) {
            std::string_view theme = value(fonts, "asciiTheme");
            if (theme.empty())
                theme = value(fonts, "hAnsiTheme");
            // Theme names are matched on their first five characters, so "minorHAnsi" and
            // "minorBidi" both look up "minor".
            const auto found = m_theme_fonts.find(std::string(theme.substr(0, 5)));
            if (found != m_theme_fonts.end())
                name = found->second;
        }
        // An rFonts element with neither a direct name nor a resolvable theme name leaves the font
        // untouched.
        if (!name.empty())
            values["font"] = supported_font(name);
    }
    const double inherited_size = values["size"].get<double>();
    // sz is in half-points: val "24" gives 12. A result outside 1–400 warns and keeps the size
    // that was inherited.
    if (const auto size = number_of(child(properties, "sz"), "val", false))
        values["size"] = bounded(*size / 2, 1, 400, inherited_size);
    // An explicit vertAlign wins over position. "baseline" or any other value writes null, which
    // clears an inherited subscript or superscript.
    if (const pugi::xml_node vertical = child(properties, "vertAlign")) {
        const std::string_view val = value(vertical, "val");
        values["vertical"] = val == "subscript" ? Json("subscript")
            : val == "superscript"              ? Json("superscript")
                                                : Json();
    } else if (const auto raised = number_of(child(properties, "position"), "val", true); raised && *raised != 0) {
        // Text raised or lowered by hand (how some editors write a superscript) keeps its direction; the
        // smaller size written with it would shrink twice, since a superscript is drawn smaller anyway.
        values["vertical"] = *raised > 0 ? "superscript" : "subscript";
        // inherited_size was read before sz was applied, so a run that was shrunk is put back to
        // its inherited size and never made larger.
        if (values["size"].get<double>() < inherited_size)
            values["size"] = inherited_size;
    }
    if (const pugi::xml_node colour = child(properties, "color")) {
        const std::string_view val = value(colour, "val");
        // "auto" leaves the inherited colour; a value that is not hex warns and also leaves it.
        if (val != "auto") {
            if (const auto hex = hex_colour(val))
                values["color"] = *hex;
            else
                warn(UNUSUAL_FORMATTING);
        }
    }
    if (const pugi::xml_node highlight = child(properties, "highlight")) {
        static const std::map<std::string_view, const char *> colours {
            { "black", "#000000" },
            { "blue", "#0000ff" },
            { "cyan", "#00ffff" },
            { "green", "#00ff00" },
            { "magenta", "#ff00ff" },
            { "red", "#ff0000" },
            { "yellow", "#ffff00" },
            { "white", "#ffffff" },
            { "darkBlue", "#000080" },
            { "darkCyan", "#008080" },
            { "darkGreen", "#008000" },
            { "darkMagenta", "#800080" },
            { "darkRed", "#800000" },
            { "darkYellow", "#808000" },
            { "darkGray", "#808080" },
            { "lightGray", "#c0c0c0" },
        };
        // Any unlisted name, "none" included, writes null, which removes an inherited highlight.
        const auto found = colours.find(value(highlight, "val"));
        values["highlight"] = found == colours.end() ? Json() : Json(found->second);
    } else if (const pugi::xml_node shading = child(properties, "shd"); shading && value(shading, "val") != "nil") {
        // Character shading looks like a highlight on the page, and is one in some editors' files.
        const std::string_view fill = value(shading, "fill");
        // Shading is consulted only when there is no highlight element. A hex fill sets the
        // highlight, "auto" clears it, and any other fill leaves it as it was.
        if (const auto colour = hex_colour(fill))
            values["highlight"] = *colour;
        else if (fill == "auto")
            values["highlight"] = nullptr;
    }
}

// Overlays paragraph properties onto values in the same way as font(): an absent element keeps
// what was inherited.
void WordReader::paragraph(Json &values, pugi::xml_node properties)
{
    if (!properties)
        return;
    if (const pugi::xml_node jc = child(properties, "jc")) {
        const std::string_view val = value(jc, "val");
        // Alignment codes are centre 4, right or end 2, both 8, and 1 for everything else,
        // including "left", "start" and an empty val.
        values["alignment"] = val == "center" ? 4 : (val == "right" || val == "end") ? 2 : val == "both" ? 8 : 1;
    }
    // Reads name, or its strict-form alternative, with units, multiplies by sign, bounds the
    // result to [low, 31680] with 0 as fallback, and rounds. It returns true whenever the
    // attribute exists, even if it cannot be parsed.
    auto twips = [&](pugi::xml_node element, const char *name, const char *alternative, const char *key, double low,
                     double sign = 1) {
        pugi::xml_attribute found = attribute(element, name);
        if (!found && alternative)
            found = attribute(element, alternative);
        if (!found)
            return false;
        if (const auto parsed = number(found.value(), true))
            values[key] = std::lround(bounded(*parsed * sign, low, 31680, 0));
        return true;
    };
    if (const pugi::xml_node indent = child(properties, "ind")) {
        twips(indent, "left", "start", "left", -31680);
        twips(indent, "right", "end", "right", -31680);
        // A hanging indent is stored as a negative first line: hanging "360" gives firstLine -360.
        // firstLine is read only when no hanging attribute exists, even an unparsable one.
        if (!twips(indent, "hanging", nullptr, "firstLine", -31680, -1))
            twips(indent, "firstLine", nullptr, "firstLine", -31680);
    }
    if (const pugi::xml_node spacing = child(properties, "spacing")) {
        // Spacing before and after has a floor of 0, so a negative value warns and becomes 0.
        twips(spacing, "before", nullptr, "before", 0);
        twips(spacing, "after", nullptr, "after", 0);
        if (const auto line = number_of(spacing, "line", true)) {
            const std::string_view rule = value(spacing, "lineRule");
            // The auto rule gives line in 240ths of a line, turned into a percentage: 276 gives
            // 115. The fixed keys are cleared so an inherited exact or minimum spacing does not
            // linger.
            if (rule.empty() || rule == "auto") {
                values["lineSpacing"] = bounded(*line / 240 * 100, 50, 1000, 120);
                values["lineSpacingExact"] = nullptr;
                values["lineSpacingMinimum"] = nullptr;
            } else if (rule == "exact" || rule == "atLeast") {
                const char *key = rule == "exact" ? "lineSpacingExact" : "lineSpacingMinimum";
                values[key] = std::lround(bounded(*line, 1, 31680, 240));
                values[rule == "exact" ? "lineSpacingMinimum" : "lineSpacingExact"] = nullptr;
                values["lineSpacing"] = 120;
            } else {
                // An unknown rule leaves all three spacing keys as inherited.
                warn("unusual line spacing");
            }
        }
    }
    static const std::pair<const char *, const char *> flags[]
        = { { "pageBreakBefore", "pageBreakBefore" }, { "keepNext", "keepNext" }, { "keepLines", "keepTogether" } };
    // keepLines is stored under the key keepTogether.
    for (const auto &[element, key] : flags) {
        if (const auto on = on_off(child(properties, element)))
            values[key] = *on;
    }
}

// Returns the basedOn ancestry ordered root first and ending with style itself, so applying it in
// order lets each derived style override its base. Results are memoised by node identity. A null
// style gives an empty chain.
const std::vector<pugi::xml_node> &WordReader::chain(pugi::xml_node style)
{
    const void *key = style.internal_object();
    const auto cached = m_chains.find(key);
    if (cached != m_chains.end())
        return cached->second;
    std::vector<pugi::xml_node> out;
    std::set<const void *> seen;
    for (pugi::xml_node at = style; at;) {
        // Meeting a node twice means the basedOn links form a cycle. The walk stops and keeps what
        // it has: for A based on B based on A, the chain is [B, A].
        if (!seen.insert(at.internal_object()).second) {
            warn("cyclic styles");
            break;
        }
        out.push_back(at);
        const pugi::xml_node based = child(at, "basedOn");
        // An id not in m_styles gives a null node, which ends the walk as the root.
        at = based ? word_style(value(based, "val")) : pugi::xml_node();
    }
    // The walk collects from the style up to its root, so the list is reversed to apply the root
    // first.
    std::reverse(out.begin(), out.end());
    return m_chains.emplace(key, std::move(out)).first->second;
}

// A missing properties or style element, or an id not in m_styles, falls back to the document's
// default paragraph or character style.
pugi::xml_node WordReader::applied_style(pugi::xml_node element, bool is_paragraph)
{
    const pugi::xml_node properties = child(element, is_paragraph ? "pPr" : "rPr");
    const pugi::xml_node named = child(properties, is_paragraph ? "pStyle" : "rStyle");
    const pugi::xml_node found = named ? word_style(value(named, "val")) : pugi::xml_node();
    if (found)
        return found;
    return is_paragraph ? m_default_paragraph_style : m_default_character_style;
}

// Builds a full style in layers: native defaults picked by name, then the document's run and
// paragraph defaults, then each ancestor root first, each layer overriding the one before. The
// result is cached per style node.
const Json &WordReader::style(pugi::xml_node word_style)
{
    const void *key = word_style.internal_object();
    const auto cached = m_style_cache.find(key);
    if (cached != m_style_cache.end())
        return cached->second;
    const pugi::xml_node name_element = child(word_style, "name");
    // A style with no name element is treated as "Normal".
    const std::string name = name_element ? clean(value(name_element, "val")) : std::string("Normal");
    Json definition = defaults(native_style_id(name), m_project.settings);
    font(definition, m_default_run);
    paragraph(definition["paragraph"], m_default_paragraph);
    for (pugi::xml_node ancestor : chain(word_style)) {
        font(definition, child(ancestor, "rPr"));
        paragraph(definition["paragraph"], child(ancestor, "pPr"));
    }
    return m_style_cache.emplace(key, std::move(definition)).first->second;
}

// Character values for a run: the paragraph style's nine character keys, with the run style's
// chain applied over them. A null run_style gives an empty chain, so the paragraph's values stand.
// Results are cached per pair of nodes.
const Json &WordReader::run_style_values(pugi::xml_node paragraph_style, pugi::xml_node run_style)
{
    const auto key = std::make_pair(paragraph_style.internal_object(), run_style.internal_object());
    const auto cached = m_run_style_cache.find(key);
    if (cached != m_run_style_cache.end())
        return cached->second;
    const Json &definition = style(paragraph_style);
    Json values = Json::object();
    for (const char *name :
        { "font", "size", "bold", "italic", "underline", "strike", "vertical", "color", "highlight" })
        values[name] = definition[name];
    for (pugi::xml_node ancestor : chain(run_style))
        font(values, child(ancestor, "rPr"));
    return m_run_style_cache.emplace(key, std::move(values)).first->second;
}

} // namespace ombrine
