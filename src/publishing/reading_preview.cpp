/*
 * Builds the HTML for the in-app rich-text reading preview. The preview_blocks overloads collect
 * text, paragraph style and block kind, either from a QTextDocument or from plain-text lines.
 * reading_preview_html then turns that list into inline-styled paragraphs, applying the
 * read-edition settings as fixed pixel sizes. Both stages stop once the character count passes
 * PREVIEW_CHARACTERS, so only the opening of a long book is rendered. Chapter headings go through
 * the shared heading helpers and may be followed by a text or picture ornament, which is rendered
 * once per preview.
 */
#include "publishing/reading_preview.h"

#include "model/format_properties.h"
#include "publishing/read_edition_settings.h"
#include "publishing/reading_html.h"
#include "publishing/semantic_blocks.h"

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>

namespace ombrine::publishing {
namespace {

// The indent below derives from this: 1.35 × 17 = 22.95, rounded to 23.
constexpr int BODY_FONT_PIXELS = 17;
// 1.35em of the body text, in pixels: the rich-text view ignores em indents.
constexpr int INDENT_PIXELS = 23;
// The size the ornament is shown at; it is rendered at 336x112 and scaled down by the img width
// and height.
const QSize ORNAMENT_BOX(168, 56);

QString text_html(const QString &text)
{
    // Object-replacement characters, which mark inline objects such as images in document text,
    // are removed before escaping.
    QString html = html_escaped(QString(text).remove(QChar(0xFFFC)));
    html.replace(QChar(0x2028), QLatin1String("<br>"));
    return html;
}

QString spacer(int pixels)
{
    // The 1px font lets line-height alone set the paragraph's height, giving an exact vertical
    // gap.
    return QStringLiteral("<p style=\"margin:0;font-size:1px;line-height:%1px\">&nbsp;</p>\n").arg(pixels);
}

struct Margins
{
    int top;
    int bottom;
};

Margins opening_space(const QString &spacing)
{
    if (spacing == QLatin1String("Compact"))
        return { 22, 14 };
    if (spacing == QLatin1String("Standard"))
        return { 42, 22 };
    // Spacious, and any unrecognised spacing value, gets the largest margins.
    return { 68, 30 };
}

int title_pixels(const QString &size)
{
    if (size == QLatin1String("Medium"))
        return 24;
    if (size == QLatin1String("Extra Large"))
        return 36;
    // Large, and any unrecognised size, gets 30 pixels.
    return 30;
}

// The image ornament as an embedded PNG, drawn at twice its shown size for
// sharp edges; empty when the SVG cannot be read.
QString image_ornament_html(
    const ImageOrnament &ornament, const QString &ornaments_directory, const QString &align, int bottom)
{
    const QImage image = ornament_image(ornament_svg_path(ornaments_directory, ornament.id), ORNAMENT_BOX * 2);
    const QByteArray png = png_bytes(image);
    // An empty return makes the chapter heading keep its own bottom margin, because
    // reading_preview_html checks for empty ornament HTML.
    if (png.isEmpty())
        return {};
    return QStringLiteral("<p style=\"margin:16px 0 %1px 0;text-align:%2\"><img src=\"data:image/png;base64,%3\" "
                          "width=\"%4\" height=\"%5\" alt=\"%6\"></p>\n")
        .arg(bottom)
        .arg(align, QString::fromLatin1(png.toBase64()))
        .arg(ORNAMENT_BOX.width())
        .arg(ORNAMENT_BOX.height())
        .arg(html_escaped(QString::fromUtf8(ornament.name)));
}

// What follows a chapter heading, closing the opening with its bottom margin.
QString ornament_html(const QString &ornament, const QString &ornaments_directory, const QString &align, int bottom)
{
    if (ornament.isEmpty() || ornament == QLatin1String("None"))
        return {};
    // Picture ornament ids are tried first; any other value, such as a theme's symbol, is shown as
    // escaped text.
    if (const ImageOrnament *image = find_image_ornament(ornament.toStdString()))
        return image_ornament_html(*image, ornaments_directory, align, bottom);
    return QStringLiteral("<p style=\"margin:16px 0 %1px 0;font-size:14px;text-align:%2\">%3</p>\n")
        .arg(bottom)
        .arg(align, html_escaped(ornament));
}

QString chapter_heading(const QString &text, const Json &settings)
{
    QString heading = text.trimmed();
    const bool show_number = edition_flag(settings, "showNumber");
    const bool show_title = edition_flag(settings, "showTitle");
    // A numbered heading with neither part shown is no heading at all.
    if (!show_number && !show_title && is_numbered_heading(heading))
        return {};
    // With only the number hidden the number is stripped, and with only the title hidden the title
    // is stripped. An unnumbered heading with both hidden falls through to heading_without_number.
    if (!show_number)
        return heading_without_number(heading);
    if (!show_title)
        return heading_without_title(heading);
    return heading;
}

} // namespace

std::vector<PreviewBlock> preview_blocks(const QTextDocument &document)
{
    std::vector<PreviewBlock> blocks;
    int characters = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        blocks.push_back(
            { block.text(), format.stringProperty(PARAGRAPH_STYLE), format.stringProperty(BLOCK_KIND) });
        // The one block past the budget tells the preview that the book goes on.
        if (characters > PREVIEW_CHARACTERS)
            break;
        // length counts the block separator, one more than the text size, matching the +1 used in
        // reading_preview_html.
        characters += block.length();
    }
    return blocks;
}

std::vector<PreviewBlock> preview_blocks(const QString &plain_text)
{
    // Plain text has no style or kind, so later only numbered headings are recognised; there is no
    // budget here, and reading_preview_html makes the cut.
    std::vector<PreviewBlock> blocks;
    QString text = plain_text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    for (const QString &line : text.split(u'\n'))
        blocks.push_back({ line, {}, {} });
    return blocks;
}

QString reading_preview_html(
    const std::vector<PreviewBlock> &blocks, const Json &settings, const QString &ornaments_directory)
{
    // Only Left gives left alignment; Center, a missing value or an unknown value all centre.
    const QString align = edition_setting(settings, "alignment", "Center") == QLatin1String("Left") ? QStringLiteral("left")
                                                                                              : QStringLiteral("center");
    // Escaped for HTML only, not filtered like the font in reading_html, before going into the
    // inline font-family.
    const QString font = html_escaped(edition_setting(settings, "font", "EB Garamond"));
    const QString scene_break = edition_setting(settings, "sceneBreak", "* * *");
    const Margins margins = opening_space(edition_setting(settings, "spacing", "Spacious"));
    const int title_size = title_pixels(edition_setting(settings, "titleSize", "Large"));
    const bool indent_after_heading
        = edition_setting(settings, "firstParagraph", "No indent after heading") == QLatin1String("Indent like body text");
    // One rendering of the ornament for every chapter.
    const QString ornament
        = ornament_html(edition_setting(settings, "ornament", "None"), ornaments_directory, align, margins.bottom);

    QString body;
    bool after_heading = false;
    // Records whether anything besides spacers was written; it decides between the cut note and
    // the no-text message.
    bool visible = false;
    int characters = 0;
    bool cut = false;
    for (const PreviewBlock &block : blocks) {
        // The budget is checked before each block, so one block may run past it; cut is set only
        // when a block remains unread.
        if (characters > PREVIEW_CHARACTERS) {
            cut = true;
            break;
        }
        characters += int(block.text.size()) + 1;
        const QString trimmed = block.text.trimmed();
        if (block.kind == QLatin1String("sceneBreak")) {
            if (scene_break == QLatin1String("Whitespace")) {
                body += spacer(38);
            } else {
                body += QStringLiteral("<p style=\"margin:28px 0;text-align:center\">%1</p>\n")
                            .arg(html_escaped(scene_break));
                visible = true;
            }
            after_heading = false;
            continue;
        }
        // Blank and placeholder-only lines leave after_heading unchanged, so a heading's
        // first-paragraph rule still applies across blank lines.
        if (trimmed.isEmpty() || trimmed == QString(QChar(0xFFFC))) {
            body += spacer(10);
            continue;
        }
        // Either a Heading 1 style or the numbered-heading pattern marks a chapter, so plain-text
        // previews can still find chapters.
        if (block.style.startsWith(QLatin1String("Heading 1")) || is_numbered_heading(trimmed)) {
            const QString heading = chapter_heading(trimmed, settings);
            // A heading emptied by chapter_heading writes nothing, yet after_heading is still set,
            // so the next paragraph counts as the first one.
            if (!heading.isEmpty()) {
                // When an ornament follows, the heading's bottom margin is zero and the ornament's
                // paragraph carries margins.bottom, so the gap appears only once.
                body += QStringLiteral("<p style=\"margin:%1px 0 %2px 0;text-align:%3;font-family:'%4';"
                                       "font-size:%5px;font-weight:600;line-height:115%\">%6</p>\n")
                            .arg(margins.top)
                            .arg(ornament.isEmpty() ? margins.bottom : 0)
                            .arg(align, font)
                            .arg(title_size)
                            .arg(text_html(heading));
                body += ornament;
                visible = true;
            }
            after_heading = true;
            continue;
        }
        if (block.style.startsWith(QLatin1String("Heading 2")) || block.style.startsWith(QLatin1String("Heading 3"))) {
            body += QStringLiteral("<p style=\"margin:32px 0 16px 0;text-align:%1;font-family:'%2';font-size:21px\">"
                                   "%3</p>\n")
                        .arg(align, font, text_html(trimmed));
            visible = true;
            after_heading = true;
            continue;
        }
        // The first paragraph after a heading is unindented unless firstParagraph is "Indent like
        // body text"; every other paragraph gets 23 pixels.
        const int indent = after_heading && !indent_after_heading ? 0 : INDENT_PIXELS;
        body += QStringLiteral("<p style=\"margin:0 0 5px 0;text-indent:%1px\">%2</p>\n")
                    .arg(indent)
                    .arg(text_html(block.text));
        visible = true;
        after_heading = false;
    }
    // The note needs visible text before the cut; with nothing visible, the message below replaces
    // the whole body.
    if (cut && visible)
        body += QStringLiteral("<p style=\"margin:28px 0 0 0;text-align:center;color:#8a8580;font-size:13px\">"
                               "The preview shows the opening of the manuscript.</p>\n");
    if (!visible)
        body = QStringLiteral("<p style=\"text-align:center;color:#8a8580\">No manuscript text is available to "
                              "preview.</p>\n");

    // The view ignores padding on the body; a one-cell table keeps the page's inner margins.
    return QStringLiteral("<html><body style=\"font-family:'EB Garamond';font-size:%1px;line-height:155%;"
                          "color:#242824;background-color:#fffdf8\">\n"
                          "<table width=\"100%\" cellspacing=\"0\" style=\"border:none\"><tr><td "
                          "style=\"padding:30px 38px\">\n%2</td></tr></table></body></html>")
        .arg(BODY_FONT_PIXELS)
        .arg(body);
}

} // namespace ombrine::publishing
