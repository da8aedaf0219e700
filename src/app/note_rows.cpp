/*
 * Reads note, reader-comment and publishing-check rows held as Json and turns them into display
 * text, status labels, colours and thread lines. It also decides which rows a panel filter keeps
 * and in what order. Every accessor goes through text_member or member_or_null, so a non-object
 * row or a key of the wrong type yields an empty value, not an error. Status strings map through
 * one table to a StatusGroup, which then drives the shown label, the finished test and both colour
 * choices. new_note and note_tombstone build the stored forms, each stamped by now().
 */
#include "app/note_rows.h"

#include "common/ids.h"

#include <algorithm>

namespace ombrine::notes {

namespace {

// Empty when the row is not an object, the key is absent or its value is not a string; callers
// treat empty as missing.
QString text_member(const Json &object, const char *key)
{
    const Json *value = object.is_object() ? member_or_null(object, key) : nullptr;
    return value && value->is_string() ? qstr(value->get<std::string>()) : QString();
}

// At most `limit` UTF-16 units of a UTF-8 text, converting no more than that.
QString clipped(const std::string &text, int limit)
{
    // Each UTF-16 unit needs at least one byte, so this many bytes suffice.
    size_t end = std::min(text.size(), size_t(limit) * 3);
    // Steps back over UTF-8 continuation bytes so the cut never splits a character. With limit 2
    // and "aé€b" (7 bytes), end starts at 6; byte 6 is "b", so end stays 6 and "aé€" is decoded.
    while (end < text.size() && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    QString out = QString::fromUtf8(text.data(), qsizetype(end));
    // Marks the text as cut either when it decoded to too many units or when bytes were left
    // unconverted. Continuing the example, 3 units exceed 2, so it is truncated to "aé" and the
    // marker is appended.
    if (out.size() > limit || end < text.size()) {
        int cut = std::min<int>(limit, int(out.size()));
        // A character outside the BMP takes two UTF-16 units, so the cut moves back rather than
        // keep a lone high surrogate.
        if (cut > 0 && out.at(cut - 1).isHighSurrogate())
            --cut;
        out.truncate(cut);
        out += QStringLiteral("…");
    }
    return out;
}

// One accepted status spelling, the label shown for it, and the group that decides filtering and
// colour.
struct StatusWord
{
    const char *value;
    const char *shown;
    StatusGroup group;
};

// Several spellings share a label and a group; for example, "accepted" shows as "Resolved".
// Matching is exact and case-sensitive.
constexpr StatusWord VOCABULARY[] = { { "open", "Open", StatusGroup::NeedsResponse },
    { "needs_response", "Needs response", StatusGroup::NeedsResponse },
    { "reader_replied", "Needs response", StatusGroup::NeedsResponse },
    { "awaiting_reader", "Awaiting reader", StatusGroup::AwaitingReader },
    { "clarification_requested", "Awaiting reader", StatusGroup::AwaitingReader },
    { "resolved", "Resolved", StatusGroup::Resolved }, { "accepted", "Resolved", StatusGroup::Resolved },
    { "dismissed", "Dismissed", StatusGroup::Dismissed }, { "rejected", "Dismissed", StatusGroup::Dismissed } };

const StatusWord *word_for(const QString &status)
{
    for (const StatusWord &word : VOCABULARY) {
        if (status == QLatin1String(word.value))
            return &word;
    }
    return nullptr;
}

} // namespace

// Created and modified get the same stamp, so a new note starts out unmodified.
Json new_note(const QString &text, const Json &anchor)
{
    const std::string stamp = now();
    return { { "id", uid() }, { "text", sstr(text.trimmed()) }, { "created", stamp }, { "modified", stamp },
        { "anchor", anchor } };
}

// Records a deletion by id, kind and time only; delete_note appends it to the project's
// tombstones.
Json note_tombstone(const std::string &id)
{
    return { { "id", id }, { "kind", "note" }, { "modified", now() } };
}

// Non-string ids go through dump(), so the number 42 becomes "42". A row without an id yields the
// empty string.
std::string row_id(const Json &row)
{
    const Json *value = row.is_object() ? member_or_null(row, "id") : nullptr;
    if (!value)
        return {};
    // Reader comment ids may arrive as numbers.
    return value->is_string() ? value->get<std::string>() : value->dump();
}

QString row_type(const Json &row)
{
    return text_member(row, "type");
}

QString row_status(const Json &row)
{
    const QString status = text_member(row, "status");
    // A missing status reads as "open", which places the row in NeedsResponse.
    return status.isEmpty() ? QStringLiteral("open") : status;
}

bool is_reader(const Json &row)
{
    return row_type(row) == QLatin1String(READER_COMMENT);
}

bool is_publishing(const Json &row)
{
    return row_type(row) == QLatin1String(PUBLISHING_CHECK);
}

QString row_text(const Json &row)
{
    return text_member(row, "text");
}

QString caption(const Json &row, bool located)
{
    // get_ref reads the stored string in place, so clipped decodes only the bytes it needs instead
    // of converting the whole text first.
    const Json *text = row.is_object() ? member_or_null(row, "text") : nullptr;
    const QString body
        = text && text->is_string() ? clipped(text->get_ref<const std::string &>(), CAPTION_LIMIT) : QString();
    return located ? body : QString::fromUtf8(UNATTACHED_PREFIX) + body;
}

StatusGroup status_group(const QString &status)
{
    const StatusWord *word = word_for(status);
    return word ? word->group : StatusGroup::None;
}

QString status_shown(const QString &status)
{
    if (const StatusWord *word = word_for(status))
        return QString::fromUtf8(word->shown);
    // Unknown statuses are title-cased word by word: "needs_more_info" becomes "Needs More Info".
    // Empty pieces from doubled separators stay empty, so the spacing is kept.
    QStringList words = QString(status).replace(QLatin1Char('_'), QLatin1Char(' ')).split(QLatin1Char(' '));
    for (QString &each : words) {
        if (!each.isEmpty())
            each[0] = each[0].toUpper();
    }
    return words.join(QLatin1Char(' '));
}

bool status_finished(const QString &status)
{
    const StatusGroup group = status_group(status);
    // An unknown status (group None) counts as not finished.
    return group == StatusGroup::Resolved || group == StatusGroup::Dismissed;
}

QColor card_accent(const QString &status)
{
    // Every group not listed, NeedsResponse and None alike, takes the default accent.
    switch (status_group(status)) {
    case StatusGroup::Resolved:
        return QColor(0x3b8b50);
    case StatusGroup::Dismissed:
        return QColor(0x8d5555);
    case StatusGroup::AwaitingReader:
        return QColor(0x9a6a20);
    default:
        return QColor(0x9b1c1c);
    }
}

QColor list_colour(const QString &status, bool dark_palette)
{
    // Each group has a lighter variant for dark palettes, so the list text stays readable on
    // either background.
    switch (status_group(status)) {
    case StatusGroup::Resolved:
        return QColor(dark_palette ? 0x72b67e : 0x2f7d43);
    case StatusGroup::Dismissed:
        return QColor(dark_palette ? 0xc98787 : 0x8d5555);
    case StatusGroup::AwaitingReader:
        return QColor(dark_palette ? 0xdda856 : 0x8b611f);
    default:
        return QColor(dark_palette ? 0xd36b6b : 0x9b1c1c);
    }
}

QString reader_name(const Json &row)
{
    // Keys are tried in this order, and names that are only whitespace are skipped.
    for (const char *key : { "reader_name", "readerName", "reader", "author" }) {
        const QString name = text_member(row, key).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return QStringLiteral("Beta reader");
}

std::vector<QString> thread_lines(const Json &row)
{
    std::vector<QString> lines;
    const Json *replies = row.is_object() ? member_or_null(row, "replies") : nullptr;
    // A non-empty replies array takes precedence. The single reply keys below are read only when
    // it is absent, empty or not an array.
    if (replies && replies->is_array() && !replies->empty()) {
        for (const Json &reply : *replies) {
            // A plain-string reply carries no author, so it is labelled "Reply".
            if (reply.is_string()) {
                const QString text = qstr(reply.get<std::string>()).trimmed();
                if (!text.isEmpty())
                    lines.push_back(QStringLiteral("Reply: ") + text);
                continue;
            }
            const QString text = text_member(reply, "text").trimmed();
            if (text.isEmpty())
                continue;
            QString role = text_member(reply, "role");
            if (role.isEmpty())
                role = text_member(reply, "source");
            // The role falls back to "source" and is compared in lower case, so "Author" counts as
            // the writer and shows as "You".
            role = role.toLower();
            QString who;
            if (role == QLatin1String("author") || role == QLatin1String("writer") || role == QLatin1String("you")) {
                who = QStringLiteral("You");
            } else {
                who = text_member(reply, "name");
                if (who.isEmpty())
                    who = text_member(reply, "author_name");
                if (who.isEmpty())
                    who = reader_name(row);
            }
            lines.push_back(who + QStringLiteral(": ") + text);
        }
        return lines;
    }
    // Only the first non-empty key is used, and it is always shown as the writer's reply.
    for (const char *key : { "reply", "author_reply" }) {
        const QString text = text_member(row, key).trimmed();
        if (!text.isEmpty()) {
            lines.push_back(QStringLiteral("You: ") + text);
            break;
        }
    }
    return lines;
}

bool keeps(const QString &filter, const Entry &entry)
{
    if (filter.isEmpty() || filter == QLatin1String("all"))
        return true;
    const Json &row = *entry.row;
    const bool reader = is_reader(row);
    const StatusGroup group = status_group(row_status(row));
    // "mine" keeps every row that is neither a reader comment nor a publishing check, whatever
    // other type it has.
    if (filter == QLatin1String("mine"))
        return !reader && !is_publishing(row);
    if (filter == QLatin1String("reader"))
        return reader;
    if (filter == QLatin1String("needs_response"))
        return reader && group == StatusGroup::NeedsResponse;
    if (filter == QLatin1String("awaiting_reader"))
        return reader && group == StatusGroup::AwaitingReader;
    if (filter == QLatin1String("resolved"))
        return reader && group == StatusGroup::Resolved;
    if (filter == QLatin1String("dismissed"))
        return reader && group == StatusGroup::Dismissed;
    // This filter applies to rows of every kind. An entry has no y when it has no usable cursor or
    // when it is orphaned.
    if (filter == QLatin1String("unattached"))
        return !entry.y || value_or(row, "orphaned", false) == Json(true);
    // An unrecognised filter key keeps everything.
    return true;
}

void order(std::vector<Entry> &entries)
{
    // Entries with no position keep their infinite default, so they sort after all located ones.
    std::stable_sort(
        entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.position < b.position; });
}

} // namespace ombrine::notes
