#pragma once

#include "publishing/book_model.h"

#include "common/json.h"

#include <QFont>
#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

class QPainter;
class QTextLayout;

namespace ombrine::publishing {

// Lengths of one edition's pages, in pixels at 96 per inch.
struct PageMeasures
{
    double page_width = 0, page_height = 0;
    double body_width = 0;
    double top = 0; // where body pages start
    double bottom_limit = 0; // no line may end below this
    double leading = 0;
    double header_top = 0; // the running head's box
    double odd_left = 0, even_left = 0;
    double body_pixel_size = 0;

    double left(int page_number) const { return page_number % 2 ? odd_left : even_left; }
};

// Throws UserError for an invalid setup.
PageMeasures page_measures(const Json &setup);

// How many of an element's remaining lines go on the current page at `y`,
// given each line's natural height: never a single line left for the next
// page, never fewer than `min_split` lines at a page foot. 0 asks for a new
// page first; a fresh page always takes at least one line.
int lines_for_page(
    double y, std::span<const double> heights, double leading, double bottom_limit, int min_split, bool fresh_page);

// One line of a shaped element placed on a page.
struct PlacedText
{
    std::string element_id;
    std::string source_id; // the source block id
    std::string kind;
    std::shared_ptr<const QTextLayout> layout;
    int line_index = 0;
    double x = 0, y = 0; // the page's left margin and the top of the line
    double height = 0; // the line's natural height
    double indent = 0; // first-line indent, 0 on other lines
};

struct PrintPage
{
    int logical_number = 0; // 1-based
    std::string chapter_id;
    std::string page_class; // "chapter-opening" or "body"
    std::vector<PlacedText> rows;

    bool has_folio() const { return page_class == "body"; }
};

// Derived print pages of one edition, shaped with Qt's text layout. Lives on
// the GUI thread (fonts); the build is a sequence of short steps so a caller
// can spread it over event-loop turns. The bundled fonts must be loaded.
class PrintLayout
{
public:
    // Validates the edition's setup; refuses a blocked book and a scope with no
    // section. `full` lays out the whole body, otherwise the chapter preview.
    PrintLayout(Book book, Json edition, bool full);
    ~PrintLayout();
    PrintLayout(const PrintLayout &) = delete;
    PrintLayout &operator=(const PrintLayout &) = delete;

    class Steps
    {
    public:
        // Shapes and places the next element; its id, or nullopt once the
        // layout is complete.
        std::optional<std::string> next();

    private:
        friend class PrintLayout;
        explicit Steps(PrintLayout *layout)
            : m_layout(layout)
        {
        }
        PrintLayout *m_layout;
    };

    // Once per layout; a second call fails. The layout must outlive the steps.
    Steps build();

    bool complete() const { return m_complete; }
    const std::vector<PrintPage> &pages() const { return m_pages; }
    const PageMeasures &measures() const { return m_measures; }
    const Json &edition() const { return m_edition; }
    // A complete layout follows the stored edition's later edition-wide
    // overrides (running heads) without being rebuilt; shaping stays as built.
    void use_edition(Json edition) { m_edition = std::move(edition); }

    // Empty on opening pages; author on even and title on odd body pages,
    // swapped by the edition's override. `page` indexes pages().
    QString running_head(int page) const;
    // Paints page `page` in page pixels.
    void draw_page(QPainter &painter, int page) const;
    double left(int page_number) const { return m_measures.left(page_number); }

private:
    std::optional<std::string> step();
    void open_page(const std::string &chapter_id, const char *page_class, double y);
    void place_heading(const Section &section);
    void place(const Element &element);
    std::shared_ptr<QTextLayout> shape(const Element &element, bool heading, double indent) const;
    double indent_for(const Element &element) const;

    Book m_book;
    Json m_edition;
    PageMeasures m_measures;
    std::vector<const Section *> m_sections;
    QFont m_body_font, m_heading_font, m_head_font;
    std::vector<PrintPage> m_pages;
    bool m_started = false;
    bool m_complete = false;
    std::size_t m_section = 0;
    std::ptrdiff_t m_element = -1; // -1: the section's heading comes next
    double m_y = 0;
    double m_pending_space = 0;
};

} // namespace ombrine::publishing
