/*
 * Builds PDF bytes in memory by running a drawing callback on a QPdfWriter over a QBuffer, then
 * rewrites the finished file's ToUnicode maps so glyph targets spelled "<0009>" read "<0020>".
 * Each map from "/CIDInit" to the next "endcmap" is searched for bfchar and bfrange sections,
 * whose lines are then examined one at a time. pdf_bytes feeds a BookLayout through pdf_document.
 * write_pdf_bytes rejects output that is too short before replacing the file.
 */
#include "layout/pdf_export.h"

#include "layout/book_layout.h"

#include "common/atomic_file.h"
#include "common/errors.h"

#include <QBuffer>
#include <QPdfWriter>

namespace ombrine {
namespace {

// Output shorter than this many bytes is treated as empty.
constexpr qsizetype MIN_PDF_BYTES = 100;

// Rewrites "<0009>" targets on one line of a bfchar or bfrange section.
void repair_line(char *line, qsizetype length, bool range)
{
    // Offset of every '<' on the line, with array_member telling whether that token sat inside a
    // "[...]" list.
    std::vector<qsizetype> tokens; // offsets of '<'
    bool in_array = false;
    std::vector<bool> array_member;
    for (qsizetype i = 0; i < length; ++i) {
        if (line[i] == '[')
            in_array = true;
        else if (line[i] == ']')
            in_array = false;
        else if (line[i] == '<') {
            tokens.push_back(i);
            array_member.push_back(in_array);
        }
    }
    // Matches only this exact six-byte spelling, and only when six bytes remain from `at`.
    const auto is_tab = [&](qsizetype at) { return at + 6 <= length && std::memcmp(line + at, "<0009>", 6) == 0; };
    // Overwrites the same six bytes, so the array's length and every later offset are unchanged.
    const auto fix = [&](qsizetype at) { std::memcpy(line + at, "<0020>", 6); };
    // A bfchar line "<src> <dst>" must hold exactly two tokens; the second is the target. Lines
    // with any other count stay as they are.
    if (!range) {
        if (tokens.size() == 2 && is_tab(tokens[1]))
            fix(tokens[1]);
        return;
    }
    // A range needs lo, hi and at least one target.
    if (tokens.size() < 3)
        return;
    // Each element of a "[...]" list is the target of one code, so each can change alone: "<0003>
    // <0004> [<0009> <0041>]" rewrites token 2 only.
    for (size_t t = 2; t < tokens.size(); ++t) {
        if (array_member[t] && is_tab(tokens[t]))
            fix(tokens[t]);
    }
    // "<lo> <hi> <dst>" counts up from dst; only a single-glyph range is safe to change.
    if (tokens.size() == 3 && !array_member[2] && is_tab(tokens[2])
        && std::memcmp(line + tokens[0], line + tokens[1], 6) == 0)
        fix(tokens[2]);
}

// Finds each `begin` marker before `to` and requires its `end` marker within `to`. Every line
// after the marker's own line, up to `end`, goes to repair_line.
void repair_section(QByteArray &pdf, qsizetype from, qsizetype to, const char *begin, const char *end, bool range)
{
    qsizetype at = from;
    while ((at = pdf.indexOf(begin, at)) >= 0 && at < to) {
        const qsizetype stop = pdf.indexOf(end, at);
        // A section left open, or one running past this map, stops the scan of this map.
        if (stop < 0 || stop > to)
            return;
        // With no newline, indexOf gives -1, so `line` is 0 and the loop below does not run.
        qsizetype line = pdf.indexOf('\n', at) + 1;
        while (line > 0 && line < stop) {
            qsizetype next = pdf.indexOf('\n', line);
            // The last line ends at the end marker rather than at a newline.
            if (next < 0 || next > stop)
                next = stop;
            repair_line(pdf.data() + line, next - line, range);
            line = next + 1;
        }
        // The next search starts after this section.
        at = stop;
    }
}

} // namespace

// A map with no "endcmap" after it ends the whole scan. Both section kinds are searched over the
// same span.
void repair_text_maps(QByteArray &pdf)
{
    qsizetype at = 0;
    while ((at = pdf.indexOf("/CIDInit", at)) >= 0) {
        const qsizetype end = pdf.indexOf("endcmap", at);
        if (end < 0)
            return;
        repair_section(pdf, at, end, "beginbfchar", "endbfchar", false);
        repair_section(pdf, at, end, "beginbfrange", "endbfrange", true);
        at = end;
    }
}

QByteArray pdf_document(const QString &title, const std::function<void(QPdfWriter &)> &draw)
{
    QByteArray bytes;
    {
        // The writer is destroyed before the buffer at the end of this scope, which finishes the
        // PDF; `bytes` is complete only after the closing brace.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(96);
        writer.setCreator(QStringLiteral("Ombrine"));
        writer.setTitle(title);
        draw(writer);
    }
    // Runs on the finished bytes, after the writer is gone.
    repair_text_maps(bytes);
    return bytes;
}

QByteArray pdf_bytes(BookLayout &layout)
{
    // A missing or non-string title gives an empty document title.
    const Json title = value_or(layout.manifest(), "title", "");
    return pdf_document(title.is_string() ? qstr(title.get<std::string>()) : QString(), [&](QPdfWriter &writer) {
        // The device setup runs before painting; its result is not checked here.
        layout.configure_device(&writer);
        layout.output(&writer);
    });
}

void write_pdf_bytes(const QString &path, const QByteArray &bytes)
{
    // Throws before the target file is touched.
    if (bytes.size() < MIN_PDF_BYTES)
        throw UserError(QStringLiteral("Empty PDF output"));
    write_file_atomically(path, bytes);
}

void write_pdf(BookLayout &layout, const QString &path)
{
    write_pdf_bytes(path, pdf_bytes(layout));
}

} // namespace ombrine
