#pragma once

#include "common/json.h"

#include <QColor>
#include <QString>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace ombrine::notes {

// The panel shows three kinds of rows: the writer's stored notes (no type),
// beta-reader comments and session-only publishing checks. Rows come from
// packages and from devices on the network, so every reader here tolerates
// missing or mistyped keys.
inline constexpr const char *READER_COMMENT = "reader_comment";
inline constexpr const char *PUBLISHING_CHECK = "publishing_check";
inline constexpr const char *UNATTACHED_PREFIX = "Unattached · ";
// Longer note text is cut for display: a card never grows past its maximum
// height, and laying out megabytes would freeze the window.
inline constexpr int CAPTION_LIMIT = 2000;

// A stored note with a fresh id, the trimmed text and both stamps now.
Json new_note(const QString &text, const Json &anchor);
Json note_tombstone(const std::string &id);

std::string row_id(const Json &row);
QString row_type(const Json &row);
// "open" when absent or not text.
QString row_status(const Json &row);
bool is_reader(const Json &row);
bool is_publishing(const Json &row);
// The text itself; empty when it is not text.
QString row_text(const Json &row);
// "Unattached · " when the row has no place on the page, then the text, cut
// at CAPTION_LIMIT.
QString caption(const Json &row, bool located);

// Status vocabulary of reader cards.
enum class StatusGroup { None, NeedsResponse, AwaitingReader, Resolved, Dismissed };
StatusGroup status_group(const QString &status);
QString status_shown(const QString &status);
bool status_finished(const QString &status);
QColor card_accent(const QString &status);
QColor list_colour(const QString &status, bool dark_palette);

// The reader's display name: the first of the known keys present, else
// "Beta reader".
QString reader_name(const Json &row);
// "<who>: <text>" lines of a reader row's thread.
std::vector<QString> thread_lines(const Json &row);

struct Filter
{
    const char *key;
    const char *label;
};
inline constexpr Filter FILTERS[] = { { "all", "All notes" }, { "mine", "My notes" }, { "reader", "Reader feedback" },
    { "needs_response", "Needs response" }, { "awaiting_reader", "Awaiting reader" }, { "resolved", "Resolved" },
    { "dismissed", "Dismissed" }, { "unattached", "Unattached" } };

// A row on its way to the panel: where it sorts and the viewport y of its
// passage (none when it cannot be located). The row is not owned.
struct Entry
{
    const Json *row = nullptr;
    std::optional<double> y;
    double position = std::numeric_limits<double>::infinity();
};

// Whether the filter (a key of FILTERS; empty means all) keeps the entry.
bool keeps(const QString &filter, const Entry &entry);
// By position, keeping the order of equal positions: unattached rows last,
// in the order they were given.
void order(std::vector<Entry> &entries);

} // namespace ombrine::notes
