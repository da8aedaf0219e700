#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QVariant>

#include <map>

namespace ombrine {

// Command title (as registered) -> icon name under assets/icons.
extern const std::map<QString, QString> COMMAND_ICONS;

// The colour the icons are drawn in; icon() replaces it to recolour them.
inline constexpr const char *ICON_INK = "#285a53";

// assets/icons/<name>.svg as an icon, recoloured when `colour` is valid. A
// missing or unreadable file gives an empty icon. Cached; GUI thread only.
QIcon icon(const QString &name, const QColor &colour = {});
// Same, from SVG source instead of a file; `key` names it in the cache.
QIcon icon_from_svg(const QByteArray &svg, const QString &key, const QColor &colour = {});

// The toolbar's colour button face: "A" (kind "color") or "ab" ("highlight")
// over a bar in `value` (a colour text, null for automatic/none, or "mixed").
QIcon swatch(const QString &kind, const QVariant &value);

} // namespace ombrine
