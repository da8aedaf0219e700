/*
 * Draws a block's drop cap into an image: the first letter, plus an opening quote before it when
 * present, scaled to span DROP_CAP_LINES lines. The image is stored as a document resource and
 * inserted as a left-floating picture at the block's start. The original characters stay in the
 * text but are shrunk to 1 pixel and made transparent, with their real format saved as JSON in
 * DROP_CAP_SOURCE_DATA; restore_block undoes both steps. refresh_drop_cap restores first, so
 * repeated calls replace rather than stack pictures, and it works inside one edit block.
 */
#include "model/drop_caps.h"

#include "common/json.h"
#include "model/fonts.h"
#include "model/format_properties.h"
#include "model/mapping.h"
#include "model/text_formats.h"
#include "model/units.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace ombrine {

namespace {

// Typographic and ASCII opening quotes that can precede the capital.
bool is_opening_quote(QChar c)
{
    return c == QChar(0x2018) || c == QChar(0x201C) || c == QChar(0x2039) || c == u'"' || c == u'\''
        || c == QChar(0x00AB);
}

bool forms_capital(QChar c)
{
    // The object replacement character stands for inline objects such as a drop-cap picture, so it
    // never becomes the capital.
    return !c.isSpace() && c != OBJECT_REPLACEMENT;
}

QTextCharFormat format_at(const QTextDocument &document, int position)
{
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    // charFormat() reports the character before the cursor, so position + 1 reads the character at
    // `position`.
    cursor.setPosition(position + 1);
    return cursor.charFormat(); // the format of the character before the cursor
}

double pixel_size(const QTextCharFormat &format)
{
    if (format.hasProperty(QTextFormat::FontPixelSize))
        return format.property(QTextFormat::FontPixelSize).toDouble();
    // Without a pixel size, the point size (12 when unset) is converted.
    const double points = format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize() : 12;
    return points_to_pixels(points);
}

QFont font_of(const QTextCharFormat &format, int pixels)
{
    QFont font = format.font();
    const QStringList families = format.fontFamilies().toStringList();
    // Uses supported_font of the first family, at least 2 pixels, with ligatures off.
    font.setFamilies({ supported_font(families.isEmpty() ? QString() : families.first()) });
    font.setPixelSize(std::max(2, pixels));
    disable_ligatures(font);
    return font;
}

QString dropcap_resource_name(const QTextBlock &block)
{
    const QString id = block_id(block);
    // Blocks without an id are named by position, which changes when text before them changes.
    return DROP_CAP_RESOURCE_PREFIX + (id.isEmpty() ? QString::number(block.position()) : id);
}

// Removes the generated pictures and shows the stored letters again.
void restore_block(QTextDocument &document, QTextBlock block)
{
    std::vector<int> pictures;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.charFormat().boolProperty(DROP_CAP_RENDER)) {
            for (int i = 0; i < fragment.length(); ++i)
                pictures.push_back(fragment.position() + i);
        }
    }
    QTextCursor cursor(&document);
    // Removes from the end, so positions still to be removed stay valid.
    for (auto it = pictures.rbegin(); it != pictures.rend(); ++it) {
        cursor.setPosition(*it);
        cursor.setPosition(*it + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    const QString id = block_id(block);
    // After removals the block handle may be stale; blocks with an id are found again, while
    // id-less ones keep the old handle.
    if (!pictures.empty() && !id.isEmpty())
        block = find_block(document, id);
    if (!block.isValid())
        return;
    // Positions are gathered first, because changing formats while walking fragments would change
    // the fragments.
    std::vector<std::pair<int, Json>> hidden;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QByteArray data = fragment.charFormat().property(DROP_CAP_SOURCE_DATA).toString().toUtf8();
        if (data.isEmpty())
            continue;
        // Parsing without exceptions yields a non-object on bad data. The else branch then only
        // drops the stored data and keeps the character's current format.
        Json run = Json::parse(data.constData(), data.constData() + data.size(), nullptr, false);
        for (int i = 0; i < fragment.length(); ++i)
            hidden.emplace_back(fragment.position() + i, run);
    }
    for (const auto &[position, run] : hidden) {
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        if (run.is_object()) {
            cursor.setCharFormat(char_format(run));
        } else {
            QTextCharFormat format = cursor.charFormat();
            format.clearProperty(DROP_CAP_SOURCE_DATA);
            cursor.setCharFormat(format);
        }
    }
}

} // namespace

// The first character that can form a capital, and when it is an opening quote, the next such
// character as well: "  “Once" gives {2, 3} and "Once" gives {0}. A quote with no letter after it
// gives only itself.
std::vector<int> drop_cap_offsets(const QTextBlock &block)
{
    const QString text = block.text();
    std::vector<int> offsets;
    for (int i = 0; i < text.size(); ++i) {
        if (!forms_capital(text[i]))
            continue;
        offsets.push_back(i);
        if (offsets.size() == 2 || !is_opening_quote(text[i]))
            break;
    }
    return offsets;
}

int drop_cap_span_end(const QTextBlock &block)
{
    const std::vector<int> offsets = drop_cap_offsets(block);
    // Just past the capital letter, or the block start when there is none.
    return offsets.empty() ? block.position() : block.position() + offsets.back() + 1;
}

QTextCharFormat normal_drop_cap_insertion_format(const QTextDocument &document, const QTextBlock &block)
{
    const int end = drop_cap_span_end(block);
    QTextCharFormat format;
    // Takes the format of the character after the capital when one exists before the block
    // separator; otherwise the default font.
    if (end < block.position() + block.length() - 1) {
        format = format_at(document, end);
    } else {
        QFont font = document.defaultFont();
        disable_ligatures(font);
        format.setFont(font);
        if (font.pixelSize() > 0)
            format.setProperty(QTextFormat::FontPixelSize, font.pixelSize());
    }
    // Typed text must not carry stored-letter data, or restore_block would treat it as a hidden
    // letter.
    format.clearProperty(DROP_CAP_SOURCE_DATA);
    if (format.isImageFormat() || format.boolProperty(DROP_CAP_RENDER)) {
        format = QTextCharFormat(); // never type into a picture's format
        format.setFont(document.defaultFont());
    }
    return format;
}

void refresh_drop_cap(QTextDocument &document, const QTextBlock &original)
{
    if (!original.isValid())
        return;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    restore_block(document, original);
    QTextBlock block = original;
    if (const QString id = block_id(original); !id.isEmpty())
        block = find_block(document, id);
    const int lines = block.isValid() ? block.blockFormat().property(DROP_CAP_LINES).toInt() : 0;
    const std::vector<int> offsets = block.isValid() ? drop_cap_offsets(block) : std::vector<int>();
    // With fewer than two lines or no letter, only the restore happens, and the edit block still
    // closes.
    if (lines < 2 || offsets.empty()) {
        cursor.endEditBlock();
        return;
    }

    const QString text = block.text();
    // Two offsets mean a quote followed by the letter.
    const bool quoted = offsets.size() == 2;
    const int letter_offset = offsets.back();
    const QTextCharFormat letter_format = format_at(document, block.position() + letter_offset);
    const int after = letter_offset + 1;
    const QTextCharFormat body_format
        = after < text.size() ? format_at(document, block.position() + after) : letter_format;

    const double body_size = pixel_size(body_format);
    const QFont body_font = font_of(body_format, int(std::lround(body_size)));
    // The line height is at least 1.05 times the body size: at 16 px with 18.4 spacing it is 18.4,
    // and three lines target 55.2.
    const double line_height = std::max(QFontMetricsF(body_font).lineSpacing(), body_size * 1.05);
    const double target = std::max(line_height * lines, body_size * lines);

    // Starts at 92% of the target, then rescales so the font height is 94% of it: 51 px measuring
    // 60 high becomes 51 × 55.2 × 0.94 / 60 ≈ 44.
    QFont capital = font_of(letter_format, int(std::lround(target * 0.92)));
    if (const double height = QFontMetricsF(capital).height(); height > 0)
        capital.setPixelSize(std::max(2, int(std::lround(capital.pixelSize() * target * 0.94 / height))));
    const QFontMetricsF capital_metrics(capital);

    // The quote is sized at max(1.15, 0.36 × lines) times the body size: 1.15 for three lines and
    // 1.44 for four.
    QFont quote_font = font_of(body_format, int(std::lround(body_size * std::max(1.15, lines * 0.36))));
    const QFontMetricsF quote_metrics(quote_font);
    const QString quote = quoted ? QString(text[offsets.front()]) : QString();
    const double quote_width = quoted ? quote_metrics.horizontalAdvance(quote) : 0;
    const double gap = quoted ? quote_metrics.horizontalAdvance(QLatin1Char(' ')) * 0.12 : 0;
    const QString letter(text[letter_offset]);
    const double letter_width = capital_metrics.horizontalAdvance(letter);
    double distance = units(block.blockFormat().property(DROP_CAP_DISTANCE).toDouble());
    // Without a positive stored distance, 28% of the capital's space width is used, at least 1
    // pixel.
    if (distance <= 0)
        distance = std::max(1.0, capital_metrics.horizontalAdvance(QLatin1Char(' ')) * 0.28);

    // Adds 2 pixels of padding twice, the quote, the gap, the letter and the distance, which stays
    // blank at the right.
    const int width = std::max(2, int(std::lround(2 * 2 + quote_width + gap + letter_width + distance)));
    const int height = std::max(2, int(std::lround(target)));
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    // Transparent, so only the glyphs show over the page.
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const bool coloured = letter_format.hasProperty(QTextFormat::ForegroundBrush)
            && letter_format.foreground().style() != Qt::NoBrush;
        // Uses the letter's own colour when a foreground brush is set, otherwise a fixed default
        // colour.
        painter.setPen(coloured ? letter_format.foreground().color() : QColor("#191919"));
        if (quoted) {
            painter.setFont(quote_font);
            // The baseline sits at 2 + ascent, so each glyph starts at the top padding.
            painter.drawText(QPointF(2, 2 + quote_metrics.ascent()), quote);
        }
        painter.setFont(capital);
        painter.drawText(QPointF(2 + quote_width + gap, 2 + capital_metrics.ascent()), letter);
    }
    const QString name = dropcap_resource_name(block);
    document.addResource(QTextDocument::ImageResource, QUrl(name), picture);

    for (const int offset : offsets) {
        const int position = block.position() + offset;
        const QTextCharFormat real = format_at(document, position);
        QTextCharFormat hidden = real;
        hidden.setProperty(
            DROP_CAP_SOURCE_DATA, QString::fromUtf8(encoded(text_run_data(real, QString(text[offset])))));
        // The letter stays in the text, at 1 pixel and fully transparent, so it takes no visible
        // room.
        hidden.setProperty(QTextFormat::FontPixelSize, 1);
        hidden.setForeground(QColor(0, 0, 0, 0));
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(hidden);
    }

    QTextImageFormat image;
    image.setName(name);
    image.setWidth(width);
    image.setHeight(height);
    // The marker restore_block looks for when removing pictures.
    image.setProperty(DROP_CAP_RENDER, true);
    // Inserted after the letters are hidden, because the picture shifts every later position by
    // one.
    cursor.setPosition(block.position());
    cursor.insertImage(image, QTextFrameFormat::FloatLeft);
    cursor.endEditBlock();
}

void refresh_drop_caps(QTextDocument &document)
{
    // Blocks are gathered before any edit and found again afterwards by id or by block number. The
    // refresh edits characters within blocks and inserts no new blocks, so the numbers still point
    // to the same blocks.
    std::vector<std::pair<QString, int>> wanted; // id, block number for id-less blocks
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().property(DROP_CAP_LINES).toInt() >= 2)
            wanted.emplace_back(block_id(block), block.blockNumber());
    }
    for (const auto &[id, number] : wanted) {
        const QTextBlock block = id.isEmpty() ? document.findBlockByNumber(number) : find_block(document, id);
        refresh_drop_cap(document, block);
    }
}

} // namespace ombrine
