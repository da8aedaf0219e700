/*
 * Computes and paints one page's marks for whitespace, paragraph ends and page breaks.
 * visible_lines takes the page's lines from the protected pages' placed-line list when it covers
 * the page. Otherwise it scans the blocks whose lines start inside the page's source bounds.
 * formatting_mark_items turns each line's characters into glyphs at page-local baselines through
 * the layout's body_to_page mapping, and draw_formatting_marks paints them in the editor's marker
 * colour.
 */
#include "editor/formatting_marks.h"

#include "editor/paged_editor.h"
#include "layout/book_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>

namespace ombrine {

std::vector<std::pair<QTextBlock, QTextLine>> visible_lines(PagedEditor &editor, int page)
{
    std::vector<std::pair<QTextBlock, QTextLine>> out;
    BookLayout &layout = *editor.page_layout;
    // Refreshed first so the placed lines and geometry read below match the current document.
    layout.refresh();
    QTextDocument *document = editor.document;
    // The placed-line list is used only when it covers this page with a non-empty range; otherwise
    // the geometry scan below runs.
    if (const ProtectedPages *placed = layout.protected_pages(); placed && page < placed->page_count()) {
        const auto [first, last] = placed->page_lines(page);
        if (first < last) {
            for (int i = first; i < last; ++i) {
                const PlacedLine &line = placed->lines()[size_t(i)];
                const QTextBlock block = document->findBlock(line.block_position);
                // Entries whose block is gone or has fewer lines than recorded are skipped rather
                // than read out of range.
                if (!block.isValid() || !block.layout() || line.line_index >= block.layout()->lineCount())
                    continue;
                out.emplace_back(block, block.layout()->lineAt(line.line_index));
            }
            return out;
        }
    }
    const auto [top, bottom] = layout.source_bounds({page});
    // hit_test may give a negative position, which is clamped to 0 before the starting block is
    // found.
    const int start = layout.geometry().hit_test(QPointF(0, top), Qt::FuzzyHit);
    for (QTextBlock block = document->findBlock(std::max(0, start)); block.isValid(); block = block.next()) {
        const QRectF rect = layout.geometry().block_bounding_rect(block);
        // Blocks come in document order, so the first one starting at or below the page's bottom
        // ends the scan.
        if (rect.top() >= bottom)
            break;
        QTextLayout *text = layout.text_layout(block);
        if (!text)
            continue;
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            const double line_top = rect.top() + line.y();
            // A line is taken when its top lies in [top, bottom), whatever its bottom.
            if (line_top >= top && line_top < bottom)
                out.emplace_back(block, line);
        }
    }
    return out;
}

namespace {

// The block whose separator opens a table holds no paragraph of the writer's: Qt lays it over the
// first cell, so a mark there would sit inside the table.
bool opens_table(const QTextBlock &block)
{
    constexpr char16_t frame_start = 0xfdd0; // Qt's private separator that begins a frame or cell
    const QTextDocument *document = block.document();
    // A table's opening block is empty and ends in that separator, and its start and the next
    // position sit in different frames.
    return block.text().isEmpty() && document->characterAt(block.position() + block.length() - 1) == QChar(frame_start)
        && document->frameAt(block.position()) != document->frameAt(block.position() + 1);
}

} // namespace

std::vector<MarkItem> formatting_mark_items(PagedEditor &editor, int page)
{
    std::vector<MarkItem> items;
    BookLayout &layout = *editor.page_layout;
    for (const auto &[block, line] : visible_lines(editor, page)) {
        const QRectF rect = layout.geometry().block_bounding_rect(block);
        const QString text = block.text();
        // The mark size is 65% of the line height, held between 9 and 14. A 20-pixel line gives
        // 13, a 30-pixel line gives 14 and a 10-pixel line gives 9.
        const double size = std::min(14.0, std::max(9.0, line.height() * 0.65));
        auto place = [&](int offset) -> std::optional<QPointF> {
            // The point is the line's top at the given offset, nudged 0.01 down into the line. A
            // mark whose point maps to another page is dropped.
            const QPointF body(rect.left() + line.cursorToX(offset), rect.top() + line.y() + 0.01);
            const auto [on_page, local] = layout.body_to_page(body);
            if (on_page != page)
                return std::nullopt;
            // Adding the ascent turns the line's top into its baseline.
            return local + QPointF(0, line.ascent());
        };
        // Clamped so text.at never reads past the block's text.
        const int end = std::min(line.textStart() + line.textLength(), int(text.size()));
        for (int offset = line.textStart(); offset < end; ++offset) {
            const QChar c = text.at(offset);
            QString glyph;
            if (c == QLatin1Char(' '))
                glyph = QStringLiteral("\u00b7");
            else if (c == QLatin1Char('\t'))
                glyph = QStringLiteral("\u2192");
            else if (c == QChar::LineSeparator)
                glyph = QStringLiteral("\u21b5");
            else
                continue;
            std::optional<QPointF> point = place(offset);
            if (!point)
                continue;
            // A space's dot goes to the middle of the space's advance; draw_formatting_marks then
            // shifts it back by half the dot's width.
            if (c == QLatin1Char(' '))
                point->rx() += (line.cursorToX(offset + 1) - line.cursorToX(offset)) / 2;
            items.push_back({ glyph, *point, size });
        }
        // Only the line that reaches the end of the text gets the paragraph mark, placed 2 pixels
        // right of the text's end.
        const bool last_line = line.textStart() + line.textLength() >= text.size();
        if (last_line && !opens_table(block)) {
            if (std::optional<QPointF> point = place(int(text.size())))
                items.push_back({ QStringLiteral("\u00b6"), *point + QPointF(2, 0), size });
        }
        // A paragraph with a forced break before it gets a label on its first line, at the page's
        // left edge. The label sits 4 pixels above the line's top (the baseline minus the line
        // height) and never higher than y = 12.
        if (line.lineNumber() == 0 && (block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)) {
            if (std::optional<QPointF> point = place(0)) {
                const double left = layout.left(page);
                items.push_back({ QStringLiteral("PAGE BREAK"),
                    QPointF(left, std::max(12.0, point->y() - line.height() - 4)), 10 });
            }
        }
    }
    return items;
}

void draw_formatting_marks(PagedEditor &editor, QPainter &painter, int page)
{
    painter.save();
    painter.setPen(editor.marker_color);
    for (const MarkItem &item : formatting_mark_items(editor, page)) {
        QFont font(QStringLiteral("Segoe UI"));
        // The pixel size is the rounded mark size, and at least 1.
        font.setPixelSize(std::max(1, int(std::lround(item.size))));
        painter.setFont(font);
        QPointF at = item.baseline;
        if (item.glyph == QStringLiteral("\u00b7"))
            at.rx() -= QFontMetricsF(font).horizontalAdvance(item.glyph) / 2;
        painter.drawText(at, item.glyph);
    }
    painter.restore();
}

} // namespace ombrine
