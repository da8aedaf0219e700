/*
 * Turns the project's blocks into XHTML chapter files for an EPUB and gathers everything else the
 * package needs into one Content value: chapter bytes, heading links for navigation, picture
 * files, warnings, CSS and font families. build_content creates a ChapterWriter, and finish walks
 * the blocks in order. For each block, block_container picks the element it goes into (the body, a
 * list item or a table cell), and write_block fills a paragraph or heading from its runs. List and
 * table state carries over from block to block and is reset for each new chapter. A new chapter
 * starts at every level-1 heading outside a table. Pictures and StyleSheet both add to the same
 * Content, and StyleSheet's CSS is read only after the last block.
 */
#include "export/epub_content.h"

#include "export/docx_media.h"
#include "export/epub_styles.h"
#include "export/record_values.h"
#include "export/word_xml.h"
#include "export/xml_text.h"

#include <QImage>
#include <QRegularExpression>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <map>

namespace ombrine::epub {

using docx::flag;
using docx::number;
using docx::object_member;
using docx::text;

namespace {

constexpr const char *XHTML_NS = "http://www.w3.org/1999/xhtml";
constexpr const char *OPS_NS = "http://www.idpf.org/2007/ops";

// Passes the value through xml_safe and appends a text node only if something is left, so an empty
// value adds no empty text node.
void add_text(pugi::xml_node parent, const std::string &value)
{
    const std::string safe = docx::xml_safe(value);
    if (!safe.empty())
        parent.append_child(pugi::node_pcdata).set_value(safe.c_str());
}

// Adds the name to any existing class attribute, separated by a space, so several callers can
// stack classes on one node. An empty name is ignored, and duplicate names are not checked.
void add_class(pugi::xml_node node, const std::string &name)
{
    if (name.empty())
        return;
    pugi::xml_attribute existing = node.attribute("class");
    if (existing)
        existing.set_value((std::string(existing.value()) + " " + name).c_str());
    else
        node.append_attribute("class").set_value(name.c_str());
}

// Width of the text column in twips: the page width (the stored height when landscape) minus the
// inside, outside and gutter margins. With no settings this is 12240 - 1440 - 1440 - 0 = 9360. Any
// result that is not positive also falls back to 9360.
double body_width_twips(const Json &settings)
{
    const bool landscape = text(settings, "orientation") == "landscape";
    const double width = number(settings, landscape ? "height" : "width", landscape ? 15840 : 12240);
    const double body = width - number(settings, "inside", 1440) - number(settings, "outside", 1440)
        - number(settings, "gutter", 0);
    return body > 0 ? body : 9360;
}

// Box content written as Qt rich text never reaches a file or the network.
class ResourcelessDocument : public QTextDocument
{
protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

// One string per box paragraph. With an html member, each text block of the parsed rich text gives
// one entry. Otherwise the text member is split at newlines and U+2029. Trailing blank entries are
// dropped, so "a\n\n" gives {"a"} and a box holding only spaces gives an empty vector.
std::vector<std::string> box_paragraphs(const Json &box)
{
    std::vector<std::string> out;
    if (docx::has_text(box, "html")) {
        ResourcelessDocument document;
        document.setHtml(QString::fromStdString(text(box, "html")));
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            out.push_back(block.text().toStdString());
    } else {
        const QString plain = QString::fromStdString(text(box, "text"));
        for (const QString &line : plain.split(QRegularExpression(QStringLiteral("[\\n\\x{2029}]"))))
            out.push_back(line.toStdString());
    }
    while (!out.empty() && QString::fromStdString(out.back()).trimmed().isEmpty())
        out.pop_back();
    return out;
}

// Picture bytes every reading system shows: PNG, JPEG and GIF as stored,
// anything else Qt decodes as PNG, the rest left out.
class Pictures
{
public:
    // Only references are kept: bytes come from the project's extra entries, and results are
    // appended to the content's images and warnings.
    Pictures(const Project &project, Content &content)
        : m_project(project)
        , m_content(content)
    {
    }

    // The file of a picture, or "" when it cannot be shown.
    std::string file(const std::string &id)
    {
        // Results are cached per id, including "" for a picture that failed, so each unreadable id
        // warns once and each good one is stored once.
        auto found = m_files.find(id);
        if (found != m_files.end())
            return found->second;
        std::string name;
        // A missing "images/<id>" entry gives empty bytes, which then fail to decode and are
        // reported below.
        const auto stored = m_project.extra.find("images/" + id);
        QByteArray bytes = stored == m_project.extra.end() ? QByteArray() : stored->second;
        docx::PictureFormat format = docx::sniff_picture(bytes);
        const bool shown_as_stored = format.extension == "png" || format.extension == "jpg" || format.extension == "gif";
        // Decoding proves the bytes are a picture, whatever their signature says.
        if (QImage::fromData(bytes).isNull()) {
            bytes.clear();
        } else if (!shown_as_stored) {
            // Other decodable formats are re-encoded. The isEmpty check below also catches an
            // empty re-encoding.
            bytes = docx::as_png(bytes);
            format = { "png", "image/png" };
        }
        if (bytes.isEmpty()) {
            m_content.warnings << QStringLiteral("A picture could not be read and was left out.");
        } else {
            // Numbered from the count of pictures already kept, so the first kept picture is
            // images/image1.<ext>, and failed pictures use up no number.
            name = "images/image" + std::to_string(m_content.images.size() + 1) + "." + format.extension;
            m_content.images.push_back({ name, format.content_type, bytes });
        }
        m_files.emplace(id, name);
        return name;
    }

private:
    const Project &m_project;
    Content &m_content;
    std::map<std::string, std::string> m_files;
};

class ChapterWriter
{
public:
    // When the project settings are not an object, an empty object stands in, so every number and
    // text lookup reads from an object. The styles and body width are derived from that same
    // settings reference.
    ChapterWriter(const Project &project, const std::string &title, const std::string &language)
        : m_project(project)
        , m_settings(project.settings.is_object() ? project.settings : docx::empty_object())
        , m_styles(m_settings)
        , m_pictures(project, m_content)
        , m_title(title)
        , m_language(language)
        , m_body_width(body_width_twips(m_settings))
    {
    }

    Content finish();

private:
    // One open ul or ol per nesting level: the list id and style it belongs to, the element
    // itself, and its latest li, where any deeper list nests.
    struct OpenList
    {
        int level;
        std::string id, style;
        pugi::xml_node list, item;
    };

    void start_document();
    void close_document();
    void write_block(const Json &block, std::size_t index);
    pugi::xml_node block_container(const Json &block, std::size_t index);
    pugi::xml_node list_item(const Json &list);
    void close_lists(int deeper_than = 0);
    void start_table(const Json &structure);
    void write_runs(pugi::xml_node paragraph, const Json &block, const Json &definition,
                    std::vector<const Json *> &boxes);
    void write_text(pugi::xml_node paragraph, const Json &run, const Json &definition, const std::string &value);
    void write_picture(pugi::xml_node paragraph, const Json &image);
    void write_box(pugi::xml_node container, const Json &box);
    int heading_level(const Json &block, const Json &definition) const;
    bool empty_document() const { return !m_body.first_child(); }

    const Project &m_project;
    const Json &m_settings;
    Content m_content;
    StyleSheet m_styles;
    Pictures m_pictures;
    std::string m_title, m_language;
    double m_body_width;

    pugi::xml_document m_document;
    pugi::xml_node m_body;
    // Name of the chapter file being written; heading links are built from it.
    std::string m_file;
    // Label of the chapter's first level-1 heading, used as its title.
    std::string m_document_title;
    // Never reset between chapters, so the heading ids h1, h2, … are unique across the whole book.
    int m_anchor = 0;

    // Innermost list last. It is cleared per chapter, so lists never continue across files.
    std::vector<OpenList> m_lists;
    // Items counted per list, level and kind: a deeper level restarts after
    // any item of a shallower level of the same list, as the pages count.
    std::map<std::string, std::map<std::pair<int, std::string>, int>> m_counts;

    // Id of the table being filled. It is cleared by any block outside a table, so a later cell
    // with the same id starts a new table.
    std::string m_table_id;
    // Element for each grid position where a cell starts, keyed by (row, column); positions
    // covered by spans have no entry.
    std::map<std::pair<int, int>, pugi::xml_node> m_cells;
    pugi::xml_node m_table;
};

// The title element stays empty until close_document knows the chapter's title. The file is
// numbered from the chapters already finished, giving chapter-1.xhtml first. Lists and table state
// are reset, but m_counts is kept, so numbered lists keep counting across chapters.
void ChapterWriter::start_document()
{
    m_document.reset();
    m_document.append_child(pugi::node_doctype).set_value("html");
    pugi::xml_node html = m_document.append_child("html");
    html.append_attribute("xmlns").set_value(XHTML_NS);
    html.append_attribute("xmlns:epub").set_value(OPS_NS);
    docx::attribute(html, "xml:lang", m_language);
    docx::attribute(html, "lang", m_language);
    pugi::xml_node head = html.append_child("head");
    head.append_child("meta").append_attribute("charset").set_value("utf-8");
    head.append_child("title");
    pugi::xml_node link = head.append_child("link");
    link.append_attribute("rel").set_value("stylesheet");
    link.append_attribute("type").set_value("text/css");
    link.append_attribute("href").set_value(STYLE_SHEET_FILE);
    m_body = html.append_child("body");
    m_file = "chapter-" + std::to_string(m_content.documents.size() + 1) + ".xhtml";
    m_document_title.clear();
    m_lists.clear();
    m_table_id.clear();
    m_cells.clear();
}

// Title order: first level-1 heading, then the book title, then "Untitled" for the html title
// only. The Content entry keeps the title even when it is empty. The XML declaration is prepended
// to the serialized tree.
void ChapterWriter::close_document()
{
    const std::string title = m_document_title.empty() ? m_title : m_document_title;
    add_text(m_document.child("html").child("head").child("title"), title.empty() ? "Untitled" : title);
    m_content.documents.push_back(
        { m_file, title, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + docx::part_bytes(m_document) });
}

// The style definition's outlineLevel wins. The block's own paragraph outlineLevel is used only
// when the style gives 0 or less, and anything outside 1 to 9 means the block is not a heading.
int ChapterWriter::heading_level(const Json &block, const Json &definition) const
{
    int level = int(number(definition, "outlineLevel", 0));
    if (level <= 0)
        level = int(number(object_member(block, "paragraph"), "outlineLevel", 0));
    return level >= 1 && level <= 9 ? level : 0;
}

// Only the tracking entries are popped; the list elements stay in the document. The default of 0
// closes every open list.
void ChapterWriter::close_lists(int deeper_than)
{
    while (!m_lists.empty() && m_lists.back().level > deeper_than)
        m_lists.pop_back();
}

pugi::xml_node ChapterWriter::list_item(const Json &list)
{
    // Levels are clamped to 1 to 8, and any style other than "bullet" is treated as numbered.
    const int level = std::clamp(int(number(list, "level", 1)), 1, 8);
    const std::string id = text(list, "id");
    const std::string style = text(list, "style") == "bullet" ? "bullet" : "number";

    // Counts for deeper levels of this list are dropped, so a sublist restarts after a shallower
    // item. For items at levels 1, 2, 2, 1, 2 the last one counts 1 again.
    auto &counts = m_counts[id];
    for (auto it = counts.begin(); it != counts.end();)
        it = it->first.first > level ? counts.erase(it) : std::next(it);
    const int count = ++counts[{ level, style }];

    // Lists deeper than this item are closed, and so is a same-level list with another id or
    // style. Switching from bullets to numbers at one level therefore opens a new element.
    while (!m_lists.empty()
           && (m_lists.back().level > level
               || (m_lists.back().level == level && (m_lists.back().id != id || m_lists.back().style != style))))
        m_lists.pop_back();
    // A new element is needed when no list is open or the innermost one is shallower. It nests
    // inside that list's latest li, or else goes into the body.
    if (m_lists.empty() || m_lists.back().level < level) {
        pugi::xml_node parent = m_lists.empty() ? m_body : m_lists.back().item;
        static const char *const NUMBERS[] = { "decimal", "alpha", "roman" };
        static const char *const BULLETS[] = { "disc", "circle", "square" };
        const bool bullet = style == "bullet";
        pugi::xml_node node = parent.append_child(bullet ? "ul" : "ol");
        // The marker class cycles with depth: levels 1 and 4 take decimal or disc, 2 and 5 alpha
        // or circle, 3 and 6 roman or square.
        add_class(node, (bullet ? BULLETS : NUMBERS)[(level - 1) % 3]);
        // A numbered list reopened after a break keeps counting: its third item opens an ol with
        // start="3".
        if (!bullet && count > 1)
            docx::attribute(node, "start", std::to_string(count));
        m_lists.push_back({ level, id, style, node, {} });
    }
    // Every item appends a new li to the innermost list and is remembered as the parent for deeper
    // lists.
    m_lists.back().item = m_lists.back().list.append_child("li");
    return m_lists.back().item;
}

void ChapterWriter::start_table(const Json &structure)
{
    // Rows are clamped to 1 to 10000, columns to 1 to 100, and header rows to 0 through the row
    // count.
    const int rows = std::clamp(int(number(structure, "rows", 1)), 1, 10000);
    const int columns = std::clamp(int(number(structure, "columns", 1)), 1, 100);
    const int header_rows = std::clamp(int(number(structure, "headerRows", 0)), 0, rows);
    m_table = m_body.append_child("table");

    // The table is bordered when the table border or any side border of any cell is above zero.
    bool bordered = number(structure, "border", 0) > 0;
    std::map<std::pair<int, int>, const Json *> formats;
    if (const Json *cells = member_or_null(structure, "cells"); cells && cells->is_array()) {
        for (const Json &cell : *cells) {
            if (!cell.is_object())
                continue;
            // A cell with no row or column is keyed -1 and never matches a grid position.
            formats[{ int(number(cell, "row", -1)), int(number(cell, "column", -1)) }] = &cell;
            for (const char *side : { "top", "bottom", "left", "right" })
                bordered = bordered || number(object_member(cell, side), "border", 0) > 0;
        }
    }
    if (bordered)
        add_class(m_table, "bordered");
    // Only a two-element width whose first element is 2 is written, as a percentage rounded and
    // clamped to 1 to 100.
    if (const Json *width = member_or_null(structure, "width"); width && width->is_array() && width->size() == 2
        && (*width)[0] == 2 && (*width)[1].is_number()) {
        const int percent = std::clamp(int(std::lround((*width)[1].get<double>())), 1, 100);
        add_class(m_table, m_styles.shared_class("w", "width: " + std::to_string(percent) + "%"));
    }
    // Column widths are written only when there is one per column, each as a share of the total.
    // Widths 1440 and 2880 give a total of 4320, so 33% and 67%. Malformed entries count as 0 and
    // end up clamped to 1%.
    if (const Json *widths = member_or_null(structure, "widths"); widths && widths->is_array()
        && int(widths->size()) == columns) {
        double total = 0;
        for (const Json &length : *widths)
            total += length.is_array() && length.size() == 2 && length[1].is_number() ? length[1].get<double>() : 0;
        if (total > 0) {
            pugi::xml_node group = m_table.append_child("colgroup");
            for (const Json &length : *widths) {
                const double amount = length.is_array() && length.size() == 2 && length[1].is_number()
                    ? length[1].get<double>() : 0;
                const int percent = std::clamp(int(std::lround(amount / total * 100)), 1, 100);
                add_class(group.append_child("col"),
                          m_styles.shared_class("w", "width: " + std::to_string(percent) + "%"));
            }
        }
    }

    // Positions a merged cell covers get no element of their own.
    std::vector<std::vector<bool>> covered(std::size_t(rows), std::vector<bool>(std::size_t(columns), false));
    // A thead exists only with header rows, whose cells are th.
    pugi::xml_node head = header_rows > 0 ? m_table.append_child("thead") : pugi::xml_node();
    pugi::xml_node body = m_table.append_child("tbody");
    m_cells.clear();
    for (int row = 0; row < rows; ++row) {
        pugi::xml_node row_node = (row < header_rows ? head : body).append_child("tr");
        for (int column = 0; column < columns; ++column) {
            if (covered[std::size_t(row)][std::size_t(column)])
                continue;
            const auto found = formats.find({ row, column });
            const Json *format = found == formats.end() ? nullptr : found->second;
            // Spans are clamped to the rows and columns left, so rowSpan 5 starting at row 8 of 10
            // becomes 2 and never runs past the grid.
            const int row_span = format ? std::clamp(int(number(*format, "rowSpan", 1)), 1, rows - row) : 1;
            const int column_span
                = format ? std::clamp(int(number(*format, "columnSpan", 1)), 1, columns - column) : 1;
            pugi::xml_node cell = row_node.append_child(row < header_rows ? "th" : "td");
            if (row_span > 1)
                docx::attribute(cell, "rowspan", std::to_string(row_span));
            if (column_span > 1)
                docx::attribute(cell, "colspan", std::to_string(column_span));
            if (format) {
                // Colours that word_colour accepts become a shared background class in lower-case
                // hex.
                if (const auto background = docx::word_colour(format->value("background", Json())))
                    add_class(cell, m_styles.shared_class(
                                        "bg", "background-color: #" + QString::fromStdString(*background)
                                                                          .toLower()
                                                                          .toStdString()));
                // Vertical 3 gives middle, 5 gives bottom, and anything else (default 4) adds no
                // class.
                const int vertical = int(number(*format, "vertical", 4));
                if (vertical == 3 || vertical == 5)
                    add_class(cell, m_styles.shared_class(
                                        "va", vertical == 3 ? "vertical-align: middle" : "vertical-align: bottom"));
            }
            // Every position the cell spans is marked, including its own, so later columns and
            // rows skip it.
            for (int r = row; r < row + row_span; ++r)
                for (int c = column; c < column + column_span; ++c)
                    covered[std::size_t(r)][std::size_t(c)] = true;
            m_cells[{ row, column }] = cell;
        }
    }
    // When every row is a header row, for example 2 rows with headerRows 2, the empty tbody is
    // removed.
    if (!body.first_child())
        m_table.remove_child(body);
}

// A block outside a table clears the current table and goes into a list item, or into the body
// after closing lists. A table block closes lists and starts a new table whenever its table id
// changes.
pugi::xml_node ChapterWriter::block_container(const Json &block, std::size_t index)
{
    const Json &membership = object_member(block, "tableCell");
    if (membership.empty()) {
        m_table_id.clear();
        if (const Json &list = object_member(block, "list"); !list.empty())
            return list_item(list);
        close_lists();
        return m_body;
    }
    close_lists();
    const std::string table_id = text(membership, "tableId", "table");
    if (table_id != m_table_id) {
        const Json &structure = object_member(block, "tableSpec");
        if (!structure.empty()) {
            start_table(structure);
        } else {
            // A damaged record still shows its text: the grid its members name.
            int rows = 1, columns = 1;
            // The grid is inferred from the consecutive blocks that share this table id, using the
            // largest row + 1 and column + 1, with the same limits start_table applies.
            for (std::size_t i = index; i < m_project.blocks.size(); ++i) {
                const Json &other = object_member(m_project.blocks[i], "tableCell");
                if (other.empty() || text(other, "tableId", "table") != table_id)
                    break;
                rows = std::max(rows, int(number(other, "row", 0)) + 1);
                columns = std::max(columns, int(number(other, "column", 0)) + 1);
            }
            start_table({ { "rows", std::min(rows, 10000) }, { "columns", std::min(columns, 100) } });
        }
        m_table_id = table_id;
    }
    // upper_bound followed by one step back finds the nearest cell at or before the position in
    // row-major order. A position covered by a colspan from (0,0), such as (0,1), lands in (0,0).
    const std::pair<int, int> position { int(number(membership, "row", 0)), int(number(membership, "column", 0)) };
    auto cell = m_cells.upper_bound(position);
    // A position before the first cell, such as a negative row, falls back to the body.
    if (cell == m_cells.begin())
        return m_body;
    --cell;
    return cell->second;
}

void ChapterWriter::write_text(pugi::xml_node paragraph, const Json &run, const Json &definition,
                               const std::string &value)
{
    // Nesting order is a span for the class, then b, i, u and s, then the vertical element. Text
    // always goes into the innermost one.
    const StyleSheet::RunLook look = m_styles.run_look(run, definition);
    pugi::xml_node target = paragraph;
    if (!look.span_class.empty()) {
        target = target.append_child("span");
        add_class(target, look.span_class);
    }
    for (const auto &[on, tag] : { std::pair { look.bold, "b" }, std::pair { look.italic, "i" },
                                   std::pair { look.underline, "u" }, std::pair { look.strike, "s" } })
        if (on)
            target = target.append_child(tag);
    if (!look.vertical.empty())
        target = target.append_child(look.vertical.c_str());
    // Line breaks inside a paragraph are stored as U+2028.
    const QString letters = QString::fromStdString(value);
    const QStringList lines = letters.split(QRegularExpression(QStringLiteral("[\\n\\x{2028}]")));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            target.append_child("br");
        add_text(target, lines[i].toStdString());
    }
}

// A floating picture uses floatWidth, then width, then 1440. An inline picture uses width, and 0
// adds no width class. Width is a share of the body: 2880 of 9360 gives 31%.
void ChapterWriter::write_picture(pugi::xml_node paragraph, const Json &image)
{
    const std::string file = m_pictures.file(text(image, "id"));
    if (file.empty())
        return;
    const std::string layout = text(image, "layout", "inline");
    const bool floating = layout != "inline";
    double width = floating ? number(image, "floatWidth", number(image, "width", 1440)) : number(image, "width", 0);
    pugi::xml_node img = paragraph.append_child("img");
    docx::attribute(img, "src", file);
    docx::attribute(img, "alt", text(image, "altText"));
    if (width > 0) {
        const int percent = std::clamp(int(std::lround(width / m_body_width * 100)), 1, 100);
        add_class(img, m_styles.shared_class("w", "width: " + std::to_string(percent) + "%"));
    }
    // With x 300 and width 2880: 4500 + 1440 = 5940, which is not above 9360/2 + 1440 = 6120, so
    // it gets float-left. Other floating layouts get block.
    if (layout == "square") {
        // Text flows beside it on the side away from where it stands on the page.
        const double x_twips = number(image, "x", 0) * 15;
        add_class(img, x_twips + width / 2 > m_body_width / 2 + 1440 ? "float-right" : "float-left");
    } else if (floating) {
        add_class(img, "block");
    }
}

// An empty box still gets one empty p, so the aside always has content.
void ChapterWriter::write_box(pugi::xml_node container, const Json &box)
{
    pugi::xml_node aside = container.append_child("aside");
    add_class(aside, "box");
    const std::vector<std::string> paragraphs = box_paragraphs(box);
    if (paragraphs.empty())
        aside.append_child("p");
    for (const std::string &line : paragraphs)
        add_text(aside.append_child("p"), line);
}

// Runs are written in order. Pictures go inline, and text box runs are only collected for the
// caller. A drop cap needs dropCapLines of at least 2 and lands in the first text run that has a
// visible letter; a run of only spaces leaves it pending for the next run.
void ChapterWriter::write_runs(pugi::xml_node paragraph, const Json &block, const Json &definition,
                               std::vector<const Json *> &boxes)
{
    const Json *runs = member_or_null(block, "runs");
    if (!runs || !runs->is_array())
        return;
    const Json &settings = object_member(block, "paragraph");
    const int cap_lines = int(number(settings, "dropCapLines", 0));
    bool cap_pending = cap_lines >= 2;
    for (const Json &run : *runs) {
        if (!run.is_object())
            continue;
        if (const Json &image = object_member(run, "image"); !image.empty()) {
            write_picture(paragraph, image);
        } else if (run.contains("textBox")) {
            boxes.push_back(&run["textBox"]);
        } else {
            std::string value = text(run, "text");
            if (cap_pending) {
                // The capital is the first letter, with an opening quote before it.
                const QString letters = QString::fromStdString(value);
                qsizetype end = 0;
                // Leading spaces and U+FFFC are skipped for the test, but they still go into the
                // capital span through left(end).
                while (end < letters.size() && (letters.at(end).isSpace() || letters.at(end) == QChar(0xFFFC)))
                    ++end;
                if (end < letters.size()) {
                    static const QString QUOTES = QStringLiteral("\u2018\u201c\u2039\"'\u00ab");
                    // Steps over a whole surrogate pair, so a letter outside the BMP is never
                    // split.
                    const auto step = [&] { end += letters.at(end).isHighSurrogate() && end + 1 < letters.size() ? 2 : 1; };
                    const bool quote = QUOTES.contains(letters.at(end));
                    step();
                    // An opening quote followed by a letter takes both, so "“Hello" gives the
                    // capital "“H" and the rest "ello".
                    if (quote && end < letters.size() && !letters.at(end).isSpace())
                        step();
                    cap_pending = false;
                    pugi::xml_node capital = paragraph.append_child("span");
                    const bool raised = text(settings, "dropCapPosition", "dropped") == "raised";
                    add_class(capital, raised ? "dropcap-raised" : "dropcap");
                    // Only dropped capitals get a size class, dropcap2 to dropcap5 by the clamped
                    // line count.
                    if (!raised)
                        add_class(capital, "dropcap" + std::to_string(std::clamp(cap_lines, 2, 5)));
                    write_text(capital, run, definition, letters.left(end).toStdString());
                    value = letters.mid(end).toStdString();
                }
            }
            write_text(paragraph, run, definition, value);
        }
    }
}

void ChapterWriter::write_block(const Json &block, std::size_t index)
{
    const std::string type = text(block, "type", "paragraph");
    const Json &paragraph_map = object_member(block, "paragraph");
    const Json &definition = m_styles.definition(paragraph_map);
    const bool in_table = !object_member(block, "tableCell").empty();
    const int level = type == "paragraph" ? heading_level(block, definition) : 0;

    // A level-1 heading outside a table starts a new chapter unless the current one is still
    // empty, so a leading heading leaves no empty file.
    if (level == 1 && !in_table && !empty_document()) {
        close_document();
        start_document();
    }
    // Inside a table a scene break goes into the cell. Otherwise it ends any lists and the current
    // table.
    if (type == "sceneBreak") {
        pugi::xml_node container = m_body;
        if (in_table) {
            container = block_container(block, index);
        } else {
            close_lists();
            m_table_id.clear();
        }
        add_class(container.append_child("hr"), "scene");
        return;
    }
    pugi::xml_node container = block_container(block, index);
    // Only levels 1 to 6 placed directly in the body become h elements. Levels 7 to 9, and
    // headings inside lists or tables, become p but still get their link and title handling below.
    const bool heading = level >= 1 && level <= 6 && container == m_body;
    pugi::xml_node paragraph = container.append_child(heading ? ("h" + std::to_string(level)).c_str() : "p");
    add_class(paragraph, m_styles.style_class(definition));
    add_class(paragraph, m_styles.paragraph_class(paragraph_map, definition, !m_lists.empty() && container == m_lists.back().item));
    // A pageBreak block is written as a paragraph with the page-break class.
    if (type == "pageBreak" || flag(paragraph_map, "pageBreakBefore"))
        add_class(paragraph, "page-break");

    std::vector<const Json *> boxes;
    write_runs(paragraph, block, definition, boxes);

    if (level >= 1) {
        std::string words;
        for (const Json &run : value_or(block, "runs", Json::array()))
            words += text(run, "text");
        // The label is all run text with whitespace collapsed and U+FFFC removed, then made
        // XML-safe.
        QString plain = QString::fromStdString(words).simplified();
        plain.remove(QChar(0xFFFC));
        const std::string label = docx::xml_safe(plain.toStdString());
        // Levels 1 to 3 get an id and a navigation entry pointing into the current chapter file.
        if (level <= 3) {
            const std::string anchor = "h" + std::to_string(++m_anchor);
            docx::attribute(paragraph, "id", anchor);
            m_content.headings.push_back({ level, label, m_file + "#" + anchor });
        }
        if (level == 1 && m_document_title.empty())
            m_document_title = label;
    }
    // Boxes follow the paragraph as siblings in the same container.
    for (const Json *box : boxes)
        write_box(container, *box);
}

Content ChapterWriter::finish()
{
    // At least one chapter always results, with an empty p when no block added anything.
    // Non-object blocks are skipped.
    start_document();
    for (std::size_t index = 0; index < m_project.blocks.size(); ++index) {
        const Json &block = m_project.blocks[index];
        if (block.is_object())
            write_block(block, index);
    }
    if (empty_document())
        m_body.append_child("p");
    close_document();
    // Read only after every block, so classes created anywhere are included.
    m_content.css = m_styles.css("");
    m_content.families = m_styles.families();
    return std::move(m_content);
}

} // namespace

// finish moves the content out, so each writer is used for exactly one call.
Content build_content(const Project &project, const std::string &title, const std::string &language)
{
    ChapterWriter writer(project, title, language);
    return writer.finish();
}

} // namespace ombrine::epub
