#pragma once

#include "common/json.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <span>

namespace ombrine::publishing {

struct ImageOrnament
{
    const char *id; // also the SVG file's stem under assets/read_ornaments
    const char *name; // shown to the writer
};

// A text setting, or `fallback` when it is missing or not text.
QString edition_setting(const Json &settings, const char *key, const char *fallback);
// A switch that is on unless set to false.
bool edition_flag(const Json &settings, const char *key);

// The heading ornaments drawn as pictures, in the order the writer sees them.
std::span<const ImageOrnament> image_ornaments();
// The image ornament with this id, or nullptr for a text ornament or "None".
const ImageOrnament *find_image_ornament(const std::string &id);

// The starting styles of a reading edition, in the order the writer sees them.
std::span<const char *const> theme_names();
// Every read-edition setting of the named theme, `theme` included; an unknown
// name gives the Classic theme.
Json theme_settings(const std::string &theme);

// Where the ornament SVGs live below an application root.
QString ornament_svg_path(const QString &ornaments_directory, const std::string &id);

// The ornament drawn into a transparent `box`, keeping its proportions,
// centred; a null image when the SVG cannot be read.
QImage ornament_image(const QString &svg_path, QSize box);

} // namespace ombrine::publishing
