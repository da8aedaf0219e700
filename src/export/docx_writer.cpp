/*
 * Assembles the files of a Word package for a project and writes them out as one zip archive.
 * BodyWriter walks the project's blocks once. On the way it numbers list instances, resolves and
 * caches style definitions, groups consecutive table-cell blocks into tables and collects pictures
 * through a MediaCatalogue. The styles, numbering, settings, header, footer, relationship and
 * content-type parts are then built from the same settings and from what the writer gathered.
 * Relationship ids chosen in docx_parts, such as header and footer, are the ones the document part
 * refers to, so the two must change together.
 */
#include "export/docx_writer.h"

#include "export/docx_drawings.h"
#include "export/docx_media.h"
#include "export/docx_paragraphs.h"
#include "export/docx_runs.h"
#include "export/docx_table.h"
#include "export/record_values.h"
#include "export/style_definitions.h"
#include "export/word_xml.h"
#include "export/xml_text.h"

#include "common/atomic_file.h"
#include "common/errors.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace ombrine {
namespace docx {
namespace {

// Each relationship type is this base plus a short name such as styles or image.
constexpr const char *RELATIONSHIP_BASE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char *PACKAGE_RELATIONSHIPS = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr const char *CONTENT_TYPES = "http://schemas.openxmlformats.org/package/2006/content-types";
constexpr const char *WORD_TYPE = "application/vnd.openxmlformats-officedocument.wordprocessingml.";

struct PageGeometry
{
    // Defaults are 12240 by 15840 twentieths of a point with 1440 margins, so text width comes to
    // 12240 - 2880 = 9360, the table default.
    double width = 12240, height = 15840;
    bool landscape = false;
    double top = 1440, bottom = 1440, inside = 1440, outside = 1440, gutter = 0;
    double text_width() const { return width - inside - outside - gutter; }
};

PageGeometry page_geometry(const Json &settings)
{
    PageGeometry page;
    page.width = number(settings, "width", page.width);
    page.height = number(settings, "height", page.height);
    page.landscape = text(settings, "orientation") == "landscape";
    // Width and height are read first and swapped afterwards, so a landscape setting with the
    // defaults gives 15840 by 12240.
    if (page.landscape)
        std::swap(page.width, page.height);
    page.top = number(settings, "top", page.top);
    page.bottom = number(settings, "bottom", page.bottom);
    page.inside = number(settings, "inside", page.inside);
    page.outside = number(settings, "outside", page.outside);
    page.gutter = number(settings, "gutter", page.gutter);
    return page;
}

// Drawing namespaces are declared only when drawings is set, which among the parts built here is
// the document part alone.
void declare_word_namespaces(pugi::xml_node root, bool drawings)
{
    root.append_attribute("xmlns:w").set_value(NS_W);
    root.append_attribute("xmlns:r").set_value(NS_R);
    if (!drawings)
        return;
    root.append_attribute("xmlns:wp").set_value(NS_WP);
    root.append_attribute("xmlns:a").set_value(NS_A);
    root.append_attribute("xmlns:pic").set_value(NS_PIC);
    root.append_attribute("xmlns:v").set_value(NS_V);
    root.append_attribute("xmlns:o").set_value(NS_O);
    root.append_attribute("xmlns:w10").set_value(NS_W10);
}

// Everything the body needs while it is written.
class BodyWriter
{
public:
    // m_page is built from m_settings, so m_settings must stay declared before m_page.
    explicit BodyWriter(const Project &project)
        : m_project(project)
        , m_settings(project.settings.is_object() ? project.settings : empty_object())
        , m_page(page_geometry(m_settings))
        , m_media(project)
    {
        // Numbering instances are assigned 1, 2, 3 and so on in order of each distinct list id and
        // style pair's first block. numbering_part makes one definition per entry of
        // m_number_styles, in the same order.
        for (const Json &block : project.blocks) {
            const Json &list = object_member(block, "list");
            if (list.empty())
                continue;
            const auto key = list_key(list);
            if (!m_numbers.count(key)) {
                const int number = int(m_numbers.size()) + 1;
                m_numbers[key] = number;
                m_number_styles.push_back(key.second);
            }
        }
    }

    const MediaCatalogue &media() const { return m_media; }
    const PageGeometry &page() const { return m_page; }
    const std::vector<std::string> &number_styles() const { return m_number_styles; }

    void write_body(pugi::xml_node body);

private:
    static std::pair<std::string, std::string> list_key(const Json &list)
    {
        // Any style other than bullet counts as number, so one list id can yield two instances,
        // one per style.
        const std::string style = text(list, "style") == "bullet" ? "bullet" : "number";
        return { text(list, "id"), style };
    }

    const Json &definition(const Json &paragraph);
    void write_block(pugi::xml_node container, const Json &block);
    bool write_drop_capital(pugi::xml_node container, Json &paragraph, Json &runs, const Json &style);
    void finish_table();
    static Json missing_structure(const std::vector<Json> &blocks, std::size_t first, const std::string &table_id);

    const Project &m_project;
    const Json &m_settings;
    PageGeometry m_page;
    MediaCatalogue m_media;
    std::map<std::pair<std::string, std::string>, int> m_numbers;
    std::vector<std::string> m_number_styles;
    std::map<std::string, Json> m_definitions;
    // Drawing ids increase across the whole document, one for each picture or text box written.
    int m_next_drawing_id = 1;
    bool m_box_written = false;
    std::string m_table_id;
    CellElements m_cells;
};

// Resolves the paragraph's style definition and caches it by the referenced name. A non-empty
// styleId wins over style; with neither, the key is empty and style_definition gets null.
const Json &BodyWriter::definition(const Json &paragraph)
{
    Json reference = nullptr;
    if (has_text(paragraph, "styleId") && !text(paragraph, "styleId").empty())
        reference = paragraph["styleId"];
    else if (has_text(paragraph, "style"))
        reference = paragraph["style"];
    const std::string key = reference.is_string() ? reference.get<std::string>() : std::string();
    auto found = m_definitions.find(key);
    if (found == m_definitions.end())
        found = m_definitions.emplace(key, style_definition(reference, m_settings)).first;
    return found->second;
}

void BodyWriter::write_body(pugi::xml_node body)
{
    const auto &blocks = m_project.blocks;
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        const Json &block = blocks[index];
        // A non-object block stops the whole export, reporting its 1-based position.
        if (!block.is_object())
            throw UserError(
                QStringLiteral("The document holds a damaged paragraph record (number %1).").arg(index + 1));
        const Json &membership = object_member(block, "tableCell");
        // Any block outside a table closes the current one, so a table is a run of consecutive
        // blocks with the same tableId.
        if (membership.empty()) {
            finish_table();
            write_block(body, block);
            continue;
        }
        const std::string table_id = text(membership, "tableId", "table");
        if (table_id != m_table_id) {
            finish_table();
            const Json &structure = object_member(block, "tableSpec");
            // Blocks without a tableSpec get a grid sized from the table's own cell positions.
            m_cells = export_table(
                body, structure.empty() ? missing_structure(blocks, index, table_id) : structure, m_page.text_width());
            m_table_id = table_id;
        }
        const std::pair<int, int> position { int(number(membership, "row", 0)), int(number(membership, "column", 0)) };
        auto cell = m_cells.find(position);
        if (cell == m_cells.end()) {
            // A paragraph naming a covered position goes to the cell covering it.
            cell = m_cells.upper_bound(position);
            // upper_bound finds the first origin after the position in row-then-column order, and
            // stepping back gives the nearest origin before it. With none before, the first origin
            // is used; with no cells at all, the block goes to the body.
            if (cell != m_cells.begin())
                --cell;
        }
        write_block(cell != m_cells.end() ? cell->second : body, block);
    }
    finish_table();
    const pugi::xml_node last = body.last_child();
    // Word expects the body to end with a paragraph before sectPr, so an empty body or one ending
    // in a table gets an empty paragraph.
    if (!last || std::string_view(last.name()) == "w:tbl")
        body.append_child("w:p");
}

Json BodyWriter::missing_structure(const std::vector<Json> &blocks, std::size_t first, const std::string &table_id)
{
    int rows = 1, columns = 1;
    // Only the consecutive blocks of this table are scanned: if the highest positions are row 3
    // and column 1, the grid gets 4 rows and 2 columns.
    for (std::size_t index = first; index < blocks.size(); ++index) {
        const Json &membership = object_member(blocks[index], "tableCell");
        if (membership.empty() || text(membership, "tableId", "table") != table_id)
            break;
        rows = std::max(rows, int(number(membership, "row", 0)) + 1);
        columns = std::max(columns, int(number(membership, "column", 0)) + 1);
    }
    return { { "rows", std::min(rows, 10000) }, { "columns", std::min(columns, 100) } };
}

void BodyWriter::finish_table()
{
    // Word needs a paragraph in every cell, even one the record left empty.
    for (auto &[position, cell] : m_cells) {
        // Cells that already received blocks have their paragraphs and are left as they are.
        if (!cell.child("w:p"))
            cell.append_child("w:p");
    }
    // Clearing the id means a later block with a non-empty tableId starts a new table, even if it
    // reuses an earlier id.
    m_cells.clear();
    m_table_id.clear();
}

void BodyWriter::write_block(pugi::xml_node container, const Json &block)
{
    // This is a copy, because page breaks, scene breaks and drop capitals change it for this
    // export only.
    Json paragraph = object_member(block, "paragraph");
    const std::string type = text(block, "type", "paragraph");
    Json runs = Json::array();
    if (type == "pageBreak")
        paragraph["pageBreakBefore"] = true;
    if (type == "sceneBreak") {
        paragraph["alignment"] = 4;
        paragraph["firstLine"] = 0;
        paragraph["left"] = 0;
        paragraph["right"] = 0;
        // A scene break replaces any stored runs with a centred three-asterisk line in the
        // document font.
        runs.push_back({ { "text", "* * *" }, { "font", text(m_settings, "font", "EB Garamond") },
            { "size", number(m_settings, "fontSize", 12) } });
    } else if (const Json *stored = member_or_null(block, "runs"); stored && stored->is_array()) {
        runs = *stored;
    }
    const Json &style = definition(paragraph);
    // The drop capital goes first, so its framed paragraph lands before this one and can take over
    // the page break and the first letters.
    write_drop_capital(container, paragraph, runs, style);

    const Json &list = object_member(block, "list");
    ParagraphSource source;
    source.paragraph = &paragraph;
    source.style = &style;
    if (!list.empty()) {
        source.list = &list;
        source.number = m_numbers[list_key(list)];
        // The list marker takes the look of the first text run. The pointer is into runs, which
        // must not change before paragraph_properties reads it.
        for (const Json &record : runs) {
            if (record.is_object() && !record.contains("image") && !record.contains("textBox")) {
                source.marker_run = &record;
                break;
            }
        }
    }
    pugi::xml_node paragraph_node = container.append_child("w:p");
    paragraph_properties(paragraph_node, source, m_settings);

    for (const Json &record : runs) {
        if (!record.is_object())
            continue;
        if (const Json &image = object_member(record, "image"); !image.empty()) {
            // Pictures the catalogue left out are skipped without writing a run.
            if (const MediaItem *item = m_media.find(text(image, "id")))
                picture_run(paragraph_node, image, *item, m_next_drawing_id++);
        } else if (const Json &box = object_member(record, "textBox"); record.contains("textBox")) {
            // The last argument is true only for the first text box in the whole document.
            text_box_run(paragraph_node, box, m_next_drawing_id++, !m_box_written);
            m_box_written = true;
        } else {
            // Text runs are written against the style, so only differences from it appear.
            run(paragraph_node, record, &style);
        }
    }
}

// A dropped capital becomes its own framed paragraph before the body
// paragraph, the form Word itself writes; the letter leaves the first run.
bool BodyWriter::write_drop_capital(pugi::xml_node container, Json &paragraph, Json &runs, const Json &style)
{
    const int lines = int(number(paragraph, "dropCapLines", 0));
    // A drop capital needs at least two lines, a position other than raised and a first run with
    // text; if any is missing, the paragraph is left untouched.
    if (lines < 2 || text(paragraph, "dropCapPosition", "dropped") == "raised" || runs.empty() || !runs[0].is_object()
        || !has_text(runs[0], "text"))
        return false;
    const QString letters = QString::fromStdString(runs[0]["text"].get<std::string>());
    qsizetype end = 0;
    // Leading spaces and object replacement characters are skipped, but they stay part of the
    // capital's text.
    while (end < letters.size() && (letters.at(end).isSpace() || letters.at(end) == QChar(0xFFFC)))
        ++end;
    if (end >= letters.size())
        return false;
    static const QString OPENING_QUOTES = QStringLiteral("\u2018\u201c\u2039\"'\u00ab");
    // One step takes a whole surrogate pair, so a letter outside the Basic Multilingual Plane
    // stays in one piece.
    const auto take_one = [&] { end += letters.at(end).isHighSurrogate() && end + 1 < letters.size() ? 2 : 1; };
    const bool quote = OPENING_QUOTES.contains(letters.at(end));
    take_one();
    // An opening quote takes the next character with it, so a quote followed by A gives a
    // two-character capital.
    if (quote && end < letters.size() && !letters.at(end).isSpace())
        take_one();

    const int clamped = std::clamp(lines, 2, 5);
    const double body_size = number(runs[0], "size", number(style, "size", 12));
    // Line height is in points: 12-point text at 120 percent spacing gives 12 x 1.17 x 1.2, about
    // 16.85. Exact and minimum heights are in twentieths of a point.
    double line_points = body_size * 1.17 * number(paragraph, "lineSpacing", BODY_LINE_SPACING) / 100;
    if (has_number(paragraph, "lineSpacingExact"))
        line_points = number(paragraph, "lineSpacingExact", 0) / 20;
    else if (has_number(paragraph, "lineSpacingMinimum"))
        line_points = std::max(line_points, number(paragraph, "lineSpacingMinimum", 0) / 20);
    // The capital's cap height spans from the first line's caps to the last line's baseline.
    constexpr double CAP_HEIGHT = 0.68;
    // For 3 lines of that text: (2 x 16.85 + 0.68 x 12) / 0.68, about 61.6 points.
    const double capital_points = ((clamped - 1) * line_points + CAP_HEIGHT * body_size) / CAP_HEIGHT;

    pugi::xml_node frame_paragraph = container.append_child("w:p");
    pugi::xml_node properties = frame_paragraph.append_child("w:pPr");
    element(properties, "pStyle", { { "val", word_style_id(text(style, "id", "normal")) } });
    element(properties, "keepNext");
    if (flag(paragraph, "pageBreakBefore")) {
        element(properties, "pageBreakBefore");
        // The page break moves to the frame paragraph and is cleared on the body paragraph, so the
        // page does not break again between the two.
        paragraph["pageBreakBefore"] = false;
    }
    element(properties, "framePr",
        { { "dropCap", "drop" }, { "lines", std::to_string(clamped) }, { "wrap", "around" }, { "vAnchor", "text" },
            { "hAnchor", "text" } });
    // The frame's exact line height spans all dropped lines, in twentieths of a point: 3 x 16.85 x
    // 20, about 1011.
    element(properties, "spacing",
        { { "before", "0" }, { "after", "0" }, { "line", whole(clamped * line_points * 20) },
            { "lineRule", "exact" } });
    element(properties, "ind", { { "left", "0" }, { "right", "0" }, { "firstLine", "0" } });
    element(properties, "textAlignment", { { "val", "baseline" } });

    Json capital = runs[0];
    capital["text"] = letters.left(end).toStdString();
    capital["size"] = capital_points;
    pugi::xml_node capital_run = run(frame_paragraph, capital, &style);
    // Lower the capital so its baseline sits on the last spanned line.
    pugi::xml_node size = capital_run.child("w:rPr").child("w:sz");
    // w:position must come before w:sz in w:rPr, hence the insert before it. Its value is in
    // half-points, about -7 in the example.
    pugi::xml_node position = capital_run.child("w:rPr").insert_child_before("w:position", size);
    attribute(position, "w:val", whole(-(line_points * 0.2) * 2));

    const std::string rest = letters.mid(end).toStdString();
    // When the capital used up the whole first run, that run is removed rather than left empty.
    if (rest.empty())
        runs.erase(runs.begin());
    else
        runs[0]["text"] = rest;
    return true;
}

// Each project style becomes a paragraph style written in full, based on Normal except Normal
// itself, which is the default. The document defaults take Normal's run properties.
QByteArray styles_part(const Json &settings)
{
    pugi::xml_document document;
    pugi::xml_node root = start_part(document, "w:styles");
    declare_word_namespaces(root, false);
    const Json normal = style_definition("normal", settings);
    pugi::xml_node defaults = element(root, "docDefaults");
    run_properties(element(element(defaults, "rPrDefault"), "rPr"), normal, nullptr);
    element(defaults, "pPrDefault");
    for (const Json &style : style_entries(settings)) {
        const std::string id = text(style, "id", "normal");
        pugi::xml_node node_style
            = element(root, "style", { { "type", "paragraph" }, { "styleId", word_style_id(id) } });
        if (id == "normal")
            attribute(node_style, "w:default", "1");
        element(node_style, "name", { { "val", text(style, "displayName", "Normal") } });
        if (id != "normal")
            element(node_style, "basedOn", { { "val", "Normal" } });
        element(node_style, "next", { { "val", "Normal" } });
        element(node_style, "qFormat");
        ParagraphSource source;
        source.paragraph = &object_member(style, "paragraph");
        source.style = &style;
        source.inheriting = false;
        // pPr is appended before rPr here, the order the style schema requires.
        paragraph_properties(node_style, source, settings);
        run_properties(element(node_style, "rPr"), style, nullptr);
    }
    return part_bytes(document);
}

QByteArray numbering_part(const std::vector<std::string> &styles)
{
    // Each list gets eight levels, and bullets and number formats cycle every three levels. Level
    // n indents (n + 1) x 600 with a 300 hanging indent, matching what list paragraphs write.
    static const std::array<const char *, 3> BULLETS { "\u2022", "\u25e6", "\u25aa" };
    static const std::array<const char *, 3> FORMATS { "decimal", "lowerLetter", "lowerRoman" };
    pugi::xml_document document;
    pugi::xml_node root = start_part(document, "w:numbering");
    declare_word_namespaces(root, false);
    for (std::size_t index = 0; index < styles.size(); ++index) {
        const bool bullet = styles[index] == "bullet";
        pugi::xml_node abstract = element(root, "abstractNum", { { "abstractNumId", std::to_string(index + 1) } });
        element(abstract, "multiLevelType", { { "val", "multilevel" } });
        for (int level = 0; level < 8; ++level) {
            pugi::xml_node level_node = element(abstract, "lvl", { { "ilvl", std::to_string(level) } });
            element(level_node, "start", { { "val", "1" } });
            element(level_node, "numFmt", { { "val", bullet ? "bullet" : FORMATS[std::size_t(level % 3)] } });
            std::string number_text = "%"; // built by appending: GCC 12 misreads "literal" + string
            number_text += std::to_string(level + 1);
            number_text += '.';
            element(level_node, "lvlText", { { "val", bullet ? BULLETS[std::size_t(level % 3)] : number_text } });
            element(level_node, "lvlJc", { { "val", "left" } });
            element(element(level_node, "pPr"), "ind",
                { { "left", std::to_string((level + 1) * 600) }, { "hanging", "300" } });
        }
    }
    // Instance n refers to definition n, so the numId that paragraph_properties writes reaches the
    // matching definition.
    for (std::size_t index = 0; index < styles.size(); ++index) {
        pugi::xml_node instance = element(root, "num", { { "numId", std::to_string(index + 1) } });
        element(instance, "abstractNumId", { { "val", std::to_string(index + 1) } });
    }
    return part_bytes(document);
}

QByteArray settings_part(const Json &settings)
{
    pugi::xml_document document;
    pugi::xml_node root = start_part(document, "w:settings");
    declare_word_namespaces(root, false);
    if (flag(settings, "mirrored"))
        element(root, "mirrorMargins");
    element(root, "defaultTabStop", { { "val", whole(number(settings, "tabWidth", 720)) } });
    // updateFields asks Word to refresh fields such as page counts when the file opens.
    element(root, "updateFields", { { "val", "true" } });
    // Without a compatibility mode Word opens the file in its old-format mode.
    element(element(root, "compat"), "compatSetting",
        { { "name", "compatibilityMode" }, { "uri", "http://schemas.microsoft.com/office/word" }, { "val", "15" } });
    return part_bytes(document);
}

// Searching resumes after the inserted value, so a value that contains its own placeholder is not
// replaced again.
std::string replaced(std::string text, const std::string &placeholder, const std::string &value)
{
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + value.size())) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

QByteArray running_part(const Project &project, const PageGeometry &page, const char *root_name, const char *key)
{
    const Json &settings = project.settings;
    pugi::xml_document document;
    pugi::xml_node root = start_part(document, root_name);
    declare_word_namespaces(root, false);
    pugi::xml_node paragraph = root.append_child("w:p");
    // Centre and right tab stops at half and full text width place the three slots at left, centre
    // and right; a 9360 text width gives stops at 4680 and 9360.
    pugi::xml_node tabs = element(element(paragraph, "pPr"), "tabs");
    const long long width = rounded(page.text_width());
    element(tabs, "tab", { { "val", "center" }, { "pos", std::to_string(width / 2) } });
    element(tabs, "tab", { { "val", "right" }, { "pos", std::to_string(width) } });

    const Json look = { { "font", text(settings, "font", "EB Garamond") }, { "size", 10 } };
    const auto text_run = [&](const std::string &content) {
        Json record = look;
        record["text"] = content;
        return run(paragraph, record);
    };
    const Json *texts = member_or_null(settings, key);
    const std::string title = text(project.manifest, "title");
    const std::string author = text(project.manifest, "author");
    const std::string page_start = whole(number(settings, "pageStart", 1));
    // The three array entries fill the left, centre and right slots. A missing or non-string entry
    // leaves its slot empty, but the tabs are still written.
    for (int index = 0; index < 3; ++index) {
        if (index > 0)
            element(text_run(""), "tab");
        std::string content;
        if (texts && texts->is_array() && std::size_t(index) < texts->size()
            && (*texts)[std::size_t(index)].is_string())
            content = (*texts)[std::size_t(index)].get<std::string>();
        content = replaced(replaced(content, "{title}", title), "{author}", author);
        std::size_t start = 0;
        while (true) {
            const std::size_t page_field = content.find("{page}", start);
            const std::size_t count_field = content.find("{pages}", start);
            // A search for {page} never matches {pages}, so the nearer of the two placeholders is
            // taken. When neither is found, both are npos, and the loop ends after the last piece.
            const bool count = count_field < page_field;
            const std::size_t field = std::min(page_field, count_field);
            const std::string piece
                = content.substr(start, field == std::string::npos ? std::string::npos : field - start);
            if (!piece.empty())
                text_run(piece);
            if (field == std::string::npos)
                break;
            pugi::xml_node simple
                = element(paragraph, "fldSimple", { { "instr", count ? " NUMPAGES " : " PAGE " } });
            Json record = look;
            // The field's run carries a value shown until Word updates it: 1 for the page count,
            // and the starting page number for the page.
            record["text"] = count ? std::string("1") : page_start;
            run(simple, record);
            // Skip the placeholder's length: 7 for {pages}, 6 for {page}.
            start = field + (count ? 7 : 6);
        }
    }
    return part_bytes(document);
}

QByteArray document_part(BodyWriter &writer, const Json &settings)
{
    pugi::xml_document document;
    pugi::xml_node root = start_part(document, "w:document");
    declare_word_namespaces(root, true);
    pugi::xml_node body = element(root, "body");
    // The body is written before the section, because sectPr must be the body's last child.
    writer.write_body(body);

    const PageGeometry &page = writer.page();
    pugi::xml_node section = element(body, "sectPr");
    // header and footer are the relationship ids that docx_parts gives header1.xml and
    // footer1.xml.
    element(section, "headerReference", { { "type", "default" }, { "r:id", "header" } });
    element(section, "footerReference", { { "type", "default" }, { "r:id", "footer" } });
    pugi::xml_node size = element(section, "pgSz", { { "w", whole(page.width) }, { "h", whole(page.height) } });
    if (page.landscape)
        attribute(size, "w:orient", "landscape");
    // The inside margin is written as left and the outside as right. Header and footer sit at half
    // the top and bottom margins, 720 for the defaults.
    element(section, "pgMar",
        { { "top", whole(page.top) }, { "right", whole(page.outside) }, { "bottom", whole(page.bottom) },
            { "left", whole(page.inside) }, { "header", std::to_string(rounded(page.top) / 2) },
            { "footer", std::to_string(rounded(page.bottom) / 2) }, { "gutter", whole(page.gutter) } });
    element(section, "pgNumType", { { "start", whole(number(settings, "pageStart", 1)) } });
    return part_bytes(document);
}

QByteArray relationships_part(const std::vector<std::array<std::string, 3>> &relationships)
{
    pugi::xml_document document;
    pugi::xml_node root = start_part(document, "Relationships");
    root.append_attribute("xmlns").set_value(PACKAGE_RELATIONSHIPS);
    for (const auto &[id, type, target] : relationships)
        node(root, "Relationship", { { "Id", id }, { "Type", RELATIONSHIP_BASE + type }, { "Target", target } });
    return part_bytes(document);
}

QByteArray content_types_part(const MediaCatalogue &media)
{
    pugi::xml_document document;
    pugi::xml_node root = start_part(document, "Types");
    root.append_attribute("xmlns").set_value(CONTENT_TYPES);
    node(root, "Default",
        { { "Extension", "rels" }, { "ContentType", "application/vnd.openxmlformats-package.relationships+xml" } });
    node(root, "Default", { { "Extension", "xml" }, { "ContentType", "application/xml" } });
    std::set<std::string> extensions;
    for (const MediaItem &item : media.items()) {
        // There is one Default per extension; the first item with that extension supplies the
        // content type.
        if (extensions.insert(item.extension).second)
            node(root, "Default", { { "Extension", item.extension }, { "ContentType", item.content_type } });
    }
    for (const auto &[part, type] :
        { std::pair { "/word/styles.xml", "styles" }, std::pair { "/word/numbering.xml", "numbering" },
            std::pair { "/word/settings.xml", "settings" }, std::pair { "/word/header1.xml", "header" },
            std::pair { "/word/footer1.xml", "footer" }, std::pair { "/word/document.xml", "document.main" } }) {
        node(root, "Override", { { "PartName", part }, { "ContentType", std::string(WORD_TYPE) + type + "+xml" } });
    }
    return part_bytes(document);
}

} // namespace

std::vector<ZipWriteEntry> docx_parts(const Project &project)
{
    const Json &settings = project.settings.is_object() ? project.settings : empty_object();
    BodyWriter writer(project);
    // The body comes first so that a damaged record fails before anything else is built.
    const QByteArray document = document_part(writer, settings);

    std::vector<ZipWriteEntry> entries;
    std::vector<std::array<std::string, 3>> relationships { { "styles", "styles", "styles.xml" },
        { "numbering", "numbering", "numbering.xml" }, { "settings", "settings", "settings.xml" } };
    // Media go into the archive before the parts, each with an image relationship whose target is
    // relative to word/.
    for (const MediaItem &item : writer.media().items()) {
        entries.push_back({ item.entry_name(), item.bytes, false });
        relationships.push_back(
            { item.relationship_id(), "image", "media/image" + std::to_string(item.number) + "." + item.extension });
    }
    relationships.push_back({ "header", "header", "header1.xml" });
    relationships.push_back({ "footer", "footer", "footer1.xml" });

    entries.push_back({ "word/styles.xml", styles_part(settings), false });
    entries.push_back({ "word/numbering.xml", numbering_part(writer.number_styles()), false });
    entries.push_back({ "word/settings.xml", settings_part(settings), false });
    entries.push_back({ "word/header1.xml", running_part(project, writer.page(), "w:hdr", "header"), false });
    entries.push_back({ "word/footer1.xml", running_part(project, writer.page(), "w:ftr", "footer"), false });
    entries.push_back({ "word/document.xml", document, false });
    entries.push_back({ "word/_rels/document.xml.rels", relationships_part(relationships), false });
    pugi::xml_document package_relations;
    pugi::xml_node root = start_part(package_relations, "Relationships");
    root.append_attribute("xmlns").set_value(PACKAGE_RELATIONSHIPS);
    node(root, "Relationship",
        { { "Id", "document" }, { "Type", std::string(RELATIONSHIP_BASE) + "officeDocument" },
            { "Target", "word/document.xml" } });
    entries.push_back({ "_rels/.rels", part_bytes(package_relations), false });
    entries.push_back({ "[Content_Types].xml", content_types_part(writer.media()), false });
    return entries;
}

} // namespace docx

void write_docx(const Project &project, const QString &path, const docx::PageAnchors &anchors)
{
    QByteArray bytes;
    try {
        bytes = write_zip(docx::docx_parts(docx::anchored_on_pages(project, anchors)));
    } catch (const UserError &) {
        throw;
    } catch (const std::exception &error) {
        throw UserError(QStringLiteral("Could not build the Word document: %1").arg(QString::fromUtf8(error.what())));
    }
    // The file is written only after the whole archive has been built, so a failure above writes
    // nothing.
    write_file_atomically(path, bytes);
}

} // namespace ombrine
