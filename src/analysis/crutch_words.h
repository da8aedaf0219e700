#pragma once

#include "common/json.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

namespace ombrine::analysis {

inline constexpr int CRUTCH_SLOTS = 10;

struct CrutchEntry
{
    QString word;
    bool enabled = false;

    friend bool operator==(const CrutchEntry &, const CrutchEntry &) = default;
};

struct CrutchMatch
{
    qsizetype offset = 0; // UTF-16 code units
    qsizetype length = 0;
    int slot = 0; // 0-based

    friend bool operator==(const CrutchMatch &, const CrutchMatch &) = default;
};

// Slot colours, slot 1 to 10.
const QStringList &crutch_colors();
std::vector<CrutchEntry> default_entries();
// Always ten entries from the project settings' `crutchWords`; anything of the
// wrong shape reads as the defaults (when absent) or as empty slots.
std::vector<CrutchEntry> entries_for(const Json &settings);
// `crutchEnabled`; anything but a boolean reads as on.
bool crutch_enabled(const Json &settings);
Json entries_json(const std::vector<CrutchEntry> &entries);
// Letters only, optionally joined by an apostrophe or hyphen to more letters.
bool is_valid_crutch_word(const QString &word);
// Every token of `text` equal (ignoring case and soft hyphens) to an enabled,
// valid entry; contractions and compounds are whole tokens.
std::vector<CrutchMatch> matches(QStringView text, const std::vector<CrutchEntry> &entries);

} // namespace ombrine::analysis
