/*
 * Holds the fixed tables behind the read-edition choices, namely picture ornaments and named
 * themes, together with helpers that read settings out of a JSON object. The lookups walk the
 * constexpr tables linearly, and the span accessors expose them in table order. theme_settings
 * expands one theme into a full settings object. ornament_svg_path and ornament_image turn an
 * ornament id into a file path and then into a picture drawn on a transparent background.
 */
#include "publishing/read_edition_settings.h"

#include <QDir>
#include <QPainter>
#include <QSvgRenderer>

#include <iterator>

namespace ombrine::publishing {
namespace {

// Ids should stay unique, because find_image_ornament returns the first match.
constexpr ImageOrnament ORNAMENTS[] = {
    { "diamond", "Diamond" },
    { "triple-diamond", "Triple Diamond" },
    { "star", "Star" },
    { "eight-point-star", "Eight Point Star" },
    { "fleuron", "Fleuron" },
    { "flower", "Flower" },
    { "open-diamond", "Open Diamond" },
    { "leaves", "Leaves" },
    { "scroll", "Scroll" },
    { "wave", "Wave" },
    { "knot", "Knot" },
    { "flourish", "Flourish" },
    { "ornate-leaf", "Ornate Leaf" },
    { "ornate-scroll", "Ornate Scroll" },
    { "fleur-de-lis", "Fleur De Lis" },
    { "diamond-scroll", "Diamond Scroll" },
    { "elegant", "Elegant" },
    { "classic", "Classic" },
    { "starburst", "Starburst" },
    { "moon", "Moon" },
    { "sunburst", "Sunburst" },
    { "sprig", "Sprig" },
    { "feather", "Feather" },
};

// One row of starting settings; each field holds the exact text stored under the matching
// camel-case settings key.
struct Theme
{
    const char *name;
    const char *font;
    const char *alignment;
    const char *number_style;
    const char *title_size;
    const char *spacing;
    const char *ornament;
    const char *scene_break;
    const char *first_paragraph;
};

constexpr const char *NO_INDENT = "No indent after heading";
// theme_settings matches these names against its input and falls back to the first row, so
// THEME_NAMES must list the same names to stay selectable.
constexpr Theme THEMES[] = {
    { "Classic", "EB Garamond", "Center", "CHAPTER ONE", "Large", "Spacious", "None", "* * *", NO_INDENT },
    { "Literary", "Crimson Text", "Center", "One", "Large", "Spacious", "\u25C6", "\u25C6", NO_INDENT },
    { "Modern", "Inter", "Left", "Chapter 1", "Large", "Standard", "\u2014", "\u2014", NO_INDENT },
    { "Minimal", "Source Serif 4", "Center", "1", "Medium", "Standard", "None", "Whitespace", NO_INDENT },
    { "Traditional", "Libre Baskerville", "Center", "CHAPTER ONE", "Large", "Spacious", "* * *", "* * *",
        "Indent like body text" },
    { "Contemporary", "Lora", "Left", "Chapter 1", "Large", "Compact", "None", "\u2022 \u2022 \u2022", NO_INDENT },
};

constexpr const char *THEME_NAMES[] = { "Classic", "Literary", "Modern", "Minimal", "Traditional", "Contemporary" };

} // namespace

QString edition_setting(const Json &settings, const char *key, const char *fallback)
{
    // A non-object settings value, a missing key or a non-string value all give the fallback.
    const Json *value = settings.is_object() ? member_or_null(settings, key) : nullptr;
    return value && value->is_string() ? qstr(value->get<std::string>()) : QString::fromUtf8(fallback);
}

bool edition_flag(const Json &settings, const char *key)
{
    const Json *value = settings.is_object() ? member_or_null(settings, key) : nullptr;
    // Only an explicit boolean false turns the switch off; a missing key, null, or the string
    // "false" all leave it on.
    return !(value && value->is_boolean() && !value->get<bool>());
}

std::span<const ImageOrnament> image_ornaments()
{
    return ORNAMENTS;
}

const ImageOrnament *find_image_ornament(const std::string &id)
{
    for (const ImageOrnament &ornament : ORNAMENTS)
        if (id == ornament.id)
            return &ornament;
    return nullptr;
}

std::span<const char *const> theme_names()
{
    return THEME_NAMES;
}

Json theme_settings(const std::string &theme)
{
    const Theme *chosen = &THEMES[0];
    for (const Theme &candidate : THEMES)
        if (theme == candidate.name)
            chosen = &candidate;
    // A freshly chosen theme always shows both chapter numbers and titles.
    return Json { { "theme", chosen->name }, { "font", chosen->font }, { "alignment", chosen->alignment },
        { "numberStyle", chosen->number_style }, { "titleSize", chosen->title_size }, { "spacing", chosen->spacing },
        { "ornament", chosen->ornament }, { "sceneBreak", chosen->scene_break },
        { "firstParagraph", chosen->first_paragraph }, { "showNumber", true }, { "showTitle", true } };
}

QString ornament_svg_path(const QString &ornaments_directory, const std::string &id)
{
    // The id becomes the file stem as given; whether the file exists is checked only when the
    // renderer opens it.
    return QDir(ornaments_directory).filePath(QString::fromStdString(id) + QStringLiteral(".svg"));
}

QImage ornament_image(const QString &svg_path, QSize box)
{
    QSvgRenderer renderer(svg_path);
    // A null QImage here means no picture, both for an unreadable SVG and for a zero-sized box.
    if (!renderer.isValid() || box.isEmpty())
        return {};
    QImage image(box, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QSizeF size = renderer.viewBoxF().size();
    if (size.isEmpty())
        size = QSizeF(renderer.defaultSize());
    // Fits the drawing inside the box while keeping its proportions, then centres it. A 100x50
    // view box in a 336x112 box draws at 224x112, offset 56 pixels from the left.
    size.scale(QSizeF(box), Qt::KeepAspectRatio);
    renderer.render(&painter,
        QRectF(QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2), size));
    return image;
}

} // namespace ombrine::publishing
