/*
 * Tests the pure helpers behind the notes list. They create note and tombstone records, filter
 * rows by kind and status, and map statuses to labels, groups and colours. They also order entries
 * by position and turn row JSON into captions, reply threads and reader names. Rows are plain JSON
 * objects. An Entry holds a pointer to its row, an optional on-page y and a sort position, so each
 * row must outlive the entries that point at it. Fields of the wrong JSON type are expected to
 * give defaults, which several cases check.
 */
#include "app/note_rows.h"
#include "common/ids.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace ombrine::notes {
namespace {

TEST(NoteRecord, NewNotesAreTrimmedWithAFreshIdAndEqualStamps)
{
    const Json anchor = { { "blockId", "b" }, { "offset", 2 }, { "affinity", "after" } };
    // Leading and trailing spaces, newlines and tabs are trimmed; the inner spaces stay.
    const Json note = new_note(QStringLiteral("  \n Check the tide tables\t "), anchor);
    EXPECT_EQ(note["text"], "Check the tide tables");
    EXPECT_TRUE(parses_as_uuid(note["id"].get<std::string>()));
    // In the 36-character canonical UUID text, index 14 is the version digit.
    EXPECT_EQ(note["id"].get<std::string>()[14], '4'); // version 4
    EXPECT_NE(note["id"], new_note(QStringLiteral("x"), anchor)["id"]);
    // A new note's created and modified stamps are the same value.
    EXPECT_EQ(note["created"], note["modified"]);
    EXPECT_EQ(note["anchor"], anchor);
    // A tombstone holds only three keys: id, kind and a UTC modified stamp ending in +00:00.
    const Json tombstone = note_tombstone("n1");
    EXPECT_EQ(tombstone["id"], "n1");
    EXPECT_EQ(tombstone["kind"], "note");
    EXPECT_TRUE(tombstone["modified"].get<std::string>().ends_with("+00:00"));
    EXPECT_EQ(tombstone.size(), 3u);
}

// Builds a minimal row with a fresh id; a null type or status leaves that key out entirely.
Json row(const char *type, const char *status = nullptr)
{
    Json made = { { "id", uid() }, { "text", "t" } };
    if (type)
        made["type"] = type;
    if (status)
        made["status"] = status;
    return made;
}

struct FilterCase
{
    const char *filter;
    // Which of the rows below it keeps, as a string of 0/1.
    const char *kept;
};

class Filters : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(Filters, KeepTheirRows)
{
    Json orphaned = row(nullptr);
    orphaned["orphaned"] = true;
    // Eleven rows, and the kept string is read in this order. A y of nullopt means the row was not
    // located on the page.
    const std::vector<std::pair<Json, std::optional<double>>> rows = {
        { row(nullptr), 10.0 }, // my note
        { row(PUBLISHING_CHECK), 10.0 }, { row(READER_COMMENT), 10.0 }, // no status: open
        { row(READER_COMMENT, "reader_replied"), 10.0 }, { row(READER_COMMENT, "clarification_requested"), 10.0 },
        { row(READER_COMMENT, "accepted"), 10.0 }, { row(READER_COMMENT, "rejected"), 10.0 },
        { row(READER_COMMENT, "someday"), 10.0 }, // unknown status
        { row(nullptr), std::nullopt }, // mine, not located
        { row(READER_COMMENT), std::nullopt }, // reader, not located
        { orphaned, 10.0 }, // a stale place, but orphaned
    };
    std::string kept;
    for (const auto &[each, y] : rows)
        kept += keeps(QString::fromUtf8(GetParam().filter), Entry { &each, y, 0 }) ? '1' : '0';
    EXPECT_EQ(kept, GetParam().kept);
}

// "mine" keeps rows 1, 9 and 11, the three without a type. "unattached" keeps both unlocated rows
// and the orphaned one even though it has a y. The publishing check is kept only by "all" and the
// empty filter. The unknown status stays under "reader" but falls out of every status filter.
INSTANTIATE_TEST_SUITE_P(Notes, Filters,
    ::testing::Values(FilterCase { "all", "11111111111" }, FilterCase { "", "11111111111" },
        FilterCase { "mine", "10000000101" }, FilterCase { "reader", "00111111010" },
        FilterCase { "needs_response", "00110000010" }, FilterCase { "awaiting_reader", "00001000000" },
        FilterCase { "resolved", "00000100000" }, FilterCase { "dismissed", "00000010000" },
        FilterCase { "unattached", "00000000111" }),
    [](const auto &info) { return *info.param.filter ? std::string(info.param.filter) : std::string("none"); });

struct StatusCase
{
    const char *status;
    const char *shown;
    StatusGroup group;
    bool finished;
    // Plain 0xRRGGBB with no alpha byte; QColor's QRgb constructor makes it opaque.
    unsigned accent;
};

class Statuses : public ::testing::TestWithParam<StatusCase>
{
};

TEST_P(Statuses, ShowGroupAndColour)
{
    const QString status = QString::fromUtf8(GetParam().status);
    EXPECT_EQ(status_shown(status), QString::fromUtf8(GetParam().shown));
    EXPECT_EQ(status_group(status), GetParam().group);
    EXPECT_EQ(status_finished(status), GetParam().finished);
    EXPECT_EQ(card_accent(status), QColor(GetParam().accent));
}

// Ten raw statuses fall into four groups. An unknown status is shown with underscores turned to
// spaces and each word capitalised. It gets group None, counts as unfinished and takes the open
// accent.
INSTANTIATE_TEST_SUITE_P(Vocabulary, Statuses,
    ::testing::Values(StatusCase { "open", "Open", StatusGroup::NeedsResponse, false, 0x9b1c1c },
        StatusCase { "needs_response", "Needs response", StatusGroup::NeedsResponse, false, 0x9b1c1c },
        StatusCase { "reader_replied", "Needs response", StatusGroup::NeedsResponse, false, 0x9b1c1c },
        StatusCase { "awaiting_reader", "Awaiting reader", StatusGroup::AwaitingReader, false, 0x9a6a20 },
        StatusCase { "clarification_requested", "Awaiting reader", StatusGroup::AwaitingReader, false, 0x9a6a20 },
        StatusCase { "resolved", "Resolved", StatusGroup::Resolved, true, 0x3b8b50 },
        StatusCase { "accepted", "Resolved", StatusGroup::Resolved, true, 0x3b8b50 },
        StatusCase { "dismissed", "Dismissed", StatusGroup::Dismissed, true, 0x8d5555 },
        StatusCase { "rejected", "Dismissed", StatusGroup::Dismissed, true, 0x8d5555 },
        StatusCase { "needs_second_look", "Needs Second Look", StatusGroup::None, false, 0x9b1c1c }),
    [](const auto &info) { return std::string(info.param.status); });

TEST(Statuses, RowsWithoutAStatusAreOpenAndListColoursFollowThePalette)
{
    // A status that is not a string counts as open, as a missing one does.
    EXPECT_EQ(row_status(Json { { "status", 3 } }), QStringLiteral("open"));
    EXPECT_EQ(row_status(Json::object()), QStringLiteral("open"));
    // The boolean selects the other shade of the same status colour, as 0x2f7d43 against 0x72b67e
    // for resolved shows.
    EXPECT_EQ(list_colour(QStringLiteral("resolved"), false), QColor(0x2f7d43));
    EXPECT_EQ(list_colour(QStringLiteral("resolved"), true), QColor(0x72b67e));
    EXPECT_EQ(list_colour(QStringLiteral("open"), true), QColor(0xd36b6b));
}

TEST(Order, ByPositionStableOnTiesWithUnattachedLast)
{
    // Infinity is the position of unattached entries, so they sort after every finite one.
    const double nowhere = std::numeric_limits<double>::infinity();
    // A deque keeps earlier elements in place on push_back, so the row pointers held by entries
    // stay valid; a vector could reallocate and leave them dangling.
    std::deque<Json> rows;
    std::vector<Entry> entries;
    auto add = [&](const char *text, double position) {
        rows.push_back(Json { { "id", text }, { "text", text } });
        entries.push_back({ &rows.back(), std::nullopt, position });
    };
    add("stored-unattached", nowhere);
    add("stored-late", 40);
    add("stored-first", 5);
    add("stored-tie", 20);
    add("publishing-tie", 20);
    add("publishing-unattached", nowhere);
    add("reader-tie", 20);
    add("reader-unattached", nowhere);
    // Expected: 5 first, then the three 20s in insertion order, then 40, then the three infinities
    // in insertion order, so ties never swap.
    order(entries);
    std::vector<std::string> ids;
    for (const Entry &entry : entries)
        ids.push_back((*entry.row)["id"]);
    EXPECT_EQ(ids,
        (std::vector<std::string> { "stored-first", "stored-tie", "publishing-tie", "reader-tie", "stored-late",
            "stored-unattached", "publishing-unattached", "reader-unattached" }));
}

TEST(Caption, UnattachedPrefixPlainTextAndNoNonTextFromPackages)
{
    const Json markup = { { "text", "<img src=x onerror=alert(1)> <a href='file:///etc'>here</a>" } };
    // The markup comes back character for character as plain text; false adds the "Unattached · "
    // prefix in front.
    EXPECT_EQ(caption(markup, true), QString::fromStdString(markup["text"]));
    EXPECT_EQ(caption(markup, false), QStringLiteral("Unattached · ") + QString::fromStdString(markup["text"]));
    // A non-string text gives an empty caption; with the prefix, only the prefix remains.
    EXPECT_EQ(caption(Json { { "text", 42 } }, true), QString());
    EXPECT_EQ(caption(Json { { "text", { { "html", "<b>" } } } }, false), QStringLiteral("Unattached · "));
    EXPECT_EQ(row_text(Json { { "text", nullptr } }), QString());
}

TEST(Caption, AMegabyteOfTextIsCutWithoutSplittingACharacter)
{
    std::string huge;
    // Repeats ASCII, an emoji that takes a surrogate pair and an accented letter until the text
    // passes a million bytes.
    while (huge.size() < 1'000'000)
        huge += "tide 🌊 é ";
    const QString shown = caption(Json { { "text", huge } }, true);
    // The length may be one under or over CAPTION_LIMIT, allowing for the ellipsis and a cut moved
    // back to avoid splitting a pair. The character before the ellipsis must not be a lone high
    // surrogate.
    EXPECT_LE(shown.size(), CAPTION_LIMIT + 1);
    EXPECT_GE(shown.size(), CAPTION_LIMIT - 1);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…")));
    EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
    EXPECT_FALSE(shown.at(shown.size() - 2).isHighSurrogate());
    EXPECT_EQ(caption(Json { { "text", "short" } }, true), QStringLiteral("short"));
}

struct ThreadCase
{
    const char *name;
    Json row;
    std::vector<const char *> lines;
};

class Threads : public ::testing::TestWithParam<ThreadCase>
{
};

TEST_P(Threads, ReadAsWhoSaidWhat)
{
    std::vector<QString> expected;
    for (const char *line : GetParam().lines)
        expected.push_back(QString::fromUtf8(line));
    EXPECT_EQ(thread_lines(GetParam().row), expected);
}

// "author" or source "Writer" reads as You; role "reader" takes the row's readerName. name or
// author_name is used as given, and a bare string reply is labelled Reply. Replies whose text is
// blank after trimming are skipped. A replies value that is not a list gives no lines, and a lone
// author_reply becomes one You line.
INSTANTIATE_TEST_SUITE_P(Replies, Threads,
    ::testing::Values(
        ThreadCase { "RolesAndNames",
            { { "readerName", "Ada" },
                { "replies",
                    { { { "role", "author" }, { "text", " Thanks " } }, { { "role", "reader" }, { "text", "Sure" } },
                        { { "source", "Writer" }, { "text", "Noted" } }, { { "name", "Bea" }, { "text", "Hm" } },
                        { { "author_name", "Cy" }, { "text", "Ok" } }, { { "role", "reader" }, { "text", "  " } },
                        "plain" } } },
            { "You: Thanks", "Ada: Sure", "You: Noted", "Bea: Hm", "Cy: Ok", "Reply: plain" } },
        ThreadCase { "OlderSingleReply", { { "author_reply", "Fixed it" } }, { "You: Fixed it" } },
        ThreadCase {
            "NameFallsBackToBetaReader", { { "replies", { { { "text", "Yes" } } } } }, { "Beta reader: Yes" } },
        ThreadCase { "NoReplies", { { "replies", "not a list" } }, {} }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReaderName, FirstPresentKeyWins)
{
    // readerName wins over reader when both are present. A non-string reader_name is passed over
    // for author, and with no usable key the name is "Beta reader".
    EXPECT_EQ(reader_name(Json { { "reader", "Zed" }, { "readerName", "Ada" } }), QStringLiteral("Ada"));
    EXPECT_EQ(reader_name(Json { { "reader_name", 7 }, { "author", "Bo" } }), QStringLiteral("Bo"));
    EXPECT_EQ(reader_name(Json::object()), QStringLiteral("Beta reader"));
}

} // namespace
} // namespace ombrine::notes
