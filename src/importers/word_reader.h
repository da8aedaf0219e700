#pragma once

#include "common/json.h"
#include "importers/docx_import.h"
#include "importers/word_package.h"

#include <QStringList>

#include <pugixml.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ombrine {

// Reads a parsed Word package into plain project records. Document-wide data
// (styles, theme fonts, defaults, numbering, page setup) is read at
// construction; read() walks the body. The table reader shares its project,
// warnings and style lookups.
class WordReader
{
public:
    // `system_fonts`: installed optional system families; taken from the font
    // database when a GUI application exists and none are given.
    WordReader(
        const WordPackage &package, const QString &file_name, std::optional<QStringList> system_fonts = std::nullopt);

    ImportResult read();

    // The native blocks of one Word paragraph (page breaks split it).
    std::vector<Json> blocks(pugi::xml_node paragraph);
    // Effective native style definition of a Word style (null: the default).
    const Json &style(pugi::xml_node word_style);
    // Applies run properties onto the nine character values.
    void font(Json &values, pugi::xml_node run_properties);
    // Applies paragraph properties onto a native paragraph map.
    void paragraph(Json &values, pugi::xml_node paragraph_properties);
    // The basedOn chain of a style, root first.
    const std::vector<pugi::xml_node> &chain(pugi::xml_node word_style);
    pugi::xml_node applied_style(pugi::xml_node element, bool is_paragraph);
    // The native list record of a paragraph, or null.
    Json listing(pugi::xml_node paragraph);
    double bounded(double value, double low, double high, double fallback);

    Project &project() { return m_project; }
    void warn(const std::string &label) { m_warnings.insert(label); }
    pugi::xml_node word_style(std::string_view id) const;
    // Text width of the page in twips, for the current orientation.
    double text_width() const;
    // Counts the grid positions of a table against the whole document's
    // allowance; every empty position becomes a block, so a small file of
    // many wide tables must not grow without bound.
    void reserve_table_positions(long positions);
    // A number from an attribute; `measure` accepts the unit suffixes of
    // strict documents and answers in twips. Unreadable: warns, nullopt.
    std::optional<double> number(std::string_view text, bool measure);
    std::optional<double> number_of(pugi::xml_node element, std::string_view attribute, bool measure);

private:
    struct Numbering
    {
        pugi::xml_node num;
        pugi::xml_node abstract;
    };

    void read_styles();
    void read_theme();
    void read_numbering();
    void detect_features();
    void read_page_setup();
    void read_running_heads();
    std::string supported_font(const std::string &name);
    void append_runs(pugi::xml_node container, std::vector<Json> &out, pugi::xml_node paragraph_style,
        const Json &paragraph_map, int depth);
    void append_run(
        pugi::xml_node run, std::vector<Json> &out, pugi::xml_node paragraph_style, const Json &paragraph_map);
    bool append_text_boxes(pugi::xml_node run, Json &block);
    void append_images(pugi::xml_node run, Json &block);
    void append_body(pugi::xml_node container, int depth);
    void append_paragraph(pugi::xml_node paragraph);
    void append_table(pugi::xml_node table);
    void place(std::vector<Json> blocks);
    void flush_drop_cap();
    void end_section(pugi::xml_node section);
    const Json &run_style_values(pugi::xml_node paragraph_style, pugi::xml_node run_style);
    std::optional<Numbering> numbering_of(std::string_view num_id);

    std::optional<bool> on_off(pugi::xml_node element);

    const WordPackage &m_package;
    Project m_project;
    std::set<std::string> m_warnings;
    QStringList m_system_fonts;
    std::map<std::string, std::string> m_font_cache;
    std::map<std::string, pugi::xml_node, std::less<>> m_styles;
    pugi::xml_node m_default_paragraph_style, m_default_character_style;
    std::map<std::string, std::string> m_theme_fonts;
    pugi::xml_node m_default_run, m_default_paragraph;
    std::map<std::string, pugi::xml_node, std::less<>> m_nums, m_abstracts;
    std::map<std::string, std::string> m_list_ids;
    std::map<const void *, std::vector<pugi::xml_node>> m_chains;
    std::map<const void *, Json> m_style_cache;
    std::map<std::pair<const void *, const void *>, Json> m_run_style_cache;
    std::vector<pugi::xml_node> m_sections;
    std::map<const void *, std::size_t> m_section_index;
    long m_table_positions = 0;

    // Body walk state.
    bool m_pending_page = false;
    std::optional<Json> m_drop_cap; // a framed drop-capital paragraph waiting for its paragraph
};

} // namespace ombrine
