#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QPdfWriter;

namespace ombrine {

class BookLayout;

// A PDF drawn by `draw` on a 96-dpi writer that carries the program's name and
// `title`, text maps repaired (below). `draw` sets the page layout and paints.
QByteArray pdf_document(const QString &title, const std::function<void(QPdfWriter &)> &draw);

// Writes PDF bytes by atomic replacement; under 100 bytes fails with "Empty
// PDF output" and leaves any existing file at `path` untouched.
void write_pdf_bytes(const QString &path, const QByteArray &bytes);

// Every page drawn by the page renderer into a PDF at 96 dpi, titled with the
// manuscript title, text maps repaired (below). Throws UserError.
QByteArray pdf_bytes(BookLayout &layout);

// pdf_bytes written with write_pdf_bytes.
void write_pdf(BookLayout &layout, const QString &path);

// Qt 6.4 maps the space glyph to U+0009 in a font's ToUnicode table (tab
// falls back to the space glyph and wins as the lower code point), so copied
// or extracted text has tabs between words. Rewrites those entries to U+0020
// in place; the bytes keep their length, so offsets stay valid.
void repair_text_maps(QByteArray &pdf);

} // namespace ombrine
