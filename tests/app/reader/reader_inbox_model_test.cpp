/*
 * Tests the pure helpers that turn reader-comment JSON records into inbox display data, and the
 * review log that records the writer's answers to those comments. A table of KindCase rows drives
 * kind_and_body, is_issue and preview together, so each row shows how one comment shape is
 * labelled, trimmed and previewed. Other tests cover reader and book keys, names, initials, the
 * quoted passage, locale-independent times and the bell and badge texts. Notifications are then
 * run through derive_all, in_scope, count, filtered and grouped in that order. The review test
 * runs its steps in sequence on one settings object, so each step sees the state the previous one
 * wrote.
 */
#include "app/reader_inbox_model.h"
#include "app/reader_review.h"

#include <gtest/gtest.h>

using namespace ombrine;

namespace {

// One table row: the input comment record and the kind, body, issue flag and preview expected from
// it; `name` also names the generated test.
struct KindCase
{
    const char *name;
    Json comment;
    const char *kind;
    const char *body;
    bool issue;
    const char *preview;
};

// gtest uses this to print a failing parameter as its case name instead of dumping the whole
// struct.
void PrintTo(const KindCase &c, std::ostream *out)
{
    *out << c.name;
}

class KindDerivation : public ::testing::TestWithParam<KindCase>
{
};

TEST_P(KindDerivation, ReadsTheLabelledFirstLineOrTheRecord)
{
    const KindCase &c = GetParam();
    // One derivation feeds all four checks, so preview is tested on the same Kind that
    // kind_and_body produced.
    const inbox::Kind kind = inbox::kind_and_body(c.comment);
    EXPECT_EQ(kind.name.toStdString(), c.kind);
    EXPECT_EQ(kind.body.toStdString(), c.body);
    EXPECT_EQ(inbox::is_issue(kind.name), c.issue);
    EXPECT_EQ(inbox::preview(kind).toStdString(), c.preview);
}

// Longer than the preview limit: the body keeps all 80 characters while the preview is cut and
// ends in "...".
const std::string LONG = std::string(80, 'a');

// The rows show the rules: an emoji prefix, with or without its variation selector, maps to a
// canonical label whatever its case or synonym ("unclear" becomes "Confusing"); the body is
// trimmed and its line breaks become spaces in the preview; an empty body previews as "Flagged as"
// plus the lowercased label, or "Reader comment" for a plain Comment; feedback_type supplies the
// kind when there is no labelled line; a non-string "kind" is ignored; an unrecognised first line
// stays part of the body.
INSTANTIATE_TEST_SUITE_P(Labels, KindDerivation,
    ::testing::Values(KindCase { "TypoWithEmoji", { { "comment", "📝 Possible typo\nTeh river ran." } }, "Possible typo",
                          "Teh river ran.", true, "Teh river ran." },
        // The pencil with its variation selector, then without one.
        KindCase { "PencilWithSelector", { { "comment", "✏️ Typo\n  their/there  " } }, "Possible typo",
            "their/there", true, "their/there" },
        KindCase {
            "PencilBare", { { "comment", "✏ suggestion\nCut this." } }, "Suggestion", "Cut this.", false, "Cut this." },
        KindCase { "HeartWithSelector", { { "comment", "❤️ Loved this" } }, "Loved this", "", false,
            "Flagged as loved this" },
        KindCase { "WarningNeedsWork", { { "comment", "⚠️ NEEDS WORK\nSlow.\nVery slow." } }, "Needs work",
            "Slow.\nVery slow.", true, "Slow. Very slow." },
        KindCase { "UnclearIsConfusing", { { "comment", "❓ unclear\nWho speaks?" } }, "Confusing", "Who speaks?", true,
            "Who speaks?" },
        KindCase { "EmptyComment", { { "comment", "💬 Comment" } }, "Comment", "", false, "Reader comment" },
        KindCase { "RecordKind", { { "comment", "The tense shifts." }, { "feedback_type", "grammar error" } },
            "Grammar error", "The tense shifts.", true, "The tense shifts." },
        KindCase {
            "MistypedKindFallsBack", { { "comment", "Plain." }, { "kind", 7 } }, "Comment", "Plain.", false, "Plain." },
        KindCase {
            "UnknownLabelStaysText", { { "comment", "Wow\nsecond" } }, "Comment", "Wow\nsecond", false, "Wow second" },
        KindCase { "NoCommentAtAll", Json::object(), "Comment", "", false, "Reader comment" },
        KindCase { "PreviewCut", { { "comment", LONG } }, "Comment", LONG.c_str(), false,
            "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa..." }),
    [](const auto &info) { return std::string(info.param.name); });

// The reader key prefers the id, and the camelCase readerId is accepted, giving "id:r-1". The name
// is trimmed at the ends but keeps its inner double space. Initials take the first letters of the
// first two words, or the first two letters of a single word, uppercased. A blank name gives "?".
// Without a document_id, the book key is "title:" plus the lowercased title.
TEST(InboxDerivation, KeysNamesAndInitialsFallBack)
{
    const Json named { { "reader_name", "  Ada  Lovelace " }, { "readerId", "r-1" }, { "document_title", "Tide" } };
    EXPECT_EQ(inbox::reader_key(named), QStringLiteral("id:r-1"));
    EXPECT_EQ(inbox::reader_name(named), QStringLiteral("Ada  Lovelace"));
    EXPECT_EQ(inbox::initials(named), QStringLiteral("AL"));
    EXPECT_EQ(inbox::book_key(named), QStringLiteral("title:tide"));
    EXPECT_EQ(inbox::initials_of(QStringLiteral("cher")), QStringLiteral("CH"));
    EXPECT_EQ(inbox::initials_of(QStringLiteral("  ")), QStringLiteral("?"));

    // A non-string name falls back to "Unknown reader", and the key is then "name:" plus that name
    // lowercased, yet the initials stay "?" rather than coming from the fallback name. A null
    // document_id with no title gives the untitled fallback, while a string document_id is used as
    // the key unchanged.
    const Json anonymous { { "reader_name", 12 }, { "document_id", nullptr } };
    EXPECT_EQ(inbox::reader_name(anonymous), QStringLiteral("Unknown reader"));
    EXPECT_EQ(inbox::reader_key(anonymous), QStringLiteral("name:unknown reader"));
    EXPECT_EQ(inbox::initials(anonymous), QStringLiteral("?"));
    EXPECT_EQ(inbox::book_title(anonymous), QStringLiteral("Untitled manuscript"));
    EXPECT_EQ(inbox::book_key(Json { { "document_id", "d-9" } }), QStringLiteral("d-9"));
}

TEST(InboxDerivation, ContextIsTheFirstNonBlankPassageCutAtNineHundred)
{
    // A blank selected_text is skipped in favour of the next field, which is trimmed.
    EXPECT_EQ(
        inbox::context(Json { { "selected_text", "  " }, { "quote", "  the quay  " } }), QStringLiteral("the quay"));
    // Two million characters are cut to 900 in total, counting the trailing "...".
    const QString cut = inbox::context(Json { { "selected_text", std::string(2'000'000, 'x') } });
    EXPECT_EQ(cut.size(), 900);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("xxx...")));
    // Exactly 900 characters is within the limit, so it is returned whole, without "...".
    EXPECT_EQ(inbox::context(Json { { "passage", std::string(900, 'y') } }).size(), 900);
    EXPECT_FALSE(inbox::context(Json { { "passage", std::string(900, 'y') } }).endsWith(QStringLiteral("...")));
}

TEST(InboxDerivation, TimesReadTheSameInEveryLocale)
{
    // The previous default is saved and restored, so the German locale does not leak into later
    // tests; EXPECT failures do not stop the test, so the restore still runs.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime afternoon(QDate(2026, 1, 5), QTime(15, 7));
    // Despite the German default, the output is a 12-hour English clock; hour 0 becomes 12 AM and
    // noon becomes 12 PM.
    EXPECT_EQ(inbox::clock_time(afternoon), QStringLiteral("3:07 PM"));
    EXPECT_EQ(inbox::long_date(afternoon), QStringLiteral("Jan 5, 2026 at 3:07 PM"));
    EXPECT_EQ(inbox::clock_time(QDateTime(QDate(2026, 12, 25), QTime(0, 5))), QStringLiteral("12:05 AM"));
    EXPECT_EQ(inbox::clock_time(QDateTime(QDate(2026, 12, 25), QTime(12, 0))), QStringLiteral("12:00 PM"));
    QLocale::setDefault(previous);

    const QDateTime now = QDateTime::currentDateTime();
    // An ISO timestamp with an offset is parsed to the same UTC instant, unparseable text returns
    // the `now` passed in, and created_at is read when submitted_at is absent.
    const QDateTime parsed = inbox::comment_time(Json { { "submitted_at", "2026-01-05T15:07:00+00:00" } }, now);
    EXPECT_EQ(parsed.toUTC(), QDateTime(QDate(2026, 1, 5), QTime(15, 7), Qt::UTC));
    EXPECT_EQ(inbox::comment_time(Json { { "submitted_at", "yesterday" } }, now), now);
    EXPECT_EQ(inbox::comment_time(Json { { "created_at", "2026-01-05T15:07:00Z" } }, now).toUTC().time().hour(), 15);
}

TEST(InboxDerivation, BellAndBadgeTexts)
{
    // The bell shows nothing at zero and caps its count at "9+" above nine, while the tooltip and
    // badge show the full number.
    EXPECT_EQ(inbox::bell_count(0), QString());
    EXPECT_EQ(inbox::bell_count(9), QStringLiteral("9"));
    EXPECT_EQ(inbox::bell_count(12), QStringLiteral("9+"));
    EXPECT_EQ(inbox::bell_tooltip(0), QStringLiteral("Reader feedback"));
    EXPECT_EQ(inbox::bell_tooltip(12), QStringLiteral("Reader feedback · 12 unread"));
    EXPECT_EQ(inbox::unread_badge(12), QStringLiteral("12 unread"));
    EXPECT_EQ(inbox::unread_badge(0), QStringLiteral("All caught up"));
    EXPECT_EQ(inbox::kind_colours(QStringLiteral("Possible typo")).text, QColor(0x2563eb));
    EXPECT_EQ(inbox::kind_colours(QStringLiteral("Needs work")).background, QColor(0xfff5f4));
    // An unknown kind still gets a palette, checked here through its border colour.
    EXPECT_EQ(inbox::kind_colours(QStringLiteral("Whatever")).border, QColor(0xfed7aa));
}

// The same string serves as reader id and name, and as document id and title, so the scope key for
// a reader is "id:" followed by that argument.
reader::Notification note(
    const char *id, const char *reader, const char *book, const char *time, bool unread, const char *text = "Fine.")
{
    return { Json { { "comment_id", id }, { "reader_id", reader }, { "reader_name", reader }, { "document_id", book },
                 { "document_title", book }, { "submitted_at", time }, { "comment", text } },
        unread };
}

TEST(InboxDerivation, ScopesFiltersAndGroups)
{
    // Three notes come from one reader across two books and one from a second reader; only the
    // second note carries a typo label, and the first, third and fourth are unread.
    const std::vector<reader::Notification> notes { note("1", "Mia", "Tide", "2026-01-05T10:00:00Z", true),
        note("2", "Mia", "Atlas", "2026-01-06T10:00:00Z", false, "📝 Typo\nteh"),
        note("3", "Mia", "Tide", "2026-01-04T10:00:00Z", true), note("4", "Bo", "Tide", "2026-01-07T10:00:00Z", true) };
    const std::vector<inbox::Item> items = inbox::derive_all(notes, QDateTime::currentDateTime());
    // Empty reader and book keys place no restriction, so all four items are in scope.
    const auto all = inbox::in_scope(items, {}, {});
    EXPECT_EQ(inbox::scope_summary(all), QStringLiteral("4 items · 2 readers · 2 books"));
    // Reader groups are ordered by newest comment, so the second reader's single, newest note puts
    // that group first. Inside the first reader's group the newest item, id "2", leads.
    const auto groups = inbox::grouped(all, inbox::View::Readers);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].title, QStringLiteral("Bo")); // newest comment first
    EXPECT_EQ(groups[1].summary, QStringLiteral("3 comments · 2 books"));
    EXPECT_EQ(groups[1].items.front()->id, "2");

    const auto mia = inbox::in_scope(items, QStringLiteral("id:Mia"), {});
    // For the first reader: 3 items, 2 unread (ids 1 and 3), 1 issue (the typo) and the remaining
    // 2 plain comments.
    const inbox::Counts counts = inbox::count(mia);
    EXPECT_EQ(counts.all, 3);
    EXPECT_EQ(counts.unread, 2);
    EXPECT_EQ(counts.issues, 1);
    EXPECT_EQ(counts.comments, 2);
    // Filtering works on the scoped list, so the unread filter never brings in the other reader's
    // unread note.
    for (const inbox::Item *item : inbox::filtered(mia, inbox::Filter::Unread))
        EXPECT_EQ(item->reader_name, QStringLiteral("Mia"));
    EXPECT_EQ(
        inbox::scope_summary(inbox::in_scope(items, QStringLiteral("id:Nobody"), {})), QStringLiteral("No feedback"));
    // Book choices are ordered by title, so Atlas comes before Tide even though Tide has more and
    // newer notes.
    const auto books = inbox::book_choices(items);
    ASSERT_EQ(books.size(), 2u);
    EXPECT_EQ(books[0].title, QStringLiteral("Atlas"));
    // The Tide group comes first because it holds the newest note, and it gathers three comments
    // from two readers.
    EXPECT_EQ(inbox::grouped(all, inbox::View::Books)[0].summary, QStringLiteral("3 comments · 2 readers"));
}

TEST(ReaderReview, ANewReaderReplyReopensWhatTheWriterResolved)
{
    // The review entry starts as a string rather than a map, and record must still succeed on it.
    Json settings { { "readerCommentReview", "not a map" } };
    const Json row { { "id", "c1" }, { "status", "open" }, { "latestReaderReply", nullptr },
        { "replies", Json::array() } };
    ASSERT_TRUE(review::record(settings, row, "resolve", ""));
    EXPECT_EQ(review::decorate(row, settings)["status"], "resolved");

    // The resolution was recorded when the row named no reader reply; a row that now names reply
    // r2 shows reader_replied, so the new reply reopens the comment.
    const Json replied { { "id", "c1" }, { "status", "reader_replied" }, { "latestReaderReply", "r2" },
        { "replies", Json::array({ { { "id", "r2" }, { "role", "reader" }, { "text", "But why?" } } }) } };
    EXPECT_EQ(review::decorate(replied, settings)["status"], "reader_replied");

    // The reply text is trimmed before it is stored, appended after the reader's reply and moves
    // the status to awaiting_reader.
    ASSERT_TRUE(review::record(settings, replied, "reply", "  Because.  "));
    const Json decorated = review::decorate(replied, settings);
    EXPECT_EQ(decorated["status"], "awaiting_reader");
    ASSERT_EQ(decorated["replies"].size(), 2u);
    EXPECT_EQ(decorated["replies"][1]["text"], "Because.");
    // reply_id finds the stored reply by comment id and text; the trailing space in the query does
    // not prevent the match, while different text finds nothing.
    EXPECT_EQ(review::reply_id(settings, "c1", "Because. "), decorated["replies"][1]["id"].get<std::string>());
    EXPECT_FALSE(review::reply_id(settings, "c1", "Something else"));
    // A blank reply and an unknown action are both refused.
    EXPECT_FALSE(review::record(settings, replied, "reply", "   "));
    EXPECT_FALSE(review::record(settings, replied, "archive", ""));

    // Handing over with success false and an error leaves the reply pending, with its action and
    // trimmed text. Success true with no error clears the pending list and removes syncError from
    // the entry.
    review::set_handed_over(settings, "c1", false, "locked");
    const auto pending = review::pending(settings);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].action, "reply");
    EXPECT_EQ(pending[0].text, "Because.");
    review::set_handed_over(settings, "c1", true, "");
    EXPECT_TRUE(review::pending(settings).empty());
    EXPECT_FALSE(settings["readerCommentReview"]["c1"].contains("syncError"));
}

} // namespace
