/*
 * Turns text run records into Word w:r elements: run_properties writes the w:rPr children,
 * run_text writes the character content, and run joins them in that order. When a defaults record
 * is given, usually the paragraph's style, each property is written only if it differs from it.
 * Colour, highlight and vertical position are explicitly reset when the run lacks what the
 * defaults set.
 */
#include "export/docx_runs.h"

#include "export/record_values.h"
#include "export/word_xml.h"
#include "export/xml_text.h"

#include <cmath>

namespace ombrine::docx {
namespace {

constexpr const char *DEFAULT_FONT = "EB Garamond";

std::string run_font(const Json &record)
{
    std::string font = text(record, "font");
    return font.empty() ? DEFAULT_FONT : font;
}

// Word sizes are half-points: the default 12 becomes 24, and 10.5 becomes 21.
long long half_points(const Json &record)
{
    return rounded(number(record, "size", 12) * 2);
}

bool present(const Json &record, const char *key)
{
    if (!record.is_object())
        return false;
    const auto found = record.find(key);
    return found != record.end() && !found->is_null();
}

void on_off(pugi::xml_node properties, const char *name, bool on)
{
    element(properties, name, { { "val", on ? "1" : "0" } });
}

} // namespace

void run_properties(pugi::xml_node properties, const Json &record, const Json *defaults)
{
    const std::string font = run_font(record);
    if (!defaults || font != run_font(*defaults))
        element(properties, "rFonts", { { "ascii", font }, { "hAnsi", font }, { "cs", font }, { "eastAsia", font } });
    for (const auto &[key, name] :
        { std::pair { "bold", "b" }, std::pair { "italic", "i" }, std::pair { "strike", "strike" } }) {
        const bool on = flag(record, key);
        if (!defaults || on != flag(*defaults, key))
            on_off(properties, name, on);
    }
    // A run without a usable colour must clear a colour the defaults carry, so auto is written in
    // that case.
    if (const auto colour = word_colour(record.is_object() ? record.value("color", Json()) : Json()))
        element(properties, "color", { { "val", *colour } });
    else if (defaults && present(*defaults, "color"))
        element(properties, "color", { { "val", "auto" } });
    const long long size = half_points(record);
    if (!defaults || size != half_points(*defaults))
        element(properties, "sz", { { "val", std::to_string(std::max(1LL, size)) } });
    const bool underline = flag(record, "underline");
    if (!defaults || underline != flag(*defaults, "underline"))
        element(properties, "u", { { "val", underline ? "single" : "none" } });
    if (const auto fill = word_colour(record.is_object() ? record.value("highlight", Json()) : Json()))
        element(properties, "shd", { { "val", "clear" }, { "color", "auto" }, { "fill", *fill } });
    else if (defaults && present(*defaults, "highlight"))
        element(properties, "shd", { { "val", "clear" }, { "color", "auto" }, { "fill", "auto" } });
    const std::string vertical = text(record, "vertical");
    if (vertical == "subscript" || vertical == "superscript")
        element(properties, "vertAlign", { { "val", vertical } });
    else if (defaults && present(*defaults, "vertical"))
        element(properties, "vertAlign", { { "val", "baseline" } });
}

void run_text(pugi::xml_node run_node, std::string_view content)
{
    // Kept characters collect in piece and are flushed as one w:t whenever a special element must
    // come between them; for example "a\tb" gives w:t a, w:tab, w:t b.
    std::string piece;
    const auto flush = [&] {
        if (piece.empty())
            return;
        pugi::xml_node t = run_node.append_child("w:t");
        // preserve keeps leading and trailing spaces that XML readers would otherwise be free to
        // drop.
        t.append_attribute("xml:space").set_value("preserve");
        t.text().set(piece.c_str());
        piece.clear();
    };
    for_each_code_point(content, [&](char32_t code, std::size_t at, std::size_t length) {
        if (code == U'\t') {
            flush();
            run_node.append_child("w:tab");
        } else if (code == U'\n' || code == 0x2028 || code == 0x2029) {
            flush();
            run_node.append_child("w:br");
        } else if (code == 0xAD) {
            flush();
            run_node.append_child("w:softHyphen");
        } else if (code >= 0x20 && code != 0xFFFE && code != 0xFFFF && code != 0xFFFC) {
            piece.append(content.substr(at, length));
        }
    });
    flush();
}

pugi::xml_node run(pugi::xml_node parent, const Json &record, const Json *defaults)
{
    pugi::xml_node run_node = parent.append_child("w:r");
    // rPr is appended before the text because the schema puts it first in w:r.
    run_properties(run_node.append_child("w:rPr"), record, defaults);
    run_text(run_node, text(record, "text"));
    return run_node;
}

} // namespace ombrine::docx
