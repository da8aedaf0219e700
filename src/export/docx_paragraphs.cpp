/*
 * Builds the w:pPr of a Word paragraph from a paragraph record and its resolved style, for both
 * body paragraphs and style definitions. With inheriting set, switches, spacing, indents and
 * alignment are compared with the style and written only where they differ or where a
 * live-document default would otherwise be lost. Without it, everything is written in full. List
 * paragraphs also get numbering, a hanging indent that matches the numbering part's levels, and
 * run properties for their marker. Children are appended in schema order, so a new element must go
 * in at its schema position.
 */
#include "export/docx_paragraphs.h"

#include "export/docx_runs.h"
#include "export/record_values.h"
#include "export/style_definitions.h"
#include "export/word_xml.h"
#include "export/xml_text.h"

#include <algorithm>
#include <cmath>

namespace ombrine::docx {
namespace {

// The style's outline level, where zero or absent means a body style; any positive value also
// forces keepNext on the paragraph.
int style_outline(const Json &style)
{
    return int(number(style, "outlineLevel", 0));
}

// Equality with a small tolerance, so tiny floating-point differences between paragraph and style
// do not count as a change.
bool same(double a, double b)
{
    return std::fabs(a - b) < 1e-6;
}

// A switch the style may turn on: written when on, and written off when the
// paragraph explicitly turns off what its style turns on.
void toggle(pugi::xml_node properties, const char *name, bool on, bool style_on, bool inheriting)
{
    // For example, a style with keepNext on and a paragraph with it off gives keepNext val=0 when
    // inheriting, and writes nothing in a style definition.
    if (on)
        element(properties, name);
    else if (inheriting && style_on)
        element(properties, name, { { "val", "0" } });
}

} // namespace

const char *justification(double alignment)
{
    // Only the low four bits, the horizontal Qt flags, count: right 2, centre 4, justify 8. Left
    // 1, zero or any mix of them falls to left.
    switch (int(alignment) & 0x0F) {
    case 2:
        return "right";
    case 4:
        return "center";
    case 8:
        return "both";
    default:
        return "left";
    }
}

pugi::xml_node paragraph_properties(pugi::xml_node paragraph_node, const ParagraphSource &source, const Json &settings)
{
    const Json &paragraph = *source.paragraph;
    const Json &style = *source.style;
    const Json &style_paragraph = object_member(style, "paragraph");
    const bool inheriting = source.inheriting;
    // A list record without a positive numbering instance is treated as not listed.
    const bool listed = source.list != nullptr && source.number > 0;

    pugi::xml_node properties = paragraph_node.append_child("w:pPr");
    if (inheriting)
        element(properties, "pStyle", { { "val", word_style_id(text(style, "id", "normal")) } });

    const int outline = style_outline(style);
    const bool style_keep_next = outline > 0 || flag(style_paragraph, "keepNext");
    toggle(properties, "keepNext", outline > 0 || flag(paragraph, "keepNext"), style_keep_next, inheriting);
    toggle(properties, "keepLines", flag(paragraph, "keepTogether"), flag(style_paragraph, "keepTogether"), inheriting);
    toggle(properties, "pageBreakBefore", flag(paragraph, "pageBreakBefore"), flag(style_paragraph, "pageBreakBefore"),
        inheriting);

    const auto widow = optional_flag(settings, "widowOrphanControl");
    // widowControl is always written, on unless the settings turn it off, in style definitions as
    // well as body paragraphs.
    element(properties, "widowControl", { { "val", widow.value_or(true) ? "1" : "0" } });

    int level = 1;
    if (listed) {
        // Levels run 1 to 8 here and become ilvl 0 to 7, the eight levels numbering_part defines.
        level = std::clamp(int(number(*source.list, "level", 1)), 1, 8);
        pugi::xml_node numbering = element(properties, "numPr");
        element(numbering, "ilvl", { { "val", std::to_string(level - 1) } });
        element(numbering, "numId", { { "val", std::to_string(source.number) } });
    }

    // Spacing. Absent body keys take the live document's values.
    const double first_fallback = inheriting ? BODY_FIRST_LINE : 0;
    const double line_fallback = inheriting ? BODY_LINE_SPACING : number(style_paragraph, "lineSpacing", 120);
    const double before = number(paragraph, "before", 0);
    const double after = number(paragraph, "after", 0);
    const double line_spacing = number(paragraph, "lineSpacing", line_fallback);
    // An exact or minimum height is written straight as the line value and always emitted, even
    // for inheriting paragraphs.
    if (has_number(paragraph, "lineSpacingExact") || has_number(paragraph, "lineSpacingMinimum")) {
        const bool exact = has_number(paragraph, "lineSpacingExact");
        const double height = number(paragraph, exact ? "lineSpacingExact" : "lineSpacingMinimum", 0);
        element(properties, "spacing",
            { { "before", whole(before) }, { "after", whole(after) }, { "line", whole(height) },
                { "lineRule", exact ? "exact" : "atLeast" } });
    } else {
        const bool style_fixed
            = has_number(style_paragraph, "lineSpacingExact") || has_number(style_paragraph, "lineSpacingMinimum");
        // Auto spacing may be left to the style only if nothing differs and the style's own rule
        // is also auto; the style default of 120 equals BODY_LINE_SPACING.
        const bool unchanged = !style_fixed && same(before, number(style_paragraph, "before", 0))
            && same(after, number(style_paragraph, "after", 0))
            && same(line_spacing, number(style_paragraph, "lineSpacing", 120));
        if (!inheriting || !unchanged) {
            // The auto line is in 240ths of a line, so it is the percentage times 2.4: 120 becomes
            // 288.
            element(properties, "spacing",
                { { "before", whole(before) }, { "after", whole(after) }, { "line", whole(line_spacing * 2.4) },
                    { "lineRule", "auto" } });
        }
    }

    double left = number(paragraph, "left", 0);
    const double right = number(paragraph, "right", 0);
    const double first = number(paragraph, "firstLine", first_fallback);
    // A body paragraph without firstLine falls back to 360 while the style default is 0, so
    // against a style with no first-line indent it writes firstLine 360.
    const bool indents_changed = !same(left, number(style_paragraph, "left", 0))
        || !same(right, number(style_paragraph, "right", 0)) || !same(first, number(style_paragraph, "firstLine", 0));
    if (listed) {
        // The list indent replaces the paragraph's own layout: level 2 with left 0 gives left 1200
        // and hanging 300, the same as the numbering level's indent.
        left += level * 600;
        element(properties, "ind", { { "left", whole(left) }, { "right", whole(right) }, { "hanging", "300" } });
    } else if (!inheriting || indents_changed) {
        if (first >= 0)
            element(properties, "ind",
                { { "left", whole(left) }, { "right", whole(right) }, { "firstLine", whole(first) } });
        else
            element(properties, "ind",
                { { "left", whole(left) }, { "right", whole(right) }, { "hanging", whole(-first) } });
    }

    const double alignment = number(paragraph, "alignment", 1);
    // Compared by the resulting jc word, so alignment values that map to the same word count as
    // unchanged.
    if (!inheriting || std::string(justification(alignment)) != justification(number(style_paragraph, "alignment", 1)))
        element(properties, "jc", { { "val", justification(alignment) } });

    // A heading level set on the paragraph itself wins over its style's.
    const int own_outline = inheriting ? int(number(paragraph, "outlineLevel", 0)) : 0;
    // Word's outlineLvl counts from zero, so levels 1 to 9 are written as 0 to 8.
    const int level_of_outline = std::clamp(own_outline > 0 ? own_outline : outline, 0, 9);
    if (level_of_outline > 0)
        element(properties, "outlineLvl", { { "val", std::to_string(level_of_outline - 1) } });

    if (listed)
        run_properties(properties.append_child("w:rPr"), source.marker_run ? *source.marker_run : style, nullptr);
    return properties;
}

} // namespace ombrine::docx
