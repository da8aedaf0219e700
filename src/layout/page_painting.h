#pragma once

#include "common/json.h"

#include <QString>

class QFont;
class QRectF;
class QPainter;
class QTextBlock;

namespace ombrine {

// The marker shown before a list item: "•", "◦" or "▪" for bullets (Qt's own
// item text gives only a "." there), otherwise Qt's numbering such as "1.",
// "a." or "i.". Empty outside a list.
QString list_label(const QTextBlock &block);

// Draws line `line_index` of a block with its top at `top` (body pixels), in
// the painter's pen, and the list label beside a list item's first line.
void draw_block_line(QPainter *painter, const QTextBlock &block, int line_index, double top, const QFont &default_font);

// Draws a list item's label right-aligned just before its first line, whose
// rectangle is `line`; nothing outside a list.
void draw_list_label(QPainter *painter, const QTextBlock &block, const QRectF &line, const QFont &default_font);

// Draws a text box record into `rect` (page pixels) with its border, fill and
// content, the content clipped to the box's padding. At night a light fill is
// darkened and all text is drawn light.
void draw_text_box(QPainter *painter, const Json &box, const QRectF &rect, const QFont &font, bool night = false);

} // namespace ombrine
