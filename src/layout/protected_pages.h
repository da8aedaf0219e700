#pragma once

#include <QPointF>

#include <utility>
#include <vector>

class QTextDocument;

namespace ombrine {

// One line shaped by Qt and the place on a page where it is shown.
struct PlacedLine
{
    double source = 0; // top in Qt's continuous body layout
    double height = 0; // the line's own height
    double advance = 0; // vertical room it takes, line spacing included
    int page = 0;
    double top = 0; // top within the page body
    int block_position = 0;
    int line_index = 0;
};

// A vertical span of the continuous body drawn shifted onto a page.
struct PageRegion
{
    double source_top = 0;
    double source_bottom = 0;
    double shift = 0; // page-body y = source y + shift
};

// Pagination with widow and orphan control over the lines Qt has already
// shaped: it only decides on which page and at which height each line shows,
// so text, formats and undo history stay untouched. GUI thread only; the
// document must not change while it is built.
class ProtectedPages
{
public:
    // Reuses `previous` from one block before the one holding `dirty_position`
    // when given a previous result and a position above 0.
    ProtectedPages(
        QTextDocument *document, double height, const ProtectedPages *previous = nullptr, int dirty_position = 0);

    double height() const { return height_; }
    int page_count() const { return int(page_first_.size()) - 1; }
    const std::vector<PlacedLine> &lines() const { return lines_; }
    // Index range [first, last) into lines() of one page's lines.
    std::pair<int, int> page_lines(int page) const;

    std::pair<int, QPointF> to_page(QPointF body) const;
    QPointF to_source(int page, QPointF point) const;
    std::pair<double, double> bounds(const std::vector<int> &pages) const;
    std::vector<PageRegion> regions(int page) const;

    // Number of lines kept from the previous result by the last construction.
    int reused_lines() const { return reused_lines_; }

private:
    struct BlockState
    {
        int position = 0;
        int page = 0;
        double y = 0;
        double previous_bottom = 0;
        int lines_before = 0;
    };

    void paginate(QTextDocument *document, const ProtectedPages *previous, int dirty_position);
    void start_page(int page);

    double height_ = 0;
    std::vector<PlacedLine> lines_;
    std::vector<int> page_first_ { 0, 0 }; // page p holds lines [page_first_[p], page_first_[p + 1])
    std::vector<BlockState> states_;
    std::vector<double> starts_;
    int reused_lines_ = 0;
};

} // namespace ombrine
