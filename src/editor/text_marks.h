#pragma once

#include <QAbstractTextDocumentLayout>
#include <QBrush>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <vector>

class QPainter;
class QTextLayout;

namespace ombrine {

class BookLayout;

// A coloured stretch of one line, in page pixels: a background, and the text
// drawn again over it in `foreground` when that is valid.
struct TextMark
{
    int page = 0;
    QRectF rect;
    QBrush brush;
    QColor foreground;
    const QTextLayout *layout = nullptr;
    int line = 0;
    int from = 0; // the marked characters, from the block's start
    int length = 0;
    QPointF origin; // where the line's layout stands on the page
};

// Qt draws every selection range with a clip path of its own and the text of
// its lines again, so thousands of highlight ranges cost thousands of
// repaints. Ranges that only set a background, or a background and a text
// colour over text without a colour of its own, are taken out of
// `selections` here and painted with rectangles instead; those outside the
// body band [top, bottom) are dropped. A text colour equal to `text_colour`
// needs no second drawing.
std::vector<TextMark> take_marks(BookLayout &layout, QList<QAbstractTextDocumentLayout::Selection> &selections,
    double top, double bottom, const QColor &text_colour);

// Paints the marks of `page`, the painter at the page's top-left: the plain
// backgrounds under the text, the others over it.
void paint_marks(QPainter &painter, int page, const std::vector<TextMark> &marks, bool over_text);

} // namespace ombrine
