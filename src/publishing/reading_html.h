#pragma once

#include "common/json.h"

#include <QString>

#include <optional>
#include <string>

namespace ombrine::publishing {

// Text made safe inside HTML elements and attribute values.
QString html_escaped(const QString &text);

// The reading edition as one HTML page: semantic blocks in order under a
// small style sheet taken from the read-edition settings. `ornament_entry`
// names the picture drawn under chapter headings, when there is one.
QString reading_html(
    const Json &blocks, const Json &settings, const std::optional<std::string> &ornament_entry = std::nullopt);

} // namespace ombrine::publishing
