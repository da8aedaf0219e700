#pragma once

#include "common/json.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace ombrine::epub {

// What the live document shows for a paragraph: the stored paragraph map with
// the editor's values for absent keys.
struct ParagraphLook
{
    int alignment = 1;
    double first_line = 360, left = 0, right = 0, before = 0, after = 0; // twips
    double line_spacing = 120;                                           // percent
    double exact = 0;                                                    // twips; 0: proportional
    bool page_break_before = false;
};

ParagraphLook paragraph_look(const Json &paragraph, const ParagraphLook &defaults = {});

// The one style sheet of a book: a rule per paragraph style in use, generated
// from the style registry, plus short classes for whatever a paragraph or run
// sets beyond its style. Classes are shared, so formatting never becomes
// inline style noise.
class StyleSheet
{
public:
    explicit StyleSheet(const Json &settings);

    // The complete style definition of a paragraph map, cached by reference.
    const Json &definition(const Json &paragraph);
    // Class of the style (registered as used) and the outline level it gives.
    std::string style_class(const Json &definition);
    // Class for the paragraph's differences from its style ("" when none). In
    // a list item the list itself indents, so the paragraph's indents are left out.
    std::string paragraph_class(const Json &paragraph, const Json &definition, bool list_item = false);
    // Class for a text run's differences from its style that no element
    // expresses ("" when none); sets the tags the run needs around its text.
    struct RunLook
    {
        std::string span_class;
        bool bold = false, italic = false, underline = false, strike = false;
        std::string vertical; // "sup", "sub" or ""
    };
    RunLook run_look(const Json &run, const Json &definition);
    // A shared class for CSS declarations (deduplicated).
    std::string shared_class(const std::string &prefix, const std::string &declarations);

    // Families named by the styles and runs that were looked at.
    const std::set<std::string> &families() const { return m_families; }
    // The whole sheet; `font_faces` are @font-face rules placed first.
    std::string css(const std::string &font_faces) const;

private:
    std::string family_value(const std::string &family);

    const Json &m_settings;
    double m_normal_size = 12;
    std::string m_normal_family, m_body_family;
    std::map<std::string, Json> m_definitions;
    std::map<std::string, std::string> m_style_rules; // class -> declarations
    std::map<std::string, std::string> m_shared;      // declarations -> class
    std::vector<std::pair<std::string, std::string>> m_shared_rules;
    std::set<std::string> m_families;
};

// A CSS-safe class name for a style id.
std::string class_for_style(const std::string &id);

} // namespace ombrine::epub
