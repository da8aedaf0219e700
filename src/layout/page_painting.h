#pragma once

#include "common/json.h"

#include <QString>

class QFont;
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

// Draws a text box record (page pixels) with its border, fill and content,
// the content clipped to the box's padding.
void draw_text_box(QPainter *painter, const Json &box, const QFont &font);

// The JSON map stored as text in a format property; null when absent, broken
// or not a map.
Json json_map_property(const QVariant &value);

} // namespace ombrine
