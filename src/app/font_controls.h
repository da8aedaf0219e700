#pragma once

#include <QString>

#include <optional>

class QComboBox;

namespace ombrine {

// The font picker's rows: each family group under a bold heading that cannot
// be chosen, each family shown in itself. Keeps the previous choice, else
// selects the default family.
void populate_font_picker(QComboBox *picker);

// A size typed into the size box: the number in it (an optional "pt", any
// case and spacing), rounded and kept within 6-72. Nothing for text that is
// not a finite number.
std::optional<int> parse_font_size(const QString &text);

} // namespace ombrine
