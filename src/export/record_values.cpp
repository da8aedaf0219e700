/*
 * Converts a stored colour value into the six hex digits Word expects, and returns nothing for
 * non-strings and unparseable text.
 */
#include "export/record_values.h"

#include <QColor>

#include <cctype>

namespace ombrine::docx {

std::optional<std::string> word_colour(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    const auto &stored = value.get_ref<const std::string &>();
    // The #RRGGBB form is returned as stored, with its letter case unchanged.
    if (stored.size() == 7 && stored[0] == '#') {
        bool hex = true;
        for (std::size_t i = 1; i < 7; ++i)
            hex = hex && std::isxdigit(static_cast<unsigned char>(stored[i]));
        if (hex)
            return stored.substr(1);
    }
    const QColor colour = QColor::fromString(QString::fromStdString(stored));
    if (!colour.isValid())
        return std::nullopt;
    // Other forms go through Qt: "red" becomes "#ff0000" and then "ff0000", and any alpha is
    // dropped.
    return colour.name(QColor::HexRgb).mid(1).toStdString();
}

} // namespace ombrine::docx
