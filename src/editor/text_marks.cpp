/*
 * Speeds up painting of many highlight selections by turning the simple ones into per-line
 * rectangles. take_marks sorts the selections into those it can paint itself and those left for
 * Qt. For each one it can paint, it walks the affected blocks and lines inside a vertical body
 * band and records a page rectangle plus what is needed to redraw the glyphs. Selections whose
 * range covers coloured or lined text stay with Qt. paint_marks is called twice per page: once
 * under the text for plain backgrounds, and once over it for marks that recolour their glyphs.
 */
#include "editor/text_marks.h"

#include "layout/book_layout.h"

#include <QGlyphRun>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace ombrine {

namespace {

// Accepts formats holding a background and nothing else, or a background plus a foreground. For
// example, background and foreground give 2 properties, matching the expected 2, but adding a font
// weight makes 3 and the selection goes back to Qt.
bool drawable(const QTextCharFormat &format)
{
    if (!format.hasProperty(QTextFormat::BackgroundBrush))
        return false;
    const int expected = format.hasProperty(QTextFormat::ForegroundBrush) ? 2 : 1;
    return format.properties().size() == expected;
}

// Text with a colour or lines of its own must be redrawn whole in the mark's
// colour, which only Qt's selection drawing does.
bool decorated_text_in(const QTextBlock &block, int from, int to)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int start = fragment.position() - block.position();
        if (start >= to)
            break;
        if (start + fragment.length() <= from)
            continue;
        const QTextCharFormat format = fragment.charFormat();
        if (format.hasProperty(QTextFormat::ForegroundBrush) || format.fontUnderline() || format.fontStrikeOut()
            || format.fontOverline())
            return true;
    }
    return false;
}

} // namespace

std::vector<TextMark> take_marks(BookLayout &layout, QList<QAbstractTextDocumentLayout::Selection> &selections,
    double top, double bottom, const QColor &text_colour)
{
    std::vector<TextMark> marks;
    QTextDocument *document = layout.document();
    if (!document)
        return marks;
    BodyGeometry geometry = layout.geometry();
    // Positions a little past the band either way; lines are checked below.
    const int low = std::max(0, geometry.hit_test(QPointF(0, top), Qt::FuzzyHit) - 1);
    int high = geometry.hit_test(QPointF(layout.body_width(), bottom), Qt::FuzzyHit);
    if (high < 0)
        high = document->characterCount();

    QList<QAbstractTextDocumentLayout::Selection> kept;
    kept.reserve(selections.size());
    for (const auto &selection : selections) {
        if (!drawable(selection.format)) {
            kept.append(selection);
            continue;
        }
        const int start = std::max(selection.cursor.selectionStart(), low);
        // Adding 1 to high keeps the character at the bottom hit inside the range.
        const int end = std::min(selection.cursor.selectionEnd(), high + 1);
        if (start >= end)
            continue;
        const QBrush brush = selection.format.background();
        const bool recolours = selection.format.hasProperty(QTextFormat::ForegroundBrush);
        QColor foreground;
        // A foreground equal to the normal text colour stays invalid, so the mark paints as a
        // plain background under the text.
        if (recolours && selection.format.foreground().color() != text_colour)
            foreground = selection.format.foreground().color();
        std::vector<TextMark> found;
        bool fallback = false;
        for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end && !fallback;
             block = block.next()) {
            const QTextLayout *lines = layout.text_layout(block);
            if (!lines)
                continue;
            const int from = std::max(start, block.position()) - block.position();
            // Subtracting 1 from the block length leaves out the block separator.
            const int to = std::min(end, block.position() + block.length() - 1) - block.position();
            // One decorated block sends the whole selection back to Qt, so no part of it is
            // painted twice.
            if (recolours && decorated_text_in(block, from, to)) {
                fallback = true;
                break;
            }
            const QPointF origin = geometry.block_bounding_rect(block).topLeft();
            for (int i = 0; i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                const int a = std::max(from, line.textStart());
                const int b = std::min(to, line.textStart() + line.textLength());
                if (a >= b)
                    continue;
                const double x1 = line.cursorToX(a);
                const double x2 = line.cursorToX(b);
                const QPointF body = origin + QPointF(0, line.y());
                // Lines are tested against the band in body pixels before being mapped to a page.
                if (body.y() + line.height() <= top || body.y() >= bottom)
                    continue;
                const auto [page, local] = layout.body_to_page(body);
                const QRectF rect(local.x() + std::min(x1, x2), local.y(), std::abs(x2 - x1), line.height());
                // The origin has the line's y taken off, because glyph run positions already
                // include the line's offset within its layout.
                found.push_back({ page, rect, brush, foreground, lines, i, a, b - a,
                    QPointF(local.x(), local.y() - line.y()) });
            }
        }
        if (fallback)
            kept.append(selection);
        else
            marks.insert(marks.end(), found.begin(), found.end());
    }
    // The caller's list now holds only the selections Qt still has to draw.
    selections = std::move(kept);
    return marks;
}

void paint_marks(QPainter &painter, int page, const std::vector<TextMark> &marks, bool over_text)
{
    for (const TextMark &mark : marks) {
        // Marks without a foreground are painted in the under-text pass; marks with one are
        // painted in the over-text pass.
        if (mark.page != page || mark.foreground.isValid() != over_text)
            continue;
        if (!over_text) {
            painter.fillRect(mark.rect, mark.brush);
            continue;
        }
        // Only the marked glyphs, drawn again over the filled background.
        painter.fillRect(mark.rect, mark.brush);
        painter.setPen(mark.foreground);
        for (const QGlyphRun &run : mark.layout->lineAt(mark.line).glyphRuns(mark.from, mark.length))
            painter.drawGlyphRun(mark.origin, run);
    }
}

} // namespace ombrine
