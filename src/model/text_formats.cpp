/*
 * Converts between the JSON block and run records and Qt rich-text formats, in both directions.
 * Loading runs configure() on the document, block_format() for each paragraph, and insert_run()
 * for each run, which builds char, image or text-box formats from the record. Capture runs
 * run_data() on each fragment, choosing drop-cap source, text box, image or plain text data in
 * that order. Images travel as document resources named from an id, registered by
 * install_image_resources(), and floating images keep their real size and position in custom
 * format properties. Lengths in records are twips, converted through units() and twips().
 */
#include "model/text_formats.h"

#include "common/errors.h"
#include "model/format_properties.h"
#include "model/pictures.h"
#include "model/project.h"
#include "model/units.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextOption>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace ombrine {

namespace {

// Only these layout names count as floating, on both load and capture; any other value, including
// an empty one, leaves the image inline.
const QStringList FLOATING_LAYOUTS = { "front", "behind", "topbottom", "square" };

// Only a JSON boolean true counts; a missing key, a string "true" or the number 1 all give false.
bool flag(const Json &object, std::string_view key)
{
    const Json *value = member_or_null(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

// Non-numeric values read as absent, so callers fall back to their defaults instead of failing.
std::optional<double> number(const Json &object, std::string_view key)
{
    const Json *value = member_or_null(object, key);
    if (value && value->is_number())
        return value->get<double>();
    return std::nullopt;
}

QString text(const Json &object, std::string_view key)
{
    const Json *value = member_or_null(object, key);
    return value && value->is_string() ? qstr(value->get<std::string>()) : QString();
}

// Reads a format property holding JSON text. Parsing does not throw, so malformed text and any
// parsed value that is not an object both come back as null, which callers test with is_object().
Json json_map_property(const QTextFormat &format, int property)
{
    if (!format.hasProperty(property))
        return nullptr;
    const QByteArray bytes = format.property(property).toString().toUtf8();
    Json parsed = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    return parsed.is_object() ? parsed : Json(nullptr);
}

QString encoded_text(const Json &value)
{
    return QString::fromUtf8(encoded(value));
}

// Stored text never holds a paragraph break: Qt would split the block and the
// records would no longer line up with the document.
QString without_paragraph_breaks(QString value)
{
    for (QChar &c : value) {
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator)
            c = QChar::LineSeparator;
    }
    return value;
}

const Json &paragraph_of(const Json &block)
{
    static const Json EMPTY = Json::object();
    const Json *paragraph = member_or_null(block, "paragraph");
    return paragraph && paragraph->is_object() ? *paragraph : EMPTY;
}

// Builds the captured image record, the inverse of image_format(). For floating layouts the stored
// float size replaces the displayed width and height, because the inline format only carries the
// anchor size. A stored anchor object wins over a page number, which is written only when there is
// no anchor.
Json image_run_data(const QTextImageFormat &format, const QString &image_id)
{
    Json image = { { "id", sstr(image_id) } };
    if (format.width() > 0)
        image["width"] = twips(format.width());
    if (format.height() > 0)
        image["height"] = twips(format.height());
    if (const QString alt = format.property(IMAGE_ALT_TEXT).toString(); !alt.isEmpty())
        image["altText"] = sstr(alt);
    const QString layout = format.property(IMAGE_LAYOUT).toString();
    if (FLOATING_LAYOUTS.contains(layout)) {
        image["layout"] = sstr(layout);
        image["x"] = json_number(format.property(IMAGE_FLOAT_X).toDouble());
        image["y"] = json_number(format.property(IMAGE_FLOAT_Y).toDouble());
        if (Json anchor = image_anchor_data(format); anchor.is_object())
            image["anchor"] = std::move(anchor);
        else if (format.hasProperty(IMAGE_FLOAT_PAGE))
            image["page"] = format.property(IMAGE_FLOAT_PAGE).toInt();
        if (const double width = format.property(IMAGE_FLOAT_WIDTH).toDouble(); width > 0)
            image["floatWidth"] = image["width"] = twips(width);
        if (const double height = format.property(IMAGE_FLOAT_HEIGHT).toDouble(); height > 0)
            image["floatHeight"] = image["height"] = twips(height);
        image["z"] = format.property(IMAGE_Z).toInt();
    }
    return { { "image", std::move(image) } };
}

} // namespace

// Whole numbers become integers so records don't show a fractional part: 3.0 gives 3, while 2.5,
// NaN and 1e16 stay doubles. The 1e15 bound keeps the value well inside the int64 range.
Json json_number(double value)
{
    if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15)
        return Json(static_cast<std::int64_t>(value));
    return Json(value);
}

QString image_resource_name(const QString &image_id)
{
    return IMAGE_RESOURCE_PREFIX + image_id;
}

std::string image_extra_name(const std::string &image_id)
{
    return IMAGE_EXTRA_PREFIX + image_id;
}

// Returns the id after the resource prefix, trimmed of spaces; a name with another prefix or with
// nothing after it gives no id.
std::optional<QString> image_id_from_resource(const QString &name)
{
    if (!name.startsWith(QLatin1String(IMAGE_RESOURCE_PREFIX)))
        return std::nullopt;
    const QString id = name.mid(int(qstrlen(IMAGE_RESOURCE_PREFIX))).trimmed();
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

// Sets the document's default font, tab width and page body size from the settings. Missing values
// use a letter page with one-inch margins: width 12240 - 1440 - 1440 - 0 gutter = 9360 and height
// 15840 - 1440 - 1440 = 12960 twips. Landscape swaps width and height before the margins are taken
// off, so the body becomes 12960 wide. The font pixel size is rounded and kept at least 1.
void configure(QTextDocument &document, const Json &settings)
{
    const auto length = [&](std::string_view key, double fallback) { return number(settings, key).value_or(fallback); };
    QFont font = manuscript_font(text(settings, "font"));
    font.setPixelSize(std::max(1, int(std::lround(points_to_pixels(length("fontSize", 12))))));
    document.setDefaultFont(font);
    document.setDocumentMargin(0);

    double width = length("width", 12240);
    double height = length("height", 15840);
    if (text(settings, "orientation") == "landscape")
        std::swap(width, height);
    const double body_width = width - length("inside", 1440) - length("outside", 1440) - length("gutter", 0);
    const double body_height = height - length("top", 1440) - length("bottom", 1440);
    document.setPageSize(QSizeF(units(body_width), units(body_height)));

    QTextOption option = document.defaultTextOption();
    option.setUseDesignMetrics(true);
    option.setTabStopDistance(units(length("tabWidth", 720)));
    document.setDefaultTextOption(option);
}

// Maps a style reference to a stable id: null or "" gives "normal", and a built-in id or display
// name gives the id ("Heading 2" gives "heading2"). Other strings pass through unchanged. A
// non-string value becomes its encoded JSON text.
QString style_identity(const Json &value)
{
    static const std::pair<const char *, const char *> BUILT_IN[]
        = { { "normal", "Normal" }, { "noSpacing", "No Spacing" }, { "heading1", "Heading 1" },
              { "heading2", "Heading 2" }, { "heading3", "Heading 3" } };
    if (!value.is_string())
        return value.is_null() ? "normal" : encoded_text(value);
    const QString name = qstr(value.get<std::string>());
    if (name.isEmpty())
        return "normal";
    for (const auto &[id, display] : BUILT_IN) {
        if (name == QLatin1String(id) || name == QLatin1String(display))
            return QString::fromLatin1(id);
    }
    return name;
}

QTextCharFormat char_format(const Json &run, const InstalledFamilies &families)
{
    QTextCharFormat format;
    format.setFontFamilies(QStringList { supported_font(text(run, "font"), families) });
    disable_ligatures(format);
    format.setFontWeight(flag(run, "bold") ? QFont::Bold : QFont::Normal);
    format.setFontItalic(flag(run, "italic"));
    format.setFontUnderline(flag(run, "underline"));
    format.setFontStrikeOut(flag(run, "strike"));
    const QString vertical = text(run, "vertical");
    format.setVerticalAlignment(vertical == "subscript" ? QTextCharFormat::AlignSubScript
            : vertical == "superscript"                 ? QTextCharFormat::AlignSuperScript
                                                        : QTextCharFormat::AlignNormal);
    if (const QColor color(text(run, "color")); color.isValid())
        format.setForeground(color);
    if (const QColor color(text(run, "highlight")); color.isValid())
        format.setBackground(color);
    format.setProperty(QTextFormat::FontPixelSize, points_to_pixels(number(run, "size").value_or(12)));
    return format;
}

// The whole text-box record is stored as JSON on a one-pixel anchor character, so it takes almost
// no space in the line and is read back by text_box_data().
QTextCharFormat text_box_format(const Json &run)
{
    const Json *box = member_or_null(run, "textBox");
    QTextCharFormat format;
    format.setProperty(TEXT_BOX_DATA, encoded_text(box ? *box : run));
    format.setProperty(QTextFormat::FontPixelSize, 1);
    return format;
}

// Accepts an image record either nested under "image" or as the run itself. A missing id throws,
// since the image resource cannot be named without one.
QTextImageFormat image_format(const Json &run)
{
    const Json *nested = member_or_null(run, "image");
    const Json &image = nested && nested->is_object() ? *nested : run;
    const QString id = text(image, "id");
    if (id.isEmpty())
        throw UserError("Image run is missing its image identifier");
    QTextImageFormat format;
    format.setName(image_resource_name(id));
    const std::optional<double> width = number(image, "width");
    const std::optional<double> height = number(image, "height");
    if (width && *width > 0)
        format.setWidth(units(*width));
    if (height && *height > 0)
        format.setHeight(units(*height));
    if (const QString alt = text(image, "altText"); !alt.isEmpty())
        format.setProperty(IMAGE_ALT_TEXT, alt);
    const QString layout = text(image, "layout");
    // Inline images stop here, keeping their displayed size.
    if (!FLOATING_LAYOUTS.contains(layout))
        return format;
    format.setProperty(IMAGE_LAYOUT, layout);
    format.setProperty(IMAGE_FLOAT_X, number(image, "x").value_or(0));
    format.setProperty(IMAGE_FLOAT_Y, number(image, "y").value_or(0));
    if (const std::optional<double> page = number(image, "page"))
        format.setProperty(IMAGE_FLOAT_PAGE, int(*page));
    if (const Json *anchor = member_or_null(image, "anchor"); anchor && anchor->is_object() && !anchor->empty())
        format.setProperty(IMAGE_ANCHOR_DATA, encoded_text(*anchor));
    // Float size comes from floatWidth or floatHeight, else the displayed size, else 1440 twips,
    // so a floating image with no size at all gets one inch.
    const auto float_size = [&](std::string_view key, const std::optional<double> &displayed) {
        if (const std::optional<double> value = number(image, key))
            return *value;
        return displayed.value_or(1440);
    };
    format.setProperty(IMAGE_FLOAT_WIDTH, units(float_size("floatWidth", width)));
    format.setProperty(IMAGE_FLOAT_HEIGHT, units(float_size("floatHeight", height)));
    format.setProperty(IMAGE_Z, int(number(image, "z").value_or(0)));
    // The inline object shrinks to the anchor size; the image's real size is kept only in the
    // float properties.
    format.setWidth(FLOATING_ANCHOR_SIZE);
    format.setHeight(FLOATING_ANCHOR_SIZE);
    return format;
}

// A missing type is treated as "paragraph", and the heading level starts at 0 so later steps can
// raise it.
QTextBlockFormat block_format(const Json &block)
{
    const Json &paragraph = paragraph_of(block);
    const QString type = text(block, "type").isEmpty() ? QString("paragraph") : text(block, "type");
    QTextBlockFormat format;
    if (const QString id = text(block, "id"); !id.isEmpty())
        format.setProperty(BLOCK_ID, id);
    format.setProperty(BLOCK_KIND, type);
    format.setHeadingLevel(0);

    const Json *style_id = member_or_null(paragraph, "styleId");
    const Json *style = member_or_null(paragraph, "style");
    if (style_id || style)
        format.setProperty(STYLE_ID, style_identity(style_id ? *style_id : *style));
    if (style && style->is_string()) {
        const QString name = qstr(style->get<std::string>());
        format.setProperty(PARAGRAPH_STYLE, name);
        // Only the exact display names "Heading 1" to "Heading 3" set a level here; any nonzero
        // outlineLevel then overrides it.
        for (int level = 1; level <= 3; ++level) {
            if (name == QString("Heading %1").arg(level))
                format.setHeadingLevel(level);
        }
    }
    if (const int outline = int(number(paragraph, "outlineLevel").value_or(0)); outline != 0)
        format.setHeadingLevel(outline);

    // The stored alignment is cast straight to Qt::Alignment, so the default 1 is left alignment.
    // The first-line indent defaults to 360 twips.
    format.setAlignment(Qt::Alignment(int(number(paragraph, "alignment").value_or(1))));
    format.setTextIndent(units(number(paragraph, "firstLine").value_or(360)));
    format.setLeftMargin(units(number(paragraph, "left").value_or(0)));
    format.setRightMargin(units(number(paragraph, "right").value_or(0)));
    format.setTopMargin(units(number(paragraph, "before").value_or(0)));
    format.setBottomMargin(units(number(paragraph, "after").value_or(0)));
    // Exact spacing wins over minimum, and minimum over proportional. The proportional value is a
    // percentage with a default of 120, and unlike the other two it is not converted through
    // units().
    if (const std::optional<double> exact = number(paragraph, "lineSpacingExact"))
        format.setLineHeight(units(*exact), QTextBlockFormat::FixedHeight);
    else if (const std::optional<double> minimum = number(paragraph, "lineSpacingMinimum"))
        format.setLineHeight(units(*minimum), QTextBlockFormat::MinimumHeight);
    else
        format.setLineHeight(number(paragraph, "lineSpacing").value_or(120), QTextBlockFormat::ProportionalHeight);

    if (flag(paragraph, "keepNext"))
        format.setProperty(KEEP_NEXT, true);
    if (flag(paragraph, "keepTogether")) {
        format.setProperty(KEEP_TOGETHER, true);
        format.setNonBreakableLines(true);
    }
    // Drop caps need at least two lines, and larger counts are clamped: 7 becomes 5 and 1 is
    // ignored. Any position other than "raised" is stored as "dropped", and the distance is
    // truncated, with negatives raised to 0.
    if (const int lines = int(number(paragraph, "dropCapLines").value_or(0)); lines >= 2) {
        format.setProperty(DROP_CAP_LINES, std::clamp(lines, 2, 5));
        const QString position = text(paragraph, "dropCapPosition");
        format.setProperty(DROP_CAP_POSITION, position == "raised" ? position : QString("dropped"));
        if (const std::optional<double> distance = number(paragraph, "dropCapDistance"))
            format.setProperty(DROP_CAP_DISTANCE, std::max(0, int(std::trunc(*distance))));
    }
    if (flag(paragraph, "suppressHeader"))
        format.setProperty(SUPPRESS_HEADER, true);
    if (flag(paragraph, "suppressFooter"))
        format.setProperty(SUPPRESS_FOOTER, true);
    if (type == "pageBreak" || flag(paragraph, "pageBreakBefore"))
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    // Scene breaks are always centred with no indents, whatever the paragraph record says, because
    // this runs after those values were set.
    if (type == "sceneBreak") {
        format.setAlignment(Qt::AlignHCenter);
        format.setTextIndent(0);
        format.setLeftMargin(0);
        format.setRightMargin(0);
    }
    return format;
}

Json text_box_data(const QTextFormat &format)
{
    return json_map_property(format, TEXT_BOX_DATA);
}

Json image_anchor_data(const QTextFormat &format)
{
    return json_map_property(format, IMAGE_ANCHOR_DATA);
}

bool floating_layout(const QString &layout)
{
    return FLOATING_LAYOUTS.contains(layout);
}

// With no cell given, the cursor's own table cell, if any, is used.
void set_block_char_format(
    QTextCursor &cursor, const QTextCharFormat &format, const std::optional<QTextTableCell> &cell)
{
    QTextTableCell target = cell.value_or(QTextTableCell());
    if (!cell) {
        if (QTextTable *table = cursor.currentTable())
            target = table->cellAt(cursor);
    }
    QTextCharFormat merged = format;
    // Only in a cell's first block, for each carried property: a value already in the block char
    // format is kept and an absent one is cleared in the incoming format. The new format therefore
    // cannot add, change or drop these properties there, including the object type, object index
    // and background, which stay as the table set them.
    if (target.isValid() && target.firstCursorPosition().block() == cursor.block()) {
        const QTextCharFormat current = cursor.blockCharFormat();
        std::vector<int> carried = { QTextFormat::ObjectType, QTextFormat::ObjectIndex, QTextFormat::BackgroundBrush,
            QTextFormat::TextVerticalAlignment };
        for (int property = 0x4810; property <= 0x4821; ++property)
            carried.push_back(property);
        for (const int property : carried) {
            if (current.hasProperty(property))
                merged.setProperty(property, current.property(property));
            else
                merged.clearProperty(property);
        }
    }
    cursor.setBlockCharFormat(merged);
}

// Text runs always record text, bold, italic, underline, font and size. Strike, vertical
// alignment, colour and highlight are written only when set, so their absence means off.
Json text_run_data(const QTextCharFormat &format, const QString &fragment_text, const InstalledFamilies &families)
{
    Json run = { { "text", sstr(fragment_text) }, { "bold", format.fontWeight() >= QFont::Bold },
        { "italic", format.fontItalic() }, { "underline", format.fontUnderline() } };
    const QStringList family_list = format.fontFamilies().toStringList();
    run["font"] = sstr(family_list.isEmpty() ? QString(DEFAULT_FONT) : supported_font(family_list.first(), families));
    // Size comes from the pixel size converted to points, else the point size, else 12. It is
    // rounded to three decimals, so 11.99996 is stored as the integer 12.
    double size = 12;
    if (format.hasProperty(QTextFormat::FontPixelSize))
        size = pixels_to_points(format.property(QTextFormat::FontPixelSize).toDouble());
    else if (format.hasProperty(QTextFormat::FontPointSize))
        size = format.fontPointSize();
    run["size"] = json_number(std::round(size * 1000) / 1000);
    if (format.fontStrikeOut())
        run["strike"] = true;
    if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
        run["vertical"] = "subscript";
    else if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        run["vertical"] = "superscript";
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        run["color"] = sstr(format.foreground().color().name());
    if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
        run["highlight"] = sstr(format.background().color().name());
    return run;
}

// Fragments marked as drop-cap rendering return null so they are not captured. Stored drop-cap
// source data is returned as is, ahead of the text-box and image checks.
Json run_data(const QTextFragment &fragment, const InstalledFamilies &families)
{
    const QTextCharFormat format = fragment.charFormat();
    if (format.boolProperty(DROP_CAP_RENDER))
        return nullptr;
    if (Json source = json_map_property(format, DROP_CAP_SOURCE_DATA); source.is_object())
        return source;
    if (Json box = text_box_data(format); box.is_object())
        return { { "textBox", std::move(box) } };
    if (format.isImageFormat()) {
        // An image whose resource name lacks the prefix or an id falls through and is captured as
        // a text run.
        if (const std::optional<QString> id = image_id_from_resource(format.toImageFormat().name()))
            return image_run_data(format.toImageFormat(), *id);
    }
    return text_run_data(format, fragment.text(), families);
}

void insert_run(QTextCursor &cursor, const Json &run)
{
    // A text box is inserted as a single anchor character carrying its record. Any "image" key,
    // even a flat one, sends the run to image_format(), which may throw on a missing id.
    if (const Json *box = member_or_null(run, "textBox"); box && box->is_object()) {
        cursor.insertText(QString(TEXT_BOX_ANCHOR), text_box_format(run));
        return;
    }
    if (member_or_null(run, "image")) {
        cursor.insertImage(image_format(run));
        return;
    }
    // Empty text inserts nothing, so a run with no text leaves no trace in the document.
    const QString value = without_paragraph_breaks(text(run, "text"));
    if (!value.isEmpty())
        cursor.insertText(value, char_format(run));
}

void install_image_resources(QTextDocument &document, const Project &project)
{
    const std::string prefix = IMAGE_EXTRA_PREFIX;
    // Keys are sorted, so the scan starts at the first key not below the prefix and stops at the
    // first that doesn't start with it. Entries with a blank id or data that doesn't decode as a
    // picture are skipped without error.
    for (auto it = project.extra.lower_bound(prefix); it != project.extra.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0)
            break;
        const QString id = qstr(it->first.substr(prefix.size())).trimmed();
        if (id.isEmpty())
            continue;
        const QImage image = decode_picture(it->second);
        if (image.isNull())
            continue;
        document.addResource(QTextDocument::ImageResource, QUrl(image_resource_name(id)), image);
    }
}

} // namespace ombrine
