#pragma once

#include <QByteArray>
#include <QString>

namespace ombrine {

class BookLayout;

// Every page drawn by the page renderer into a PDF at 96 dpi, titled with the
// manuscript title, text maps repaired (below). Throws UserError.
QByteArray pdf_bytes(BookLayout &layout);

// Writes the PDF by atomic replacement; an output under 100 bytes fails with
// "Empty PDF output" and leaves any existing file at `path` untouched.
void write_pdf(BookLayout &layout, const QString &path);

// Qt 6.4 maps the space glyph to U+0009 in a font's ToUnicode table (tab
// falls back to the space glyph and wins as the lower code point), so copied
// or extracted text has tabs between words. Rewrites those entries to U+0020
// in place; the bytes keep their length, so offsets stay valid.
void repair_text_maps(QByteArray &pdf);

} // namespace ombrine
