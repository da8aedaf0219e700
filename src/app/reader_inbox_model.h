#pragma once

#include "common/json.h"
#include "reader_integration/reader_store.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QString>

#include <string>
#include <vector>

namespace ombrine::inbox {

// Everything the feedback inbox shows of a reader comment, derived from a
// stored record that came from someone else's device: every reader here
// tolerates missing and mistyped keys and falls back to a stated default.

inline constexpr int CONTEXT_LIMIT = 900;
inline constexpr int PREVIEW_LIMIT = 76;
// The detail panel shows at most this much of a comment; more is never laid out.
inline constexpr int BODY_LIMIT = 20000;
inline constexpr const char *ACCENT = "#ef6c23";

// A text member converted no further than `limit` bytes (outside records may
// hold megabytes that are only ever shown cut); empty when absent or not text.
QString text_of(const Json &object, const char *key, size_t limit = 256 * 1024);

QString reader_name(const Json &comment);
// "id:" + the reader id, else "name:" + the case-folded name.
QString reader_key(const Json &comment);
QString book_title(const Json &comment);
// The document id, else "title:" + the case-folded title.
QString book_key(const Json &comment);
// Submitted, else created, in local time; `now` when neither parses.
QDateTime comment_time(const Json &comment, const QDateTime &now);
// From the record's own name ("?" without one).
QString initials(const Json &comment);
QString initials_of(const QString &name);

struct Kind
{
    QString name; // "Comment", "Possible typo", …
    QString body;
};
Kind kind_and_body(const Json &comment);
bool is_issue(const QString &kind);
// The commented passage, trimmed and cut at CONTEXT_LIMIT.
QString context(const Json &comment);
// One line for the list row.
QString preview(const Kind &kind);
// The detail panel's feedback text.
QString detail_text(const Kind &kind);

struct KindColours
{
    QColor text;
    QColor background;
    QColor border;
};
KindColours kind_colours(const QString &kind);

// "3:07 PM" and "Jan 5, 2026 at 3:07 PM", whatever the locale.
QString clock_time(const QDateTime &time);
QString long_date(const QDateTime &time);

QString unread_badge(int unread); // "{n} unread" or "All caught up"
QString bell_count(int unread); // "" without unread, "9+" from ten on
QString bell_tooltip(int unread);

// "1 item", "2 readers" …
QString counted(qsizetype count, const char *singular, const char *plural);

struct Item
{
    std::string id;
    Json comment;
    bool unread = false;
    QString reader_key;
    QString reader_name;
    QString book_key;
    QString book_title;
    QDateTime time;
    Kind kind;
    bool issue = false;
};
Item derive(const reader::Notification &notification, const QDateTime &now);
std::vector<Item> derive_all(const std::vector<reader::Notification> &notifications, const QDateTime &now);

// Changes whenever anything the inbox shows of the notifications changes.
QByteArray identity(const std::vector<reader::Notification> &notifications);

enum class Filter { All, Unread, Comments, Issues };
enum class View { Readers, Books };

struct Counts
{
    int all = 0;
    int unread = 0;
    int comments = 0;
    int issues = 0;
};

struct Choice
{
    QString key;
    QString title;
};
// One entry per distinct reader or book, sorted by case-folded title.
std::vector<Choice> reader_choices(const std::vector<Item> &items);
std::vector<Choice> book_choices(const std::vector<Item> &items);

// An empty key keeps every reader or book.
std::vector<const Item *> in_scope(const std::vector<Item> &items, const QString &reader, const QString &book);
Counts count(const std::vector<const Item *> &scope);
QString scope_summary(const std::vector<const Item *> &scope);
std::vector<const Item *> filtered(const std::vector<const Item *> &scope, Filter filter);

struct Group
{
    QString key;
    QString title;
    QString summary; // "3 comments · 2 books"
    std::vector<const Item *> items; // newest first
};
// Groups ordered by their newest comment.
std::vector<Group> grouped(const std::vector<const Item *> &items, View view);

} // namespace ombrine::inbox
