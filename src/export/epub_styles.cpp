/*
 * Turns the project's style registry and the paragraph and run maps into the one CSS sheet of an
 * ebook. The constructor reads the "normal" style, and `definition` then resolves and caches each
 * paragraph's style. `style_class` writes one full rule per style, while `paragraph_class` and
 * `run_look` emit only what differs from that style, through `shared_class`, which turns equal
 * declaration sets into one numbered class. Lengths stored in twips become em relative to a font
 * size, and each family written into a rule is recorded for embedding. `css` assembles the result,
 * so it must run after every class has been requested.
 */
#include "export/epub_styles.h"

#include "export/record_values.h"
#include "export/xml_text.h"
#include "model/fonts.h"
#include "model/styles.h"

#include <QString>

#include <cmath>

namespace ombrine::epub {

using docx::flag;
using docx::has_number;
using docx::number;
using docx::text;

namespace {

// Lengths in em keep the book readable at whatever size the reader picks.
std::string decimal(double value)
{
    // NaN or infinity becomes 0, so a bad input still yields a valid CSS number.
    if (!std::isfinite(value))
        value = 0;
    // Three decimals, then trailing zeros are trimmed only when there is a dot: 1.250 gives "1.25"
    // and 2.000 gives "2", while "100" keeps its zeros.
    std::string out = docx::fixed(value, 3);
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0')
            out.pop_back();
        if (out.back() == '.')
            out.pop_back();
    }
    // A tiny negative value can trim down to "-0", which is written as "0".
    return out == "-0" ? "0" : out;
}

// Twips are twentieths of a point, so dividing by the size in points gives em: 360 twips at 12 pt
// is 18 pt, which gives "1.5em". A size that is not positive counts as 12.
std::string em(double twips, double size_points)
{
    return decimal(twips / 20.0 / (size_points > 0 ? size_points : 12)) + "em";
}

// Alignment is read as bit flags, tested in the order justify, center, right, so a value with
// several bits set takes the first match. Anything else, including the default 1, is left.
const char *alignment_value(int alignment)
{
    if (alignment & 8)
        return "justify";
    if (alignment & 4)
        return "center";
    if (alignment & 2)
        return "right";
    return "left";
}

std::string line_height(const ParagraphLook &look, double size)
{
    if (look.exact > 0)
        return em(look.exact, size);
    // Qt's proportional height scales the font's own line spacing, about 1.2 em.
    return decimal(std::max(0.5, look.line_spacing / 100.0 * 1.2));
}

// Margins follow the CSS shorthand order: top, right, bottom, left.
std::string paragraph_declarations(const ParagraphLook &look, double size)
{
    std::string out;
    out += "text-align: " + std::string(alignment_value(look.alignment)) + "; ";
    out += "text-indent: " + em(look.first_line, size) + "; ";
    out += "margin: " + em(look.before, size) + " " + em(look.right, size) + " " + em(look.after, size) + " "
        + em(look.left, size) + "; ";
    out += "line-height: " + line_height(look, size) + ";";
    return out;
}

// An empty result means no colour, and callers then write no declaration.
std::string colour(const Json &value)
{
    const std::optional<std::string> hex = docx::word_colour(value);
    return hex ? "#" + QString::fromStdString(*hex).toLower().toStdString() : std::string();
}

// Generic fallback written after the family name; any family outside the two fixed sets falls back
// to serif.
const char *generic_family(const std::string &family)
{
    static const std::set<std::string> SANS { "Inter", "Roboto", "Open Sans", "Bebas Neue", "Bungee" };
    static const std::set<std::string> SCRIPT { "Great Vibes", "Pacifico", "Caveat", "Permanent Marker" };
    if (SANS.count(family))
        return "sans-serif";
    if (SCRIPT.count(family))
        return "cursive";
    return "serif";
}

} // namespace

// Each key present in the map overrides its default. Exact spacing wins over minimum spacing, and
// with neither key `exact` keeps its default. `page_break_before` always comes from the map.
ParagraphLook paragraph_look(const Json &paragraph, const ParagraphLook &defaults)
{
    ParagraphLook look = defaults;
    look.alignment = int(number(paragraph, "alignment", defaults.alignment));
    look.first_line = number(paragraph, "firstLine", defaults.first_line);
    look.left = number(paragraph, "left", defaults.left);
    look.right = number(paragraph, "right", defaults.right);
    look.before = number(paragraph, "before", defaults.before);
    look.after = number(paragraph, "after", defaults.after);
    look.line_spacing = number(paragraph, "lineSpacing", defaults.line_spacing);
    if (has_number(paragraph, "lineSpacingExact"))
        look.exact = number(paragraph, "lineSpacingExact", 0);
    else if (has_number(paragraph, "lineSpacingMinimum"))
        look.exact = number(paragraph, "lineSpacingMinimum", 0);
    look.page_break_before = flag(paragraph, "pageBreakBefore");
    return look;
}

// The "st-" prefix keeps a name from starting with a digit, and each character outside ASCII
// letters, digits and hyphen becomes "_": "Heading 1" gives "st-Heading_1".
std::string class_for_style(const std::string &id)
{
    std::string out = "st-";
    for (const char c : id) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        out.push_back(safe ? c : '_');
    }
    return out;
}

// A size that is not positive is replaced by 12, so later divisions by m_normal_size never divide
// by zero. `family_value` also records the body family for embedding. `settings` is kept by
// reference, so it must outlive the sheet.
StyleSheet::StyleSheet(const Json &settings)
    : m_settings(settings)
{
    const Json normal = ombrine::definition(Json("normal"), settings);
    m_normal_size = number(normal, "size", 12);
    if (m_normal_size <= 0)
        m_normal_size = 12;
    m_normal_family = supported_font(QString::fromStdString(text(normal, "font", DEFAULT_FONT))).toStdString();
    m_body_family = family_value(m_normal_family);
}

// A non-empty "styleId" wins over "style". A reference that is not a string uses the cache key "",
// the same key as a paragraph with no style. The returned reference points into a std::map, so
// later insertions leave it valid.
const Json &StyleSheet::definition(const Json &paragraph)
{
    Json reference = nullptr;
    if (docx::has_text(paragraph, "styleId") && !text(paragraph, "styleId").empty())
        reference = paragraph["styleId"];
    else if (docx::has_text(paragraph, "style"))
        reference = paragraph["style"];
    const std::string key = reference.is_string() ? reference.get<std::string>() : std::string();
    auto found = m_definitions.find(key);
    if (found == m_definitions.end())
        found = m_definitions.emplace(key, ombrine::definition(reference, m_settings)).first;
    return found->second;
}

// Records the family and quotes it before its generic fallback: "Inter" gives "\"Inter\",
// sans-serif".
std::string StyleSheet::family_value(const std::string &family)
{
    m_families.insert(family);
    return "\"" + family + "\", " + generic_family(family);
}

// Only the first call for a class builds its rule; later calls return the cached name. The style's
// paragraph look starts with no first-line indent, unlike the editor default of 360 twips.
std::string StyleSheet::style_class(const Json &definition)
{
    const std::string name = class_for_style(text(definition, "id", "normal"));
    if (m_style_rules.count(name))
        return name;
    const double size = number(definition, "size", m_normal_size);
    const Json &paragraph = docx::object_member(definition, "paragraph");
    ParagraphLook look = paragraph_look(paragraph, ParagraphLook { .first_line = 0 });
    std::string rule;
    const std::string family
        = supported_font(QString::fromStdString(text(definition, "font", m_normal_family))).toStdString();
    // The body already sets the normal family, so only a different family is written. The size is
    // relative to the normal size: 18 pt against 12 gives "1.5em".
    if (family != m_normal_family)
        rule += "font-family: " + family_value(family) + "; ";
    if (size > 0 && std::abs(size - m_normal_size) > 1e-6)
        rule += "font-size: " + decimal(size / m_normal_size) + "em; ";
    // Weight and slant are always written, so every style states them explicitly.
    rule += std::string("font-weight: ") + (flag(definition, "bold") ? "bold" : "normal") + "; ";
    rule += std::string("font-style: ") + (flag(definition, "italic") ? "italic" : "normal") + "; ";
    if (flag(definition, "underline") || flag(definition, "strike"))
        rule += std::string("text-decoration: ") + (flag(definition, "underline") ? "underline " : "")
            + (flag(definition, "strike") ? "line-through" : "") + "; ";
    if (const std::string value = colour(definition.value("color", Json())); !value.empty())
        rule += "color: " + value + "; ";
    rule += paragraph_declarations(look, size);
    if (flag(paragraph, "keepNext"))
        rule += " page-break-after: avoid;";
    m_style_rules[name] = rule;
    return name;
}

// Trailing spaces are stripped and a final ";" is ensured, so equal sets produce one key. The
// prefix is part of the key.
std::string StyleSheet::shared_class(const std::string &prefix, const std::string &declarations)
{
    std::string rule = declarations;
    while (!rule.empty() && rule.back() == ' ')
        rule.pop_back();
    if (!rule.empty() && rule.back() != ';')
        rule += ';';
    const std::string key = prefix + "|" + rule;
    auto found = m_shared.find(key);
    if (found != m_shared.end())
        return found->second;
    // The number counts shared rules of all prefixes: a first "p" class is "p1", and a run class
    // made next is "c2".
    const std::string name = prefix + std::to_string(m_shared_rules.size() + 1);
    m_shared.emplace(key, name);
    m_shared_rules.emplace_back(name, rule);
    return name;
}

// The paragraph's own look uses the editor defaults while the style's look starts with no indent.
// A paragraph without "firstLine" therefore gets a text-indent of 360 twips, which is 1.5em at 12
// pt.
std::string StyleSheet::paragraph_class(const Json &paragraph, const Json &definition, bool list_item)
{
    const double size = number(definition, "size", m_normal_size);
    const ParagraphLook style = paragraph_look(docx::object_member(definition, "paragraph"), { .first_line = 0 });
    ParagraphLook own = paragraph_look(paragraph);
    if (list_item) {
        own.first_line = style.first_line;
        own.left = style.left;
    }
    std::string declarations;
    // Alignments are compared by keyword, so different bit values that give the same keyword add
    // nothing.
    if (alignment_value(own.alignment) != std::string(alignment_value(style.alignment)))
        declarations += "text-align: " + std::string(alignment_value(own.alignment)) + "; ";
    if (own.first_line != style.first_line)
        declarations += "text-indent: " + em(own.first_line, size) + "; ";
    if (own.before != style.before)
        declarations += "margin-top: " + em(own.before, size) + "; ";
    if (own.after != style.after)
        declarations += "margin-bottom: " + em(own.after, size) + "; ";
    if (own.left != style.left)
        declarations += "margin-left: " + em(own.left, size) + "; ";
    if (own.right != style.right)
        declarations += "margin-right: " + em(own.right, size) + "; ";
    // Compared as formatted strings, so exact and proportional spacing are compared after
    // conversion.
    if (line_height(own, size) != line_height(style, size))
        declarations += "line-height: " + line_height(own, size) + "; ";
    return declarations.empty() ? std::string() : shared_class("p", declarations);
}

// Bold, italic, underline and strike are flagged only when the run adds them over its style, so
// the caller can wrap the text in elements. A run that drops its style's bold or italic gets a
// "normal" declaration instead.
StyleSheet::RunLook StyleSheet::run_look(const Json &run, const Json &definition)
{
    RunLook look;
    std::string declarations;
    const bool bold = flag(run, "bold"), style_bold = flag(definition, "bold");
    const bool italic = flag(run, "italic"), style_italic = flag(definition, "italic");
    look.bold = bold && !style_bold;
    look.italic = italic && !style_italic;
    look.underline = flag(run, "underline") && !flag(definition, "underline");
    look.strike = flag(run, "strike") && !flag(definition, "strike");
    if (!bold && style_bold)
        declarations += "font-weight: normal; ";
    if (!italic && style_italic)
        declarations += "font-style: normal; ";
    const std::string vertical = text(run, "vertical");
    look.vertical = vertical == "superscript" ? "sup" : vertical == "subscript" ? "sub" : "";
    const std::string style_family
        = supported_font(QString::fromStdString(text(definition, "font", m_normal_family))).toStdString();
    if (docx::has_text(run, "font")) {
        const std::string family = supported_font(QString::fromStdString(text(run, "font"))).toStdString();
        if (family != style_family)
            declarations += "font-family: " + family_value(family) + "; ";
    }
    const double style_size = number(definition, "size", m_normal_size);
    const double size = number(run, "size", style_size);
    // Size differences of 0.01 pt or less are ignored; 15 pt in a 12 pt style gives "1.25em".
    if (size > 0 && style_size > 0 && std::abs(size - style_size) > 0.01)
        declarations += "font-size: " + decimal(size / style_size) + "em; ";
    const std::string fore = colour(run.value("color", Json())), style_fore = colour(definition.value("color", Json()));
    if (fore != style_fore && !fore.empty())
        declarations += "color: " + fore + "; ";
    // A highlight is written whenever it is present, since the style has none to compare against.
    if (const std::string back = colour(run.value("highlight", Json())); !back.empty())
        declarations += "background-color: " + back + "; ";
    if (!declarations.empty())
        look.span_class = shared_class("c", declarations);
    return look;
}

// Font faces come first. Style rules follow in class-name order, then shared rules in creation
// order, so a paragraph's or run's class overrides its style's rule at equal specificity.
std::string StyleSheet::css(const std::string &font_faces) const
{
    std::string out = font_faces;
    out += "body { margin: 0 5%; font-family: " + m_body_family + "; }\n"
           "h1, h2, h3, h4, h5, h6 { page-break-after: avoid; }\n"
           "p { orphans: 2; widows: 2; }\n"
           "p:empty { min-height: 1.2em; }\n"
           "img { max-width: 100%; height: auto; }\n"
           "img.float-left { float: left; margin: 0.2em 1em 0.5em 0; }\n"
           "img.float-right { float: right; margin: 0.2em 0 0.5em 1em; }\n"
           "img.block { display: block; margin: 0.5em auto; }\n"
           "hr.scene { border: none; margin: 1.2em 0; text-align: center; height: 1.2em; }\n"
           "hr.scene::after { content: \"* * *\"; }\n"
           ".page-break { page-break-before: always; }\n"
           "span.dropcap { float: left; line-height: 0.85; margin: 0.05em 0.08em 0 0; }\n"
           "span.dropcap-raised { font-size: 2.4em; line-height: 1; }\n"
           "span.dropcap2 { font-size: 2.6em; }\n"
           "span.dropcap3 { font-size: 3.8em; }\n"
           "span.dropcap4 { font-size: 5em; }\n"
           "span.dropcap5 { font-size: 6.2em; }\n"
           "aside.box { border: 1px solid #4d5559; padding: 0.5em; margin: 0.8em 0; }\n"
           "aside.box p { text-indent: 0; margin: 0; }\n"
           "table { border-collapse: collapse; margin: 0.8em 0; }\n"
           "table.bordered td, table.bordered th { border: 1px solid #606060; }\n"
           "td, th { padding: 0.2em 0.4em; vertical-align: top; text-align: left; }\n"
           "td p, th p { text-indent: 0; margin: 0; }\n"
           "ul, ol { margin: 0.4em 0; padding-left: 1.6em; }\n"
           "li p { text-indent: 0; }\n"
           "ol.decimal { list-style-type: decimal; }\n"
           "ol.alpha { list-style-type: lower-alpha; }\n"
           "ol.roman { list-style-type: lower-roman; }\n"
           "ul.disc { list-style-type: disc; }\n"
           "ul.circle { list-style-type: circle; }\n"
           "ul.square { list-style-type: square; }\n";
    for (const auto &[name, rule] : m_style_rules)
        out += "." + name + " { " + rule + " }\n";
    for (const auto &[name, rule] : m_shared_rules)
        out += "." + name + " { " + rule + " }\n";
    return out;
}

} // namespace ombrine::epub
