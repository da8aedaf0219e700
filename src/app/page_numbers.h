#pragma once

#include "common/json.h"

#include <QStringList>

namespace ombrine {

inline constexpr const char *PAGE_TOKEN = "{page}";

// Header left, centre, right, then footer left, centre, right: exactly six
// texts, whatever the settings hold (missing or extra entries, non-texts).
QStringList running_texts(const Json &settings);
void store_running_texts(Json &settings, const QStringList &texts);

// True when any of the six texts holds "{page}".
bool page_numbers_enabled(const Json &settings);
bool page_numbers_enabled(const QStringList &texts);

// Enabling appends "{page}" to the trimmed centre footer unless a text holds
// one already; disabling removes every "{page}" and tidies the spaces left.
QStringList with_page_numbers(QStringList texts, bool enabled);
void set_page_numbers(Json &settings, bool enabled);

} // namespace ombrine
