#pragma once

#include <QPointF>
#include <QString>
#include <QTextBlock>
#include <QTextLine>

#include <utility>
#include <vector>

class QPainter;

namespace ombrine {

class PagedEditor;

struct MarkItem
{
    QString glyph;
    QPointF baseline; // page-local
    double size = 10;
};

// Visible symbols for spaces, tabs, line breaks, paragraph ends and page
// breaks. Decorations only: nothing is inserted and nothing re-wraps.
std::vector<std::pair<QTextBlock, QTextLine>> visible_lines(PagedEditor &editor, int page);
std::vector<MarkItem> formatting_mark_items(PagedEditor &editor, int page);
void draw_formatting_marks(PagedEditor &editor, QPainter &painter, int page);

} // namespace ombrine
