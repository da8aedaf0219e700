/*
 * Turns stored reader-comment records into display items and the strings the feedback inbox shows.
 * derive and derive_all read each JSON record through text_of and first_text, which tolerate
 * missing or mistyped keys, and fill an Item with reader and book keys, a time, a kind with its
 * body and an issue flag. identity hashes the shown fields so a caller can skip redrawing when the
 * hash is unchanged. The view then narrows items in order: in_scope by reader and book key, count
 * and scope_summary over that scope, filtered by Filter, and grouped into per-reader or per-book
 * groups. in_scope returns pointers into the vector it was given, so that vector must stay
 * unchanged while the pointers are used.
 */
#include "app/reader_inbox_model.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <set>

namespace ombrine::inbox {

namespace {

// Tries the keys in order and returns the first value that is non-empty after trimming, so a
// whitespace-only value lets a later key supply the text; empty when no key has any.
QString first_text(const Json &object, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        const QString value = text_of(object, key).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// Text longer than limit keeps limit - 3 UTF-16 units plus "...", so the result is exactly limit
// long: 100 units cut at 76 keep 73 plus "...". When the last kept unit is a high surrogate it is
// dropped as well, so a surrogate pair is never split.
QString cut(const QString &text, int limit)
{
    if (text.size() <= limit)
        return text;
    int keep = limit - 3;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QStringLiteral("...");
}

// Maps a first line of comment text, compared after lowercasing, to the kind name shown; several
// labels share one kind.
struct Label
{
    const char *label;
    const char *kind;
};
constexpr Label LABELS[] = { { "comment", "Comment" }, { "possible typo", "Possible typo" },
    { "typo", "Possible typo" }, { "confusing", "Confusing" }, { "unclear", "Confusing" }, { "question", "Question" },
    { "suggestion", "Suggestion" }, { "loved this", "Loved this" }, { "love this", "Loved this" },
    { "favorite", "Loved this" }, { "needs work", "Needs work" } };

// With their variation selectors first, so that the bare symbol leaves none behind.
const char *const SYMBOLS[] = { "💬", "📝", "✏️", "✏", "⚠️", "⚠", "❓", "❔", "❤️", "❤", "👍", "💡" };

// English abbreviations indexed by month - 1, so long_date gives the same text under any locale.
const char *const MONTHS[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

} // namespace

// Non-objects, absent keys and non-string values give empty text. Conversion stops at limit bytes,
// and if that cut lands on a UTF-8 continuation byte (10xxxxxx) it steps back to the lead byte:
// with limit 5 on "abcdé", where é takes bytes 4 and 5, end moves from 5 to 4 and "abcd" is
// decoded.
QString text_of(const Json &object, const char *key, size_t limit)
{
    const Json *value = object.is_object() ? member_or_null(object, key) : nullptr;
    if (!value || !value->is_string())
        return {};
    const std::string &text = value->get_ref<const std::string &>();
    size_t end = std::min(text.size(), limit);
    while (end < text.size() && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(text.data(), qsizetype(end));
}

QString reader_name(const Json &comment)
{
    const QString name = text_of(comment, "reader_name", 4096).trimmed();
    return name.isEmpty() ? QStringLiteral("Unknown reader") : name;
}

// The prefixes keep a reader id from ever equalling a name key, and case folding lets "Ann" and
// "ANN" group as one reader when no id is present.
QString reader_key(const Json &comment)
{
    const QString id = first_text(comment, { "reader_id", "readerId", "user_id" });
    if (!id.isEmpty())
        return QStringLiteral("id:") + id;
    return QStringLiteral("name:") + reader_name(comment).toCaseFolded();
}

QString book_title(const Json &comment)
{
    const QString title = text_of(comment, "document_title", 4096).trimmed();
    return title.isEmpty() ? QStringLiteral("Untitled manuscript") : title;
}

// Records with neither an id nor a title all share the key "title:" plus the folded fallback
// title.
QString book_key(const Json &comment)
{
    const QString id = text_of(comment, "document_id", 4096).trimmed();
    if (!id.isEmpty())
        return id;
    return QStringLiteral("title:") + book_title(comment).toCaseFolded();
}

// Only the first key that has text is tried: if submitted_at is present but unparsable, the break
// returns now without looking at created_at.
QDateTime comment_time(const Json &comment, const QDateTime &now)
{
    for (const char *key : { "submitted_at", "created_at" }) {
        const QString text = text_of(comment, key, 64).trimmed();
        if (text.isEmpty())
            continue;
        QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!parsed.isValid())
            parsed = QDateTime::fromString(text, Qt::ISODate);
        if (parsed.isValid())
            return parsed.toLocalTime();
        break;
    }
    return now;
}

// One word gives its first two letters ("Ann" gives "AN"); several give the first letters of the
// first and last words ("Mary Ann Lee" gives "ML"); a blank name gives "?".
QString initials_of(const QString &name)
{
    const QStringList words = name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    if (words.size() == 1)
        return words.first().left(2).toUpper();
    return (words.first().left(1) + words.last().left(1)).toUpper();
}

// Reads the raw name rather than reader_name, so a missing name yields "?" instead of initials of
// the fallback.
QString initials(const Json &comment)
{
    return initials_of(text_of(comment, "reader_name", 4096));
}

// When the first line, stripped of the symbols, trimmed and lowercased, equals a label, the kind
// comes from the label and the body is the remaining lines: "✏️ Typo\nteh cat" gives "Possible
// typo" with body "teh cat". Otherwise the whole text is the body and the kind is the first kind
// field, cut to 60 and capitalised, else "Comment".
Kind kind_and_body(const Json &comment)
{
    const QString text = text_of(comment, "comment");
    const qsizetype line_end = text.indexOf(QLatin1Char('\n'));
    QString first = line_end < 0 ? text : text.left(line_end);
    for (const char *symbol : SYMBOLS)
        first.remove(QString::fromUtf8(symbol));
    first = first.trimmed().toLower();
    for (const Label &label : LABELS) {
        if (first == QLatin1String(label.label))
            return { QString::fromUtf8(label.kind), line_end < 0 ? QString() : text.mid(line_end + 1).trimmed() };
    }
    QString kind = first_text(comment, { "kind", "annotation_type", "feedback_type", "type" });
    if (kind.isEmpty())
        return { QStringLiteral("Comment"), text.trimmed() };
    kind = cut(kind, 60);
    // kind cannot be empty here, since first_text returned text and a cut at 60 keeps it
    // non-empty; only its first unit is upper-cased.
    kind[0] = kind.at(0).toUpper();
    return { kind, text.trimmed() };
}

// A substring test, so free-form kinds such as "Grammar error" also count as issues; every other
// kind counts as a comment in the filters and counts.
bool is_issue(const QString &kind)
{
    const QString lower = kind.toLower();
    for (const char *word : { "typo", "confus", "unclear", "issue", "needs work", "error", "correction" })
        if (lower.contains(QLatin1String(word)))
            return true;
    return false;
}

QString context(const Json &comment)
{
    const QString found = first_text(comment,
        { "selected_text", "highlighted_text", "highlight_text", "quoted_text", "quote", "passage", "anchor_text",
            "manuscript_text", "selection" });
    return cut(found, CONTEXT_LIMIT);
}

// Takes at most four times PREVIEW_LIMIT units before collapsing runs of line breaks, including
// Unicode line and paragraph separators, into single spaces, which bounds the work on long bodies.
// An empty body yields a placeholder, such as "Flagged as possible typo" for that kind.
QString preview(const Kind &kind)
{
    QString line = kind.body.left(PREVIEW_LIMIT * 4);
    line.replace(QRegularExpression(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]+")), QStringLiteral(" "));
    line = line.trimmed();
    if (line.isEmpty()) {
        if (kind.name == QLatin1String("Comment"))
            return QStringLiteral("Reader comment");
        return QStringLiteral("Flagged as ") + kind.name.toLower();
    }
    return cut(line, PREVIEW_LIMIT);
}

QString detail_text(const Kind &kind)
{
    if (!kind.body.isEmpty())
        return cut(kind.body, BODY_LIMIT);
    if (kind.name == QLatin1String("Comment"))
        return QStringLiteral("No comment text was included.");
    return QStringLiteral("The reader flagged this as: ") + kind.name + QLatin1Char('.');
}

// The words are tested in this order and the first match wins; the three colours are text,
// background and border, with orange when nothing matches.
KindColours kind_colours(const QString &kind)
{
    const QString lower = kind.toLower();
    auto has = [&](const char *word) { return lower.contains(QLatin1String(word)); };
    if (has("typo"))
        return { QColor(0x2563eb), QColor(0xeff6ff), QColor(0xbfdbfe) };
    if (has("confus") || has("unclear"))
        return { QColor(0xb45309), QColor(0xfffbeb), QColor(0xfde68a) };
    if (has("question"))
        return { QColor(0x7c3aed), QColor(0xf5f3ff), QColor(0xddd6fe) };
    if (has("suggest"))
        return { QColor(0x0f766e), QColor(0xf0fdfa), QColor(0x99f6e4) };
    if (has("love") || has("favorite"))
        return { QColor(0xbe185d), QColor(0xfdf2f8), QColor(0xfbcfe8) };
    if (has("needs work") || has("issue"))
        return { QColor(0xb42318), QColor(0xfff5f4), QColor(0xfecaca) };
    return { QColor(0xc85516), QColor(0xfff6ed), QColor(0xfed7aa) };
}

// Twelve-hour time built by hand: hour 0 gives "12:xx AM", 12 gives "12:xx PM", 15:07 gives "3:07
// PM"; minutes are zero-padded, hours are not.
QString clock_time(const QDateTime &time)
{
    const int hour = time.time().hour();
    const int shown = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(shown)
        .arg(time.time().minute(), 2, 10, QLatin1Char('0'))
        .arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

// The clamp keeps the MONTHS index inside the array even when the date is invalid and its month is
// out of range.
QString long_date(const QDateTime &time)
{
    const QDate date = time.date();
    return QStringLiteral("%1 %2, %3 at %4")
        .arg(QLatin1String(MONTHS[std::clamp(date.month(), 1, 12) - 1]))
        .arg(date.day())
        .arg(date.year())
        .arg(clock_time(time));
}

QString unread_badge(int unread)
{
    return unread > 0 ? QStringLiteral("%1 unread").arg(unread) : QStringLiteral("All caught up");
}

QString bell_count(int unread)
{
    if (unread <= 0)
        return {};
    return unread >= 10 ? QStringLiteral("9+") : QString::number(unread);
}

QString bell_tooltip(int unread)
{
    return unread > 0 ? QStringLiteral("Reader feedback · %1 unread").arg(unread) : QStringLiteral("Reader feedback");
}

// Only a count of exactly one takes the singular, so zero reads "0 books".
QString counted(qsizetype count, const char *singular, const char *plural)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? singular : plural));
}

// The id comes from comment_id, else id, and may be empty. The issue flag is derived from the kind
// name just computed, so is_issue and kind_and_body must agree on names.
Item derive(const reader::Notification &notification, const QDateTime &now)
{
    const Json &comment = notification.annotation;
    Item item;
    item.id = sstr(first_text(comment, { "comment_id", "id" }));
    item.comment = comment;
    item.unread = notification.unread;
    item.reader_key = reader_key(comment);
    item.reader_name = reader_name(comment);
    item.book_key = book_key(comment);
    item.book_title = book_title(comment);
    item.time = comment_time(comment, now);
    item.kind = kind_and_body(comment);
    item.issue = is_issue(item.kind.name);
    return item;
}

// Every item gets the same now, so all records without a usable time share one time; the
// notifications' order is kept.
std::vector<Item> derive_all(const std::vector<reader::Notification> &notifications, const QDateTime &now)
{
    std::vector<Item> items;
    items.reserve(notifications.size());
    for (const reader::Notification &each : notifications)
        items.push_back(derive(each, now));
    return items;
}

// For each notification, the listed keys are hashed in a fixed order: strings as raw bytes, other
// present values as dumped JSON, absent keys as nothing. A 0x1f separator follows every key so
// neighbouring fields cannot run together, and U or R adds the read state. Reordering the
// notifications changes the result.
QByteArray identity(const std::vector<reader::Notification> &notifications)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    auto add = [&hash](const Json &object, const char *key) {
        const Json *value = object.is_object() ? member_or_null(object, key) : nullptr;
        if (value && value->is_string()) {
            const std::string &text = value->get_ref<const std::string &>();
            hash.addData(QByteArrayView(text.data(), qsizetype(text.size())));
        } else if (value) {
            hash.addData(value->dump());
        }
        hash.addData(QByteArrayView("\x1f", 1));
    };
    for (const reader::Notification &each : notifications) {
        for (const char *key : { "comment_id", "id", "comment", "submitted_at", "created_at", "reader_name",
                 "reader_id", "readerId", "user_id", "document_title", "document_id" })
            add(each.annotation, key);
        hash.addData(each.unread ? QByteArrayView("U") : QByteArrayView("R"));
    }
    return hash.result();
}

namespace {

// emplace never overwrites, so the first item seen for a key fixes its title. The map then yields
// keys in order, and the stable sort by case-folded title keeps that key order among equal titles.
std::vector<Choice> choices(const std::vector<Item> &items, bool readers)
{
    std::map<QString, QString> seen;
    for (const Item &item : items)
        seen.emplace(readers ? item.reader_key : item.book_key, readers ? item.reader_name : item.book_title);
    std::vector<Choice> out;
    for (const auto &[key, title] : seen)
        out.push_back({ key, title });
    std::stable_sort(out.begin(), out.end(),
        [](const Choice &a, const Choice &b) { return a.title.toCaseFolded() < b.title.toCaseFolded(); });
    return out;
}

} // namespace

std::vector<Choice> reader_choices(const std::vector<Item> &items)
{
    return choices(items, true);
}

std::vector<Choice> book_choices(const std::vector<Item> &items)
{
    return choices(items, false);
}

std::vector<const Item *> in_scope(const std::vector<Item> &items, const QString &reader, const QString &book)
{
    std::vector<const Item *> out;
    for (const Item &item : items)
        if ((reader.isEmpty() || item.reader_key == reader) && (book.isEmpty() || item.book_key == book))
            out.push_back(&item);
    return out;
}

// Every item adds one to all and exactly one to issues or comments, so all equals comments plus
// issues; unread is counted independently.
Counts count(const std::vector<const Item *> &scope)
{
    Counts counts;
    for (const Item *item : scope) {
        ++counts.all;
        counts.unread += item->unread ? 1 : 0;
        (item->issue ? counts.issues : counts.comments) += 1;
    }
    return counts;
}

QString scope_summary(const std::vector<const Item *> &scope)
{
    if (scope.empty())
        return QStringLiteral("No feedback");
    std::set<QString> readers;
    std::set<QString> books;
    for (const Item *item : scope) {
        readers.insert(item->reader_key);
        books.insert(item->book_key);
    }
    return counted(qsizetype(scope.size()), "item", "items") + QStringLiteral(" · ")
        + counted(qsizetype(readers.size()), "reader", "readers") + QStringLiteral(" · ")
        + counted(qsizetype(books.size()), "book", "books");
}

// Keeps the scope's order; Unread ignores the issue flag and Comments and Issues ignore read
// state.
std::vector<const Item *> filtered(const std::vector<const Item *> &scope, Filter filter)
{
    std::vector<const Item *> out;
    for (const Item *item : scope) {
        const bool keep = filter == Filter::All || (filter == Filter::Unread && item->unread)
            || (filter == Filter::Comments && !item->issue) || (filter == Filter::Issues && item->issue);
        if (keep)
            out.push_back(item);
    }
    return out;
}

// Items are bucketed by reader or book key, and the first item of each bucket sets the group
// title. Each group is sorted newest first, ties keeping input order, and its summary counts the
// distinct books or readers in it.
std::vector<Group> grouped(const std::vector<const Item *> &items, View view)
{
    const bool readers = view == View::Readers;
    std::map<QString, Group> groups;
    for (const Item *item : items) {
        const QString &key = readers ? item->reader_key : item->book_key;
        Group &group = groups[key];
        if (group.items.empty()) {
            group.key = key;
            group.title = readers ? item->reader_name : item->book_title;
        }
        group.items.push_back(item);
    }
    std::vector<Group> out;
    for (auto &[key, group] : groups) {
        std::stable_sort(
            group.items.begin(), group.items.end(), [](const Item *a, const Item *b) { return a->time > b->time; });
        std::set<QString> others;
        for (const Item *item : group.items)
            others.insert(readers ? item->book_key : item->reader_key);
        group.summary = counted(qsizetype(group.items.size()), "comment", "comments") + QStringLiteral(" · ")
            + (readers ? counted(qsizetype(others.size()), "book", "books")
                       : counted(qsizetype(others.size()), "reader", "readers"));
        out.push_back(std::move(group));
    }
    // Every group holds at least one item, so front() is its newest; groups with equal newest
    // times keep key order.
    std::stable_sort(out.begin(), out.end(),
        [](const Group &a, const Group &b) { return a.items.front()->time > b.items.front()->time; });
    return out;
}

} // namespace ombrine::inbox
