/*
 * Turns a parsed book and an edition's setup into print pages. page_measures converts the trim
 * profile into pixel lengths, and the constructor picks the sections and fonts. build() hands out
 * Steps whose next() calls step() to place one heading or element at a time. State shared across
 * steps lives in the layout: the section and element cursors, the current y, pending scene-break
 * space and the growing page list. Each placed element is shaped once into a QTextLayout whose
 * lines are split across pages by lines_for_page, and draw_page later paints those stored lines
 * with running heads and folios.
 */
#include "publishing/print_layout.h"

#include "publishing/editions.h"

#include "common/errors.h"
#include "model/fonts.h"
#include "model/units.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace ombrine::publishing {
namespace {

constexpr double DPI = 96;
constexpr double HEADING_POINTS = 20;
constexpr double RUNNING_HEAD_POINTS = 10;
constexpr double MIN_HEADING_ADVANCE = 28;
const QColor INK(0x20, 0x20, 0x20);

// Rounds the converted point size to whole pixels, so the font gets an integer pixel size rather
// than a fractional one.
QFont book_font_at(const std::string &key, double points)
{
    QFont font = manuscript_font(QString::fromUtf8(key.c_str()));
    font.setPixelSize(int(std::lround(points_to_pixels(points))));
    return font;
}

bool is_heading(const Element &element)
{
    return element.kind == "ChapterHeading";
}

// Only a literal true turns a style on; a missing key or any other value leaves it off. Ligatures
// are disabled on every run.
QTextCharFormat run_format(const Json &run)
{
    QTextCharFormat format;
    disable_ligatures(format);
    format.setFontItalic(value_or(run, "italic", Json(false)) == Json(true));
    format.setFontWeight(value_or(run, "bold", Json(false)) == Json(true) ? QFont::Bold : QFont::Normal);
    format.setFontUnderline(value_or(run, "underline", Json(false)) == Json(true));
    format.setFontStrikeOut(value_or(run, "strike", Json(false)) == Json(true));
    const Json vertical = value_or(run, "vertical", Json());
    // Any vertical value other than the two exact strings renders at the baseline.
    format.setVerticalAlignment(vertical == Json("subscript") ? QTextCharFormat::AlignSubScript
            : vertical == Json("superscript")                 ? QTextCharFormat::AlignSuperScript
                                                              : QTextCharFormat::AlignNormal);
    return format;
}

// A missing or non-string setup value reads as an empty string instead of throwing.
std::string setup_text(const Json &setup, const char *key)
{
    const Json value = value_or(setup, key, Json(""));
    return value.is_string() ? value.get<std::string>() : std::string();
}

// Truncates by Unicode code points, not UTF-16 units, so a character outside the basic plane is
// never cut in half at the limit.
QString first_code_points(const QString &text, qsizetype count)
{
    const QList<uint> points = text.toUcs4();
    QString out;
    for (qsizetype i = 0; i < points.size() && i < count; ++i) {
        const char32_t c = points[i];
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

} // namespace

PageMeasures page_measures(const Json &setup)
{
    // Validation runs before any lookup, so the dereferenced trim profile and the "size" number
    // are taken as present afterwards.
    validate_setup(setup);
    const TrimProfile &trim = *profile(setup_text(setup, "trim"));
    const double size = setup["size"].get<double>();
    PageMeasures m;
    // Trim lengths are multiplied by DPI, so they are in inches; body width is the page width less
    // inside margin, gutter and outside margin.
    m.page_width = trim.width * DPI;
    m.page_height = trim.height * DPI;
    m.body_width = (trim.width - trim.inside - trim.gutter - trim.outside) * DPI;
    m.top = trim.top * DPI;
    m.bottom_limit = m.page_height - trim.bottom * DPI;
    // Leading is at least seven sixths of the body size: a 12-point body gives max(policy leading,
    // 14) points before conversion to pixels.
    m.leading = points_to_pixels(std::max(PRINT_POLICY.leading_pt, size * 7 / 6));
    m.header_top = trim.header * DPI - 9;
    // Odd pages start past the inside margin and gutter, even pages past the outside margin;
    // PageMeasures::left chooses between them by page number.
    m.odd_left = (trim.inside + trim.gutter) * DPI;
    m.even_left = trim.outside * DPI;
    m.body_pixel_size = std::lround(points_to_pixels(size));
    return m;
}

// Counts lines from the top while each next line's bottom, taken as the larger of leading and its
// own height, stays within bottom_limit plus a small tolerance. Example: y 0, leading 20, limit
// 100 and six 20-pixel lines give five; that would leave one line for the next page, so the count
// drops to 4, which passes a min_split of 2.
int lines_for_page(
    double y, std::span<const double> heights, double leading, double bottom_limit, int min_split, bool fresh_page)
{
    const int remaining = int(heights.size());
    int count = 0;
    while (count < remaining
        && y + leading * count + std::max(leading, heights[std::size_t(count)]) <= bottom_limit + 0.01)
        ++count;
    if (count < remaining) {
        if (remaining - count == 1)
            count = std::max(0, count - 1);
        // On a page that already has rows, too few lines at the foot means the whole remainder
        // moves to a new page.
        if (count < min_split && !fresh_page)
            return 0;
    }
    // A page that cannot take a line would otherwise open pages for ever.
    return fresh_page ? std::max(count, 1) : count;
}

PrintLayout::PrintLayout(Book book, Json edition, bool full)
    : m_book(std::move(book))
    , m_edition(std::move(edition))
{
    // Setup is validated before the blocked check, so an invalid setup throws its own error even
    // for a blocked book.
    const Json setup = value_or(m_edition, "setup", Json());
    m_measures = page_measures(setup);
    if (m_book.blocked())
        throw UserError("Resolve blocking preflight issues before generating pages.");
    m_sections = full ? full_body_scope(m_book) : chapter_preview_scope(m_book);
    if (m_sections.empty())
        throw UserError("No chapter is available to preview.");
    const std::string font = setup_text(setup, "font");
    m_body_font = book_font_at(font, setup["size"].get<double>());
    m_heading_font = book_font_at(font, HEADING_POINTS);
    m_head_font = book_font_at(font, RUNNING_HEAD_POINTS);
}

PrintLayout::~PrintLayout() = default;

PrintLayout::Steps PrintLayout::build()
{
    // Pages, cursors and y accumulate in members, so a second build would continue from a finished
    // state; this flag forbids it.
    if (m_started)
        throw UserError("Create a fresh layout when rebuilding an edition.");
    m_started = true;
    return Steps(this);
}

std::optional<std::string> PrintLayout::Steps::next()
{
    return m_layout->step();
}

// A cursor state machine: m_element of -1 places the section heading, an index past the last
// element moves to the next section, and each call returns after placing exactly one heading or
// element. Scene breaks add one leading of space that the next placed element consumes; skipped
// kinds return nothing and the loop goes on.
std::optional<std::string> PrintLayout::step()
{
    while (m_section < m_sections.size()) {
        const Section &section = *m_sections[m_section];
        if (m_element < 0) {
            place_heading(section);
            m_element = 0;
            return section.heading.id;
        }
        if (std::size_t(m_element) >= section.elements.size()) {
            ++m_section;
            m_element = -1;
            continue;
        }
        const Element &element = section.elements[std::size_t(m_element++)];
        if (element.kind == "SceneBreak") {
            m_pending_space += m_measures.leading;
            continue;
        }
        // Page-break intents give way to the layout's own pages; pictures
        // never get this far because they block the book.
        if (element.kind == "BreakIntent" || element.kind == "GraphicElement")
            continue;
        place(element);
        return element.id;
    }
    m_complete = true;
    return std::nullopt;
}

// Logical numbers count every page from 1, chapter openings included, so a page's parity follows
// its position in m_pages.
void PrintLayout::open_page(const std::string &chapter_id, const char *page_class, double y)
{
    PrintPage page;
    page.logical_number = int(m_pages.size()) + 1;
    page.chapter_id = chapter_id;
    page.page_class = page_class;
    m_pages.push_back(std::move(page));
    m_y = y;
}

// Headings never indent; otherwise an edition override keyed by element id decides, and without
// one only body paragraphs take the policy indent.
double PrintLayout::indent_for(const Element &element) const
{
    const double policy = PRINT_POLICY.first_indent * DPI;
    if (is_heading(element))
        return 0;
    if (const auto chosen = override_value(m_edition, "firstLineIndent", Json(element.id)))
        return *chosen ? policy : 0;
    return element.kind == "BodyParagraph" ? policy : 0;
}

std::shared_ptr<QTextLayout> PrintLayout::shape(const Element &element, bool heading, double indent) const
{
    QString text = QString::fromStdString(element.text);
    // Line separators break lines inside the one layout instead of starting new paragraphs.
    text.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    auto layout = std::make_shared<QTextLayout>(text, heading ? m_heading_font : m_body_font);
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(heading || element.kind == "Heading" ? Qt::AlignHCenter : Qt::AlignJustify);
    layout->setTextOption(option);
    if (!heading) {
        QList<QTextLayout::FormatRange> ranges;
        int start = 0;
        // Format ranges follow each run's UTF-16 length, matching QString indexing of the joined
        // text; a run whose text is not a string adds neither a range nor an offset.
        for (const Json &run : element.runs) {
            const Json piece = value_or(run, "text", Json(""));
            const int length = piece.is_string() ? int(QString::fromStdString(piece.get<std::string>()).size()) : 0;
            if (length > 0)
                ranges.append({ start, length, run_format(run) });
            start += length;
        }
        layout->setFormats(ranges);
    }
    // Every line is laid out at y 0 with only its x set; vertical placement comes from each row's
    // y when drawn. The first line is narrowed and shifted right by the indent.
    layout->beginLayout();
    for (bool first = true;; first = false) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        const double here = first ? indent : 0;
        line.setLineWidth(m_measures.body_width - here);
        line.setPosition(QPointF(here, 0));
    }
    layout->endLayout();
    return layout;
}

// Opens a chapter-opening page, drops pending scene-break space, and places the title lines from
// heading_position down, each advancing at least MIN_HEADING_ADVANCE. It then moves y to
// body_position so the first element starts on the same page.
void PrintLayout::place_heading(const Section &section)
{
    const double height = m_measures.page_height;
    open_page(section.id, "chapter-opening", height * PRINT_POLICY.heading_position);
    m_pending_space = 0;
    const Element &heading = section.heading;
    const auto layout = shape(heading, true, 0);
    PrintPage &page = m_pages.back();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const double line_height = layout->lineAt(i).height();
        page.rows.push_back({ heading.id, heading.source ? heading.source->block_id : std::string(), heading.kind,
            layout, i, left(page.logical_number), m_y, line_height, 0 });
        m_y += std::max(MIN_HEADING_ADVANCE, line_height);
    }
    // Refuses a title that leaves less than one leading before the body start, quoting its first
    // 70 code points.
    if (m_y + m_measures.leading > height * PRINT_POLICY.body_position)
        throw UserError(QStringLiteral("Chapter title \u201c%1\u201d exceeds the opening design. Shorten or split the "
                                       "manuscript heading before previewing.")
                            .arg(first_code_points(QString::fromStdString(heading.text).trimmed(), 70)));
    m_y = height * PRINT_POLICY.body_position;
}

// Loops until every line is placed: each pass puts the fitting lines on the last page, advancing y
// by one leading per line, and opens a body page for the rest. When lines_for_page returns 0 on a
// used page, the next pass sees a fresh page, which always takes at least one line, so the loop
// ends.
void PrintLayout::place(const Element &element)
{
    const double indent = indent_for(element);
    const auto layout = shape(element, false, indent);
    std::vector<double> heights;
    for (int i = 0; i < layout->lineCount(); ++i)
        heights.push_back(layout->lineAt(i).height());
    m_y += m_pending_space;
    m_pending_space = 0;
    const std::string source_id = element.source ? element.source->block_id : std::string();
    std::size_t next = 0;
    while (next < heights.size()) {
        const bool fresh = m_pages.back().rows.empty();
        const int fit = lines_for_page(m_y, std::span(heights).subspan(next), m_measures.leading,
            m_measures.bottom_limit, PRINT_POLICY.min_split_lines, fresh);
        if (fit > 0) {
            PrintPage &page = m_pages.back();
            for (int i = 0; i < fit; ++i, ++next) {
                // Only the element's first line records the indent; later rows record 0.
                page.rows.push_back({ element.id, source_id, element.kind, layout, int(next), left(page.logical_number),
                    m_y, heights[next], next == 0 ? indent : 0 });
                m_y += m_measures.leading;
            }
        }
        if (next < heights.size())
            open_page(m_pages.back().chapter_id, "body", m_measures.top);
    }
}

// Example without the swap override: logical page 4 is even, so even != swapped holds and the
// author shows; with the override it is the title.
QString PrintLayout::running_head(int page) const
{
    if (page < 0 || page >= int(m_pages.size()) || m_pages[std::size_t(page)].page_class != "body")
        return {};
    const Json setup = value_or(m_edition, "setup", Json());
    const bool swapped = override_value(m_edition, "swapRunningHeads").value_or(false);
    const bool even = m_pages[std::size_t(page)].logical_number % 2 == 0;
    return QString::fromStdString(setup_text(setup, even != swapped ? "author" : "title"));
}

// Each row draws its stored layout line at the left margin and row y, and the line's own x
// position adds any first-line indent. Folios appear only on body pages.
void PrintLayout::draw_page(QPainter &painter, int page) const
{
    if (page < 0 || page >= int(m_pages.size()))
        return;
    const PrintPage &printed = m_pages[std::size_t(page)];
    const PageMeasures &m = m_measures;
    painter.save();
    painter.fillRect(QRectF(0, 0, m.page_width, m.page_height), Qt::white);
    painter.setPen(INK);
    for (const PlacedText &row : printed.rows)
        row.layout->lineAt(row.line_index).draw(&painter, QPointF(row.x, row.y));
    painter.setFont(m_head_font);
    const QString head = running_head(page);
    if (!head.isEmpty())
        painter.drawText(QRectF(left(printed.logical_number), m.header_top, m.body_width, 18), Qt::AlignCenter, head);
    if (printed.has_folio())
        painter.drawText(
            QRectF(0, m.page_height - 57, m.page_width, 18), Qt::AlignCenter, QString::number(printed.logical_number));
    painter.restore();
}

} // namespace ombrine::publishing
