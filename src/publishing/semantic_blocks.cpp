/*
 * Turns the live manuscript document into the records a reading edition keeps. Each block gets a
 * role from its paragraph-style name and its text, is split into formatted text runs and image
 * runs, and is given an indent flag and, for chapters, a label and heading from the read-edition
 * settings. Heading recognition rests on shared regular expressions built from one number
 * alternative, one separator class and one heading-end rule. Pictures named by image runs are read
 * from the document's resources, re-encoded as PNG and stored under a name derived from the
 * SHA-256 of the PNG bytes. Tables, text boxes, rendered drop capitals, missing pictures and a
 * book with no text stop the conversion with a UserError.
 */
#include "publishing/semantic_blocks.h"

#include "common/errors.h"
#include "common/hashing.h"
#include "model/format_properties.h"
#include "publishing/read_edition_settings.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPixmap>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>

namespace ombrine::publishing {
namespace {

// A chapter or part number: digits, a well-formed roman numeral, or an
// English number word up to ninety-nine (and "hundred").
const QString NUMBER = QStringLiteral(
    "(?:\\d+"
    "|(?=[ivxlcdm])m{0,4}(?:cm|cd|d?c{0,3})(?:xc|xl|l?x{0,3})(?:ix|iv|v?i{0,3})"
    "|(?:twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety)(?:[- ](?:one|two|three|four|five|six|seven|eight|"
    "nine))?"
    "|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen"
    "|(?:(?:one|two|three|four|five|six|seven|eight|nine) )?hundred"
    "|one|two|three|four|five|six|seven|eight|nine|zero)");
// Colon, full stop, hyphen, en dash or em dash: the marks that part a heading's number from its
// title.
const QString SEPARATOR = QStringLiteral("[:.\\-\\x{2013}\\x{2014}]");
// What must follow the number for the line to be a heading.
const QString HEADING_END = QStringLiteral("(?:\\s*$|\\s*") + SEPARATOR + QStringLiteral("|\\s{2,})");

// Case-insensitive, so "CHAPTER", "Chapter" and "chapter" all match. With DotMatchesEverything,
// the `.+` that captures a title also runs across line breaks inside a block's text.
constexpr auto OPTIONS = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption
    | QRegularExpression::DotMatchesEverythingOption;

const QRegularExpression &part_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(?:part|book)\\s+") + NUMBER + HEADING_END, OPTIONS);
    return pattern;
}

// Accepts only the full word "chapter". The abbreviation "chap." is recognised by
// numbered_heading_pattern alone.
const QRegularExpression &chapter_pattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*chapter\\s+") + NUMBER + HEADING_END, OPTIONS);
    return pattern;
}

// The word, the number and what separates them from a title.
const QRegularExpression &numbered_heading_pattern()
{
    // Group 1 takes the leading space, the word and the number. The second group takes a separator
    // with its surrounding space, a run of two or more spaces, or the trailing space up to the
    // end, so capturedEnd(0) is where a title would begin.
    static const QRegularExpression pattern(QStringLiteral("^(\\s*(?:chapter|chap\\.?|part|book)\\s+") + NUMBER
            + QStringLiteral(")(\\s*") + SEPARATOR + QStringLiteral("\\s*|\\s{2,}|\\s*$)"),
        OPTIONS);
    return pattern;
}

// One message shared by the nested-frame check and the text-box check in semantic_blocks.
const QString &no_tables_message()
{
    static const QString message = QStringLiteral(
        "Tables and text boxes are not supported in private Read editions yet. Convert them to paragraphs before "
        "publishing.");
    return message;
}

} // namespace

// A resource may be stored as a QImage, a QPixmap or encoded bytes, and each is turned into a
// QImage. A missing resource or any other type gives a null image, which semantic_blocks reports
// as unavailable.
QImage document_image(const QTextDocument &document, const QString &name)
{
    const QVariant resource = document.resource(QTextDocument::ImageResource, QUrl(name));
    if (resource.metaType().id() == QMetaType::QImage)
        return resource.value<QImage>();
    if (resource.metaType().id() == QMetaType::QPixmap)
        return resource.value<QPixmap>().toImage();
    if (resource.metaType().id() == QMetaType::QByteArray)
        return QImage::fromData(resource.toByteArray());
    return {};
}

namespace {

// Roles after which the next paragraph counts as following a heading. Quote, poetry and caption
// are not among them.
bool is_heading_role(const std::string &role)
{
    return role == "chapter" || role == "heading" || role == "part" || role == "title";
}

// Removes each OBJECT_REPLACEMENT character, the placeholder an inline image takes in block text.
// Images then add nothing to the plain text, the role match or the blank test.
QString without_objects(QString text)
{
    text.remove(OBJECT_REPLACEMENT);
    return text;
}

} // namespace

// A null image and a failed write both give empty bytes, which semantic_blocks turns into a
// UserError.
QByteArray png_bytes(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return {};
    return bytes;
}

// The order of the tests decides ties. A "Part 2" text is a part under any style. Styles come
// next: "Heading 1…" is chapter, other "heading…" styles are heading, and "Block Quote" is quote.
// The chapter text test comes last, so "Chapter 3" under a "Heading 2" style stays a heading.
std::string paragraph_role(const QString &text, const QString &style_name)
{
    const QString style = style_name.toLower();
    if (part_pattern().match(text).hasMatch())
        return "part";
    if (style.startsWith(QLatin1String("heading 1")))
        return "chapter";
    if (style.startsWith(QLatin1String("heading")))
        return "heading";
    if (style == QLatin1String("title") || style == QLatin1String("book title"))
        return "title";
    if (style.contains(QLatin1String("quote")))
        return "quote";
    if (style.contains(QLatin1String("poetry")) || style.contains(QLatin1String("verse"))
        || style.contains(QLatin1String("preserved")))
        return "poetry";
    if (style.contains(QLatin1String("caption")))
        return "caption";
    if (chapter_pattern().match(text).hasMatch())
        return "chapter";
    return "paragraph";
}

bool is_numbered_heading(const QString &text)
{
    return numbered_heading_pattern().match(text.trimmed()).hasMatch();
}

QString heading_without_number(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = numbered_heading_pattern().match(trimmed);
    // For "Chapter 3: The Inn" the match covers "Chapter 3: ", so the rest is "The Inn". Text that
    // is not a numbered heading comes back trimmed but otherwise whole.
    return match.hasMatch() ? trimmed.mid(match.capturedEnd(0)).trimmed() : trimmed;
}

QString heading_without_title(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = numbered_heading_pattern().match(trimmed);
    // Text that is not a numbered heading comes back trimmed but otherwise whole.
    return match.hasMatch() ? match.captured(1).trimmed() : trimmed;
}

// Both patterns start at "chapter" with no leading space, because they run on trimmed text. They
// accept neither "chap." nor part or book headings.
ChapterHeading split_chapter_heading(const QString &text, int counter)
{
    static const QRegularExpression with_title(QStringLiteral("^chapter\\s+(") + NUMBER + QStringLiteral(")(?:\\s*")
            + SEPARATOR + QStringLiteral("\\s*|\\s{2,})(.+)$"),
        OPTIONS);
    static const QRegularExpression number_only(
        QStringLiteral("^chapter\\s+(") + NUMBER + QStringLiteral(")\\s*") + SEPARATOR + QStringLiteral("?\\s*$"),
        OPTIONS);
    const QString trimmed = text.trimmed();
    // The number alone first: "Chapter Twenty-One" is one number, not 20 and a title.
    QRegularExpressionMatch match = number_only.match(trimmed);
    if (match.hasMatch())
        return { match.captured(1).trimmed(), QString() };
    // "Chapter 4 - The Well" gives number "4" and title "The Well".
    match = with_title.match(trimmed);
    // A match whose title is only space falls through to the counter case.
    if (match.hasMatch() && !match.captured(2).trimmed().isEmpty())
        return { match.captured(1).trimmed(), match.captured(2).trimmed() };
    // A chapter found by its style but without a number, such as "The Storm" as the third chapter,
    // becomes number "3" with the whole text as title.
    return { QString::number(counter), trimmed };
}

// "7" gives "Seven", while "42" and "0" stay as digits. Text that is not an integer is only
// capitalised word by word on whitespace, so "iv" gives "Iv", "twenty one" gives "Twenty One" and
// "twenty-one" gives "Twenty-one".
QString number_word(const QString &number)
{
    static const char *const WORDS[]
        = { "One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight", "Nine", "Ten", "Eleven", "Twelve",
              "Thirteen", "Fourteen", "Fifteen", "Sixteen", "Seventeen", "Eighteen", "Nineteen", "Twenty" };
    bool integral = false;
    const qlonglong value = number.trimmed().toLongLong(&integral);
    if (integral)
        return value >= 1 && value <= 20 ? QString::fromLatin1(WORDS[value - 1]) : QString::number(value);
    QStringList words = number.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (QString &word : words)
        word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

// With showNumber off the label is empty. For number "3", the style "CHAPTER ONE" gives "CHAPTER
// THREE", "Chapter 1" gives "Chapter 3", "One" gives "Three", and any other style gives "3". A
// roman "iv" under "CHAPTER ONE" gives "CHAPTER IV".
QString chapter_label(const QString &number, const Json &settings)
{
    if (!edition_flag(settings, "showNumber"))
        return {};
    const QString style = edition_setting(settings, "numberStyle", "CHAPTER ONE");
    if (style == QLatin1String("CHAPTER ONE"))
        return QStringLiteral("CHAPTER ") + number_word(number).toUpper();
    if (style == QLatin1String("Chapter 1"))
        return QStringLiteral("Chapter ") + number;
    if (style == QLatin1String("One"))
        return number_word(number);
    return number;
}

SemanticContent semantic_blocks(const QTextDocument &document, const Json &settings)
{
    SemanticContent content;
    const QTextFrame *root = document.rootFrame();
    const QString scene_text = edition_setting(settings, "sceneBreak", SCENE_BREAK_TEXT);
    // Only the exact default phrase suppresses the indent after headings; any other value asks for
    // it.
    const bool indent_after_heading
        = edition_setting(settings, "firstParagraph", "No indent after heading") != QLatin1String("No indent after heading");
    const bool show_title = edition_flag(settings, "showTitle");
    // Starts true, so the book's first paragraph is treated like one that follows a heading.
    bool after_heading = true;
    bool has_text = false;
    int chapters = 0;
    // Keyed by resource name, so a picture used many times is decoded and encoded only once.
    std::map<QString, std::string> entry_of_resource; // one encoding per picture

    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A block inside a table or other nested frame has a frame other than the root. The whole
        // document is then rejected.
        if (QTextCursor(block).currentFrame() != root)
            throw UserError(no_tables_message());
        const QTextBlockFormat format = block.blockFormat();
        if (format.stringProperty(BLOCK_KIND) == QLatin1String("sceneBreak")) {
            // The scene break's own text is replaced by the settings' text. The break also resets
            // after_heading, so the next paragraph counts as an opening.
            content.blocks.push_back({ { "kind", "sceneBreak" }, { "text", sstr(scene_text) } });
            has_text = has_text || !scene_text.trimmed().isEmpty();
            after_heading = true;
            continue;
        }
        Json runs = Json::array();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat character = fragment.charFormat();
            if (character.boolProperty(DROP_CAP_RENDER))
                throw UserError("This manuscript contains an imported drop cap. Remove it before this private test "
                                "publication.");
            if (character.hasProperty(TEXT_BOX_DATA))
                throw UserError(no_tables_message());
            if (character.isImageFormat()) {
                const QTextImageFormat image = character.toImageFormat();
                auto known = entry_of_resource.find(image.name());
                if (known == entry_of_resource.end()) {
                    const QImage picture = document_image(document, image.name());
                    if (picture.isNull())
                        throw UserError("A manuscript image is unavailable. Reopen it before publishing.");
                    QByteArray png = png_bytes(picture);
                    if (png.isEmpty())
                        throw UserError("An image could not be prepared for publication.");
                    // Identical pictures stored under different resource names share one entry,
                    // and emplace keeps the bytes already stored for it.
                    const std::string entry = "assets/" + sha256_hex(png).toStdString() + ".png";
                    content.assets.emplace(entry, std::move(png));
                    known = entry_of_resource.emplace(image.name(), entry).first;
                }
                const std::string alt = sstr(image.stringProperty(IMAGE_ALT_TEXT));
                // One image fragment can hold several placeholder characters in the same format;
                // each one becomes its own image run.
                for (const QChar c : fragment.text())
                    if (c == OBJECT_REPLACEMENT)
                        runs.push_back({ { "image", known->second }, { "alt", alt } });
                continue;
            }
            const QString text = without_objects(fragment.text());
            if (text.isEmpty())
                continue;
            // A weight of 600 or more counts as bold, so semi-bold text is marked bold as well.
            runs.push_back({ { "text", sstr(text) }, { "bold", character.fontWeight() >= 600 },
                { "italic", character.fontItalic() }, { "underline", character.fontUnderline() } });
        }

        const QString text = without_objects(block.text());
        const std::string role = paragraph_role(text, format.stringProperty(PARAGRAPH_STYLE));
        // Only body paragraphs are indented. Under the default setting, a heading followed by two
        // paragraphs gives indent false and then true.
        Json record = { { "kind", role }, { "text", sstr(text) }, { "runs", runs },
            { "indent", role == "paragraph" && !(after_heading && !indent_after_heading) } };
        if (role == "chapter") {
            ++chapters;
            const ChapterHeading heading = split_chapter_heading(text, chapters);
            // The label and heading are added for chapters only. The heading is an empty string
            // when showTitle is off.
            record["label"] = sstr(chapter_label(heading.number, settings));
            record["heading"] = show_title ? sstr(heading.title) : std::string();
        }
        const bool blank = text.trimmed().isEmpty();
        // An empty paragraph with no runs leaves after_heading as it was, so blank lines between a
        // heading and its text keep the first paragraph unindented. An image-only paragraph does
        // update it.
        if (!blank || !runs.empty())
            after_heading = is_heading_role(role);
        has_text = has_text || !blank;
        content.blocks.push_back(std::move(record));
    }
    // Non-blank scene-break text counts as text, but a book of only images is rejected.
    if (!has_text)
        throw UserError("The manuscript has no reading content.");
    return content;
}

} // namespace ombrine::publishing
