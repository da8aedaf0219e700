/*
 * Converts a parsed Word package into a "document" project. The constructor does all package-wide
 * work in order: styles, theme fonts and numbering definitions, then a walk that flags unsupported
 * features and collects section properties, then page setup from the first section, and finally
 * headers, footers and the page-number start. read() then walks the body. Paragraphs become one or
 * more blocks split at page breaks, and tables go through import_table. A pending page break and a
 * held drop capital carry over between paragraphs and decide how the next placed blocks begin.
 * Anything dropped or simplified is reported through warn(), and read() returns the validated
 * project with the collected labels.
 */
#include "importers/word_reader.h"

#include "common/errors.h"
#include "common/ids.h"
#include "importers/word_running_heads.h"
#include "importers/word_table.h"
#include "importers/word_xml.h"
#include "model/fonts.h"
#include "model/format_properties.h"
#include "model/package.h"
#include "model/styles.h"

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace ombrine {
namespace {

using word::attribute;
using word::child;
using word::clean;
using word::is;
using word::lower;
using word::UNUSUAL_FORMATTING;
using word::value;

// Deep enough for any document a word processor writes; deeper nesting is
// read as far as this and the rest is reported.
constexpr int MAX_NESTING = 48;

const char *const TOO_LARGE_MESSAGE = "Word document exceeds import size limits";
const char *const UNUSUAL_LIST = "unusual list formatting";

// Used where the project would otherwise be empty, or where a table would start right after a
// table cell or the project would end on one.
Json empty_paragraph()
{
    return Json { { "id", uid() }, { "type", "paragraph" }, { "paragraph", { { "firstLine", 0 } } },
        { "runs", Json::array() } };
}

// A paragraph holding only the scene-break marker: no picture, box or list.
bool is_scene_break(const Json &block)
{
    // A list item is never a scene break, even when it holds the marker text.
    if (block.contains("list"))
        return false;
    std::string text;
    // Any run without string text rules the block out. The texts of all runs together must equal
    // SCENE_BREAK_TEXT exactly.
    for (const Json &run : block["runs"]) {
        const Json *piece = member_or_null(run, "text");
        if (!piece || !piece->is_string())
            return false;
        text += piece->get<std::string>();
    }
    return text == SCENE_BREAK_TEXT;
}

// Removes null members so that style values nobody set do not show as explicit nulls in the
// block's paragraph map.
void strip_nulls(Json &map)
{
    for (auto it = map.begin(); it != map.end();) {
        if (it->is_null())
            it = map.erase(it);
        else
            ++it;
    }
}

Json text_run(const std::string &text, const Json &values)
{
    // bold, italic, underline, font and size are always present, possibly null. strike is added
    // only when true, and vertical, color and highlight only when not null.
    Json run { { "text", text }, { "bold", values["bold"] }, { "italic", values["italic"] },
        { "underline", values["underline"] }, { "font", values["font"] }, { "size", values["size"] } };
    if (values["strike"] == true)
        run["strike"] = true;
    for (const char *key : { "vertical", "color", "highlight" }) {
        if (!values[key].is_null())
            run[key] = values[key];
    }
    return run;
}

// Adjacent text of one formatting is one run; Word splits runs freely.
void append_text(Json &block, const std::string &text, const Json &values)
{
    if (text.empty())
        return;
    Json run = text_run(text, values);
    Json &runs = block["runs"];
    // Only a preceding text run can absorb the new text; a run without text always ends the
    // merging. For example, "Hel" and "lo" with equal formatting become one run "Hello".
    if (!runs.empty() && runs.back().contains("text")) {
        Json &last = runs.back();
        Json a = last, b = run;
        a.erase("text");
        b.erase("text");
        // Every other key must match, including whether it is present at all.
        if (a == b) {
            last["text"].get_ref<std::string &>() += text;
            return;
        }
    }
    runs.push_back(std::move(run));
}

// Outline numbering attached to heading styles often has format "none" and an
// empty level text on every level: such a level labels nothing and is no list.
bool shows_label(pugi::xml_node level)
{
    // A level with no lvlText is taken to show a label. A level text made only of whitespace shows
    // none.
    if (value(child(level, "numFmt"), "val") == "none")
        return false;
    const pugi::xml_node text = child(level, "lvlText");
    if (!text)
        return true;
    const std::string_view given = value(text, "val");
    const QString shown = QString::fromUtf8(given.data(), qsizetype(given.size()));
    return std::any_of(shown.begin(), shown.end(), [](QChar c) { return !c.isSpace(); });
}

bool is_table_cell(const Json &block)
{
    return block.contains("tableCell");
}

} // namespace

// Order matters. detect_features fills m_sections before read_page_setup and read_running_heads
// read them. read_styles comes first, because running heads and the body look styles up.
WordReader::WordReader(const WordPackage &package, const QString &file_name, std::optional<QStringList> system_fonts)
    : m_package(package)
    , m_project(new_project("document"))
{
    // Asked once: the font database is not consulted per run.
    m_system_fonts = available_system_fonts(system_fonts);
    const QFileInfo info(file_name);
    // For example, "Draft.v2.docx" gives the title "Draft.v2", since completeBaseName drops only
    // the last suffix, and the import file name "Draft.v2.docx".
    m_project.manifest["title"] = info.completeBaseName().toStdString();
    m_project.manifest["importSourceType"] = "docx";
    m_project.manifest["importSourceFilename"] = info.fileName().toStdString();
    if (package.styles_failed())
        warn(UNUSUAL_FORMATTING);
    if (package.numbering_failed())
        warn(UNUSUAL_LIST);
    read_styles();
    read_theme();
    read_numbering();
    detect_features();
    read_page_setup();
    read_running_heads();
}

void WordReader::read_styles()
{
    const pugi::xml_node styles = m_package.styles();
    // A missing styles part gives a null node with no children. The first style with a given id
    // wins, and the first default style of each type is kept.
    for (pugi::xml_node item : styles.children()) {
        if (is(item, "style")) {
            const std::string id(value(item, "styleId"));
            m_styles.emplace(id, item);
            const std::string_view flag = value(item, "default");
            if (flag == "1" || flag == "true" || flag == "on") {
                const std::string_view type = value(item, "type");
                if (type == "paragraph" && !m_default_paragraph_style)
                    m_default_paragraph_style = item;
                else if (type == "character" && !m_default_character_style)
                    m_default_character_style = item;
            }
        } else if (is(item, "docDefaults")) {
            // child() of a null node is null, so a missing pPrDefault or rPrDefault leaves that
            // default null.
            m_default_paragraph = child(child(item, "pPrDefault"), "pPr");
            m_default_run = child(child(item, "rPrDefault"), "rPr");
        }
    }
}

void WordReader::read_theme()
{
    if (m_package.theme_failed()) {
        warn("theme fonts");
        return;
    }
    // Only the Latin typefaces of the major and minor fonts are kept, under the keys "major" and
    // "minor".
    const pugi::xml_node scheme = word::descendant(m_package.theme(), "fontScheme");
    for (const char *key : { "major", "minor" }) {
        const pugi::xml_node latin = child(child(scheme, std::string(key) + "Font"), "latin");
        if (latin)
            m_theme_fonts[key] = clean(value(latin, "typeface"));
    }
}

void WordReader::read_numbering()
{
    // emplace keeps the first definition for each id.
    for (pugi::xml_node item : m_package.numbering().children()) {
        if (is(item, "num"))
            m_nums.emplace(std::string(value(item, "numId")), item);
        else if (is(item, "abstractNum"))
            m_abstracts.emplace(std::string(value(item, "abstractNumId")), item);
    }
}

void WordReader::detect_features()
{
    // Several element names share one label. Each element met in the walk is matched by its local
    // name, so its namespace prefix does not matter.
    static const std::map<std::string_view, const char *> labels {
        { "object", "embedded objects" },
        { "altChunk", "embedded objects" },
        { "txbxContent", "text boxes" },
        { "fldChar", "fields" },
        { "fldSimple", "fields" },
        { "instrText", "fields" },
        { "del", "tracked changes" },
        { "ins", "tracked changes" },
        { "moveTo", "tracked changes" },
        { "moveFrom", "tracked changes" },
        { "pPrChange", "tracked changes" },
        { "rPrChange", "tracked changes" },
        { "commentRangeStart", "Word comments" },
        { "commentReference", "Word comments" },
        { "footnoteReference", "footnotes and endnotes" },
        { "endnoteReference", "footnotes and endnotes" },
        { "sdt", "content controls" },
    };
    word::walk(m_package.document(), [&](pugi::xml_node node) {
        const std::string_view name = word::local_name(node.name());
        const auto found = labels.find(name);
        if (found != labels.end())
            warn(found->second);
        // A cols element warns only when num is present and not "1"; a missing num counts as one
        // column.
        if (name == "cols") {
            const std::string_view count = value(node, "num");
            if (!count.empty() && count != "1")
                warn("columns");
        } else if (name == "sectPr" && !is(node.parent(), "sectPrChange")) {
            m_section_index.emplace(node.internal_object(), m_sections.size());
            m_sections.push_back(node);
        }
        return true;
    });
}

void WordReader::read_page_setup()
{
    // Without any section the new project's setup stays untouched, mirrored included.
    if (m_sections.empty())
        return;
    Json &settings = m_project.settings;
    struct Setup
    {
        double width = 0, height = 0;
        bool landscape = false;
        double margins[5] = { 0, 0, 0, 0, 0 };
    };
    static const char *const margin_keys[5] = { "top", "bottom", "inside", "outside", "gutter" };
    // Each margin is read under its first name or, failing that, its second, so left/start feed
    // inside and right/end feed outside.
    static const char *const word_keys[5][2]
        = { { "top", "top" }, { "bottom", "bottom" }, { "left", "start" }, { "right", "end" }, { "gutter", "gutter" } };
    // Values missing from a section are taken from `base`.
    auto read_setup = [&](pugi::xml_node section, const Setup &base, bool &ok) {
        Setup setup = base;
        const pugi::xml_node size = child(section, "pgSz");
        const pugi::xml_node margins = child(section, "pgMar");
        // A missing attribute keeps the base value. A value that is unparsable or not finite keeps
        // the base value and clears ok.
        auto measure = [&](pugi::xml_node element, const char *name, const char *alternative, double &into) {
            pugi::xml_attribute found = attribute(element, name);
            if (!found)
                found = attribute(element, alternative);
            if (!found)
                return;
            const auto parsed = number(found.value(), true);
            if (!parsed || !std::isfinite(*parsed))
                ok = false;
            else
                into = *parsed;
        };
        measure(size, "w", "w", setup.width);
        measure(size, "h", "h", setup.height);
        if (size && attribute(size, "orient"))
            setup.landscape = value(size, "orient") == "landscape";
        for (int i = 0; i < 5; ++i)
            measure(margins, word_keys[i][0], word_keys[i][1], setup.margins[i]);
        return setup;
    };
    Setup defaults;
    // The bases come from the new project's settings, so whatever the first section omits keeps
    // the project's value.
    defaults.width = settings["width"].get<double>();
    defaults.height = settings["height"].get<double>();
    for (int i = 0; i < 5; ++i)
        defaults.margins[i] = settings[margin_keys[i]].get<double>();
    bool ok = true;
    const Setup first = read_setup(m_sections.front(), defaults, ok);
    // Width and height are normalised so that width is the shorter side; orientation is kept
    // apart. For example, w = 16838 and h = 11906 with orient landscape give width 11906, height
    // 16838 and across 16838.
    const double width = std::min(first.width, first.height);
    const double height = std::max(first.width, first.height);
    double margins[5];
    for (int i = 0; i < 5; ++i)
        margins[i] = std::max(0.0, std::round(first.margins[i]));
    // A page the document could not be saved with keeps the new project's setup.
    const double across = first.landscape ? height : width;
    const double down = first.landscape ? width : height;
    // The page is accepted when its width is at least 1440, its height at most 32760, and the
    // margins leave more than 720 in each direction. For example, across 12240 with inside 1440,
    // outside 1440 and gutter 0 passes, since 2880 < 11520.
    if (!ok || width < 1440 || height > 32760 || !(margins[2] + margins[3] + margins[4] < across - 720)
        || !(margins[0] + margins[1] < down - 720)) {
        warn("page setup");
    } else {
        settings["orientation"] = first.landscape ? "landscape" : "portrait";
        settings["width"] = std::lround(width);
        settings["height"] = std::lround(height);
        for (int i = 0; i < 5; ++i)
            settings[margin_keys[i]] = std::lround(margins[i]);
    }
    // Once any section exists, mirrored is always false.
    settings["mirrored"] = false;
    // Later sections are read against the first section's unrounded values, so anything they omit
    // counts as equal. The first difference warns once and stops the loop.
    for (std::size_t i = 1; i < m_sections.size(); ++i) {
        bool later_ok = true;
        const Setup later = read_setup(m_sections[i], first, later_ok);
        bool same = later.width == first.width && later.height == first.height && later.landscape == first.landscape;
        for (int k = 0; k < 5; ++k)
            same = same && later.margins[k] == first.margins[k];
        if (!same) {
            warn("section-specific page setup uses the first section");
            break;
        }
    }
}

void WordReader::read_running_heads()
{
    if (m_sections.empty())
        return;
    bool lossy = false;
    // Alignment comes only from the paragraph's style chain; the last jc met along chain() wins.
    const StyleAlignment style_alignment = [this](pugi::xml_node paragraph) {
        std::string alignment;
        for (pugi::xml_node ancestor : chain(applied_style(paragraph, true))) {
            if (const pugi::xml_node jc = child(child(ancestor, "pPr"), "jc"))
                alignment = value(jc, "val");
        }
        return alignment;
    };
    // The default header and footer of a section; a variant for the first or
    // even pages has no place in the one running head of each kind.
    const auto heads = [&](pugi::xml_node section) {
        std::map<std::string, std::optional<RunningHead>> found;
        for (pugi::xml_node reference : section.children()) {
            const std::string_view name = word::local_name(reference.name());
            if (name != "headerReference" && name != "footerReference")
                continue;
            const std::string_view type = value(reference, "type");
            // A reference without a type counts as the default one.
            if (!type.empty() && type != "default") {
                lossy = true;
                continue;
            }
            std::optional<RunningHead> head;
            pugi::xml_document part;
            // Only fetching and parsing are guarded. A missing or unparsable part leaves head
            // empty, which is counted as lossy below.
            try {
                const std::optional<QByteArray> bytes = m_package.related_part(std::string(value(reference, "id")));
                if (bytes && parse_word_xml(part, *bytes))
                    head = read_running_head(part.document_element(), style_alignment);
            } catch (const UserError &) { // an unreadable header costs the header, not the document
            }
            // If a section references a default head of one kind more than once, the last
            // reference wins.
            found[name == "headerReference" ? "header" : "footer"] = head;
        }
        return found;
    };
    const auto first = heads(m_sections.front());
    if (on_off(child(m_sections.front(), "titlePg")).value_or(false))
        lossy = true; // the first page has a head of its own
    // Only the kinds the first section references are written, each as its three texts; any
    // simplification reported by the reader counts as lossy.
    for (const auto &[key, head] : first) {
        if (!head) {
            lossy = true;
            continue;
        }
        lossy = lossy || head->simplified;
        m_project.settings[key] = Json::array({ head->texts[0], head->texts[1], head->texts[2] });
    }
    // Each head a later section references must equal the first section's head of the same kind;
    // comparing stops as soon as anything is lossy.
    for (std::size_t i = 1; i < m_sections.size() && !lossy; ++i) {
        for (const auto &[key, head] : heads(m_sections[i])) {
            const auto same = first.find(key);
            lossy = lossy || same == first.end() || !same->second || !head || !(*head == *same->second);
        }
    }
    if (const pugi::xml_node numbering = child(m_sections.front(), "pgNumType")) {
        if (const pugi::xml_attribute start = attribute(numbering, "start")) {
            const std::string_view text = start.value();
            long parsed = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
            // For example, a start of "5" sets pageStart to 5, while "0", "10000" or "3a" warns
            // and leaves it unset.
            if (error != std::errc() || end != text.data() + text.size() || parsed < 1 || parsed > 9999)
                warn(UNUSUAL_FORMATTING);
            else
                m_project.settings["pageStart"] = parsed;
        }
    }
    if (lossy)
        warn("headers and footers");
}

double WordReader::text_width() const
{
    const Json &settings = m_project.settings;
    // In landscape the stored height runs across the page, matching how read_page_setup stores the
    // shorter side as width.
    const bool landscape = settings.value("orientation", "portrait") == "landscape";
    const double page = landscape ? settings["height"].get<double>() : settings["width"].get<double>();
    // For example, 12240 - 1440 - 1440 - 0 gives 9360.
    return page - settings["inside"].get<double>() - settings["outside"].get<double>()
        - settings["gutter"].get<double>();
}

void WordReader::reserve_table_positions(long positions)
{
    // A running total over every table in the document; exceeding it aborts the whole import.
    constexpr long MAX_DOCUMENT_TABLE_POSITIONS = 200000;
    m_table_positions += positions;
    if (m_table_positions > MAX_DOCUMENT_TABLE_POSITIONS)
        throw UserError(TOO_LARGE_MESSAGE);
}

std::optional<WordReader::Numbering> WordReader::numbering_of(std::string_view num_id)
{
    std::string id(num_id);
    // A list style's numbering points at a list style, which names another
    // numbering instance; a few hops settle any real document.
    for (int hop = 0; hop < 4; ++hop) {
        // The loop follows at most four hops through linked list styles. If it has not settled by
        // then, nullopt is returned.
        const auto num = m_nums.find(id);
        if (num == m_nums.end())
            return std::nullopt;
        // A numbering instance whose abstract definition is missing yields a Numbering without an
        // abstract, which listing reports as unusual.
        const auto abstract = m_abstracts.find(value(child(num->second, "abstractNumId"), "val"));
        if (abstract == m_abstracts.end())
            return Numbering { num->second, {} };
        const pugi::xml_node link = child(abstract->second, "numStyleLink");
        if (!link)
            return Numbering { num->second, abstract->second };
        const pugi::xml_node linked = word_style(value(link, "val"));
        const std::string next(value(child(child(child(linked, "pPr"), "numPr"), "numId"), "val"));
        // A linked style that gives no numId, or points back at the same id, also yields a
        // Numbering without an abstract.
        if (next.empty() || next == id)
            return Numbering { num->second, {} };
        id = next;
    }
    return std::nullopt;
}

Json WordReader::listing(pugi::xml_node paragraph)
{
    std::optional<std::string> num_id;
    long level = 0;
    // numId and ilvl are taken independently, so a later source may change one and keep the other.
    auto take = [&](pugi::xml_node properties) {
        const pugi::xml_node numbering = child(properties, "numPr");
        if (!numbering)
            return;
        if (const pugi::xml_node id = child(numbering, "numId"))
            num_id = std::string(value(id, "val"));
        if (const pugi::xml_node ilvl = child(numbering, "ilvl")) {
            const std::string_view text = value(ilvl, "val");
            long parsed = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
            // Levels from 0 to 9 are accepted; any other value warns and keeps the earlier level.
            if (error != std::errc() || end != text.data() + text.size() || parsed < 0 || parsed > 9)
                warn(UNUSUAL_LIST);
            else
                level = parsed;
        }
    };
    // Style-chain values come first and the paragraph's own pPr last, so direct numbering
    // overrides the style's.
    for (pugi::xml_node ancestor : chain(applied_style(paragraph, true)))
        take(child(ancestor, "pPr"));
    take(child(paragraph, "pPr"));
    // A numId of "0" turns numbering off even when a style supplies one.
    if (!num_id || num_id->empty() || *num_id == "0")
        return nullptr;

    std::string list_style = "bullet";
    const auto numbering = numbering_of(*num_id);
    if (!numbering || !numbering->abstract) {
        warn(UNUSUAL_LIST);
    } else {
        pugi::xml_node found, first;
        for (pugi::xml_node lvl : numbering->abstract.children()) {
            if (!is(lvl, "lvl"))
                continue;
            if (!first)
                first = lvl;
            // Levels are matched as text, so level 2 finds the lvl with ilvl "2"; if none matches,
            // the first lvl is used with a warning.
            if (value(lvl, "ilvl") == std::to_string(level)) {
                found = lvl;
                break;
            }
        }
        if (!found) {
            warn(UNUSUAL_LIST);
            found = first;
        }
        // A level that shows no label makes the paragraph no list at all.
        if (found && !shows_label(found))
            return nullptr;
        if (found) {
            const std::string_view format = value(child(found, "numFmt"), "val");
            // Any format other than "bullet" is treated as a numbered list.
            list_style = format == "bullet" ? "bullet" : "number";
            if (const pugi::xml_node start = child(found, "start"); start && value(start, "val") != "1")
                warn("custom list numbering and restarts");
            static const char *const cycle[3] = { "decimal", "lowerLetter", "lowerRoman" };
            // The expected numbered format cycles with the level: level 0 is decimal, 1
            // lowerLetter, 2 lowerRoman, and level 4 expects lowerLetter, since 4 % 3 = 1.
            if (list_style == "number" && format != cycle[level % 3])
                warn("custom list numbering");
        }
        if (child(numbering->num, "lvlOverride"))
            warn("custom list numbering and restarts");
    }
    // All paragraphs sharing a Word numId share one list id, created on first use.
    auto &list_id = m_list_ids[*num_id];
    if (list_id.empty())
        list_id = uid();
    // For example, Word level 0 becomes 1, and levels 8 and 9 both become 8.
    return Json { { "id", list_id }, { "style", list_style }, { "level", std::clamp<long>(level + 1, 1, 8) } };
}

std::vector<Json> WordReader::blocks(pugi::xml_node word_paragraph)
{
    const pugi::xml_node properties = child(word_paragraph, "pPr");
    const pugi::xml_node paragraph_style = applied_style(word_paragraph, true);
    // The paragraph map starts from the applied style's paragraph values, then paragraph() applies
    // the direct pPr on top of them.
    Json map = style(paragraph_style)["paragraph"];
    paragraph(map, properties);
    strip_nulls(map);
    Json first { { "id", uid() }, { "type", "paragraph" }, { "paragraph", map }, { "runs", Json::array() } };
    if (Json list = listing(word_paragraph); !list.is_null())
        first["list"] = std::move(list);
    if (const pugi::xml_node frame = child(properties, "framePr")) {
        const std::string_view drop = value(frame, "dropCap");
        if (drop == "drop" || drop == "margin") {
            Json &target = first["paragraph"];
            // lines defaults to 3 and is clamped to the range 2 to 5 before truncation, so 1 gives
            // 2 and 7.9 gives 5. hSpace is kept only when positive, capped at 31680 and rounded.
            double lines = 3;
            if (const auto parsed = number_of(frame, "lines", false); parsed && std::isfinite(*parsed))
                lines = *parsed;
            target["dropCapLines"] = long(std::clamp(lines, 2.0, 5.0));
            target["dropCapPosition"] = "dropped";
            if (const auto space = number_of(frame, "hSpace", true); space && std::isfinite(*space) && *space > 0)
                target["dropCapDistance"] = std::lround(std::min(*space, 31680.0));
        }
    }
    std::vector<Json> out;
    out.push_back(std::move(first));
    // append_runs may push further blocks at page breaks, and each later run goes into the last
    // block.
    append_runs(word_paragraph, out, paragraph_style, map, 0);
    // Our own exports write a scene break as this paragraph; it comes back a scene break.
    if (out.size() == 1 && is_scene_break(out.front())) {
        out.front()["type"] = "sceneBreak";
        out.front()["runs"] = Json::array();
    }
    return out;
}

void WordReader::append_runs(pugi::xml_node container, std::vector<Json> &out, pugi::xml_node paragraph_style,
    const Json &paragraph_map, int depth)
{
    // Depth counts nested wrappers; content beyond MAX_NESTING is dropped with a warning.
    if (depth > MAX_NESTING) {
        warn(UNUSUAL_FORMATTING);
        return;
    }
    for (pugi::xml_node item : container.children()) {
        if (item.type() != pugi::node_element)
            continue;
        const std::string_view name = word::local_name(item.name());
        if (name == "r") {
            append_run(item, out, paragraph_style, paragraph_map);
        } else if (name == "hyperlink" || name == "ins" || name == "moveTo" || name == "smartTag" || name == "customXml"
            || name == "fldSimple" || name == "dir" || name == "bdo") {
            append_runs(item, out, paragraph_style, paragraph_map, depth + 1);
        } else if (name == "sdt") {
            append_runs(child(item, "sdtContent"), out, paragraph_style, paragraph_map, depth + 1);
        }
        // w:del and w:moveFrom hold removed text; everything else carries no runs.
    }
}

void WordReader::append_run(
    pugi::xml_node run, std::vector<Json> &out, pugi::xml_node paragraph_style, const Json &paragraph_map)
{
    // Formatting builds up from the paragraph style, then the run's character style, then the
    // direct rPr applied by font().
    Json values = run_style_values(paragraph_style, applied_style(run, false));
    font(values, child(run, "rPr"));
    // When append_text_boxes reports the run as handled, nothing else in the run is read.
    if (append_text_boxes(run, out.back()))
        return;
    append_images(run, out.back());
    std::string text;
    // Writes the buffered text into the current last block; it must run before a page break so the
    // text lands before the new block.
    auto flush = [&] {
        append_text(out.back(), clean(text), values);
        text.clear();
    };
    for (pugi::xml_node item : run.children()) {
        if (item.type() != pugi::node_element)
            continue;
        const std::string_view name = word::local_name(item.name());
        if (name == "t") {
            text += item.text().get();
        } else if (name == "tab" || name == "ptab") {
            text += '\t';
        } else if (name == "br") {
            const std::string_view type = value(item, "type");
            if (type == "page") {
                flush();
                Json map = paragraph_map;
                // The new block copies the paragraph map with pageBreakBefore set, but gets a
                // fresh id and no list. The rest of the run goes into it.
                map["pageBreakBefore"] = true;
                out.push_back(Json { { "id", uid() }, { "type", "paragraph" }, { "paragraph", std::move(map) },
                    { "runs", Json::array() } });
                continue;
            }
            if (type == "column")
                warn("column breaks");
            // Text-wrapping and column breaks alike become U+2028 line separators within the
            // paragraph.
            text += "\u2028";
        } else if (name == "cr") {
            text += "\u2028";
        } else if (name == "noBreakHyphen") {
            text += "\u2011";
        } else if (name == "softHyphen") {
            text += "\u00ad";
        }
    }
    flush();
}

void WordReader::place(std::vector<Json> items)
{
    if (items.empty())
        return;
    // A pending break goes onto the first block placed next, whatever it is, including the empty
    // paragraph placed before a table.
    if (m_pending_page) {
        Json &first = items.front()["paragraph"];
        first["pageBreakBefore"] = true;
        m_pending_page = false;
    }
    for (Json &item : items)
        m_project.blocks.push_back(std::move(item));
}

void WordReader::flush_drop_cap()
{
    // Places a held drop capital alone when nothing is there to take it: a table, the end of the
    // body, or another drop capital.
    if (!m_drop_cap)
        return;
    std::vector<Json> alone;
    alone.push_back(std::move(*m_drop_cap));
    m_drop_cap.reset();
    place(std::move(alone));
}

void WordReader::end_section(pugi::xml_node section)
{
    // How a section begins is stated by that section's own properties, so the
    // break after this one takes the next section's type.
    const auto at = m_section_index.find(section.internal_object());
    // The section itself is used when it is last or unknown. A missing type counts as nextPage,
    // and continuous sets no page break.
    const pugi::xml_node next
        = (at != m_section_index.end() && at->second + 1 < m_sections.size()) ? m_sections[at->second + 1] : section;
    const pugi::xml_node type = child(next, "type");
    const std::string_view kind = type ? value(type, "val") : std::string_view("nextPage");
    if (kind == "continuous") {
        warn("continuous section layout");
        return;
    }
    if (kind == "oddPage" || kind == "evenPage")
        warn("odd/even section starts simplified to next page");
    m_pending_page = true;
}

void WordReader::append_paragraph(pugi::xml_node word_paragraph)
{
    std::vector<Json> items = blocks(word_paragraph);
    // Only the paragraph's first block can carry drop-cap settings, since blocks() sets them
    // there.
    const bool drop_cap = items.front()["paragraph"].contains("dropCapLines");
    // Every block after the first follows a page break of this paragraph.
    const bool breaks = items.size() > 1;
    bool terminal_break = false;
    // For example, text "A" followed by a page break gives [A, empty]. The empty block is dropped
    // and the break is applied to whatever is placed next.
    if (breaks && items.back()["runs"].empty()) {
        items.pop_back();
        terminal_break = true;
    }
    // Nothing before the first break: the break starts the text's page and
    // leaves no empty paragraph behind, unless a break is already due, when
    // that empty paragraph is the blank page between the two.
    if (breaks && !drop_cap && !m_pending_page && items.front()["runs"].empty()) {
        Json list = items.front().value("list", Json());
        items.erase(items.begin());
        if (!items.empty() && !list.is_null())
            items.front()["list"] = std::move(list);
    }
    if (items.empty()) {
        if (terminal_break)
            m_pending_page = true;
        if (const pugi::xml_node section = child(child(word_paragraph, "pPr"), "sectPr"))
            end_section(section);
        return;
    }
    // A drop-cap paragraph with no break is held; flush_drop_cap first places any capital already
    // held.
    if (drop_cap && items.size() == 1 && !terminal_break) {
        // Word holds a drop capital in a framed paragraph of its own; it joins
        // the paragraph that follows.
        flush_drop_cap();
        m_drop_cap = std::move(items.front());
    } else if (m_drop_cap) {
        // The capital's drop-cap keys move onto the following paragraph. Each text run of the
        // capital takes the formatting of that paragraph's first text run, with its own text kept,
        // and the capital's runs go first.
        Json letter = std::move(*m_drop_cap);
        m_drop_cap.reset();
        Json &target = items.front();
        for (const char *key : { "dropCapLines", "dropCapPosition", "dropCapDistance" }) {
            if (letter["paragraph"].contains(key))
                target["paragraph"][key] = letter["paragraph"][key];
        }
        const Json &runs = target["runs"];
        const auto body_run
            = std::find_if(runs.begin(), runs.end(), [](const Json &run) { return run.contains("text"); });
        Json merged = Json::array();
        for (Json &run : letter["runs"]) {
            if (run.contains("text") && body_run != runs.end()) {
                Json restyled = *body_run;
                restyled["text"] = run["text"];
                run = std::move(restyled);
            }
            merged.push_back(std::move(run));
        }
        for (const Json &run : runs)
            merged.push_back(run);
        target["runs"] = std::move(merged);
        place(std::move(items));
    } else {
        place(std::move(items));
    }
    // The pending break is set after placing, so it falls on the blocks that follow and not on
    // these.
    if (terminal_break)
        m_pending_page = true;
    if (const pugi::xml_node section = child(child(word_paragraph, "pPr"), "sectPr"))
        end_section(section);
}

void WordReader::append_table(pugi::xml_node table)
{
    flush_drop_cap();
    std::vector<Json> items;
    // A table never starts the project or directly follows a table cell; an empty paragraph goes
    // between.
    if (m_project.blocks.empty() || is_table_cell(m_project.blocks.back()))
        items.push_back(empty_paragraph());
    std::vector<Json> cells = import_table(*this, table);
    for (Json &cell : cells)
        items.push_back(std::move(cell));
    place(std::move(items));
}

void WordReader::append_body(pugi::xml_node container, int depth)
{
    if (depth > MAX_NESTING) {
        warn(UNUSUAL_FORMATTING);
        return;
    }
    for (pugi::xml_node item : container.children()) {
        if (item.type() != pugi::node_element)
            continue;
        const std::string_view name = word::local_name(item.name());
        // Only p, tbl and a few wrappers are read. del and moveFrom are skipped, and section
        // properties were already collected by detect_features.
        if (name == "p")
            append_paragraph(item);
        else if (name == "tbl")
            append_table(item);
        else if (name == "sdt")
            append_body(child(item, "sdtContent"), depth + 1);
        else if (name == "customXml" || name == "ins" || name == "moveTo")
            append_body(item, depth + 1);
    }
}

ImportResult WordReader::read()
{
    append_body(child(m_package.document(), "body"), 0);
    // A drop capital still held at the end is placed alone.
    flush_drop_cap();
    // The project is never empty and never ends on a table cell.
    if (m_project.blocks.empty() || is_table_cell(m_project.blocks.back()))
        m_project.blocks.push_back(empty_paragraph());
    // Validation runs before anything is moved out, so a failure leaves no partial result.
    validate(m_project);
    ImportResult result;
    result.project = std::move(m_project);
    result.warnings.assign(m_warnings.begin(), m_warnings.end());
    return result;
}

} // namespace ombrine
