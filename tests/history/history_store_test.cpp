/*
 * Exercises HistoryStore, which keeps each document's versions in a SQLite file under its
 * directory, through append, listing, read, name, remove, forget and catalog. Each test builds a
 * store over a fresh temporary directory whose clock reads T0, appends projects built by the
 * shared fixtures, then checks the listed rows or the UserError message thrown. Some tests open
 * their own connection to edit rows directly, scoping it so it is dropped before the store is used
 * again. As called here, append takes the project, then a name, a note, a force flag and an
 * optional creation time.
 */
#include "history_fixtures.h"

#include "history/history_store.h"
#include "history/payload.h"

#include "common/errors.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::history;
using ombrine::test::insert_version;
using ombrine::test::manuscript_of;
using ombrine::test::text_block;
using ombrine::test::words;

namespace {

// Fixed start for the store's clock; the created times checked below are this value or small
// offsets from it.
constexpr double T0 = 1.8e9;

std::string project_id(const Project &project)
{
    return project.manifest["projectId"].get<std::string>();
}

class HistoryStoreTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    double clock = T0;
    // Declared after root so the temporary directory exists before the store is built on it, since
    // members initialise in declaration order. The clock lambda reads the member each time, so a
    // test could move time by assigning clock.
    HistoryStore store { root.filePath("data/history"), [this] { return clock; } };

    // Returns the UserError message, or "no error" so a comparison with an expected message fails
    // visibly; any other exception type propagates and fails the test.
    std::string expect_message(const std::function<void()> &call)
    {
        try {
            call();
        } catch (const UserError &error) {
            return error.message().toStdString();
        }
        return "no error";
    }
};

TEST_F(HistoryStoreTest, CreatesItsDatabaseWithTheSchema)
{
    EXPECT_TRUE(QFileInfo::exists(root.filePath("data/history/history.sqlite")));
    sql::Database database = store.connect();
    sql::Statement columns = database.prepare("SELECT name FROM pragma_table_info('versions') ORDER BY cid");
    std::vector<std::string> names;
    while (columns.step())
        names.push_back(columns.string(0));
    EXPECT_EQ(names,
        (std::vector<std::string> { "id", "document", "created", "fingerprint", "checksum", "payload", "words", "name",
            "note", "important", "added", "removed" }));
    // Opening the existing file again must not create versions, so the one-argument constructor
    // over the same directory sees an empty catalog.
    HistoryStore again(store.directory()); // a second instance over the same file
    EXPECT_TRUE(again.catalog().empty());
}

// An empty new project yields no version (nullopt). The first version holding a word is marked
// important, counts no added or removed words, and takes its time from the clock.
TEST_F(HistoryStoreTest, EmptyNewDocumentRecordsNothingUntilItHoldsAWord)
{
    Project project = new_project("book");
    EXPECT_FALSE(store.append(project).has_value());
    EXPECT_TRUE(store.listing(project_id(project)).empty());

    project.blocks.push_back(text_block("Once"));
    const auto first = store.append(project);
    ASSERT_TRUE(first.has_value());
    const auto listed = store.listing(project_id(project));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, *first);
    EXPECT_EQ(listed[0].words, 1);
    EXPECT_TRUE(listed[0].important);
    EXPECT_EQ(listed[0].added, 0);
    EXPECT_EQ(listed[0].removed, 0);
    EXPECT_EQ(listed[0].created, T0);
    EXPECT_EQ(store.read(project_id(project), *first), project);
}

TEST_F(HistoryStoreTest, EmptyDocumentWithANoteOrForcedIsRecorded)
{
    Project noted = new_project("book");
    noted.notes.push_back({ { "id", uid() }, { "text", "idea" } });
    EXPECT_TRUE(store.append(noted).has_value());
    EXPECT_TRUE(store.append(new_project("book"), {}, {}, true).has_value());
}

// Notes, a new block id and a bumped revision do not count as changes, so append hands back the
// newest id instead of recording; only the force flag adds a second row.
TEST_F(HistoryStoreTest, UnchangedManuscriptReturnsTheNewestVersion)
{
    Project project = manuscript_of(3, 10);
    const std::string first = *store.append(project);
    EXPECT_EQ(store.append(project), first);

    Project cosmetic = project;
    cosmetic.notes.push_back({ { "id", uid() }, { "text", "a note" } });
    cosmetic.blocks[1]["id"] = uid();
    cosmetic.manifest["revision"] = 4;
    EXPECT_EQ(store.append(cosmetic), first);

    const auto forced = store.append(cosmetic, {}, {}, true);
    EXPECT_NE(forced, first);
    EXPECT_EQ(store.listing(project_id(project)).size(), 2u);
}

// After the newest row's checksum is replaced, reading it fails, and the next append records a new
// version instead of treating the damaged one as identical.
TEST_F(HistoryStoreTest, DamagedNewestVersionDoesNotSuppressTheNextAppend)
{
    const Project project = manuscript_of(2, 5);
    const std::string first = *store.append(project);
    {
        sql::Database database = store.connect();
        database.prepare("UPDATE versions SET checksum = ? WHERE id = ?").bind_all(std::string(64, '0'), first).run();
    }
    EXPECT_EQ(expect_message([&] { store.read(project_id(project), first); }), INTEGRITY_FAILED);
    const auto second = store.append(project);
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*second, first);
    EXPECT_EQ(store.read(project_id(project), *second), project);
    // Counted from the words alone, as the damaged one cannot be compared.
    EXPECT_EQ(store.listing(project_id(project))[0].added, 0);
}

// One parameter case: a book of paragraphs by per_paragraph words, the number of leading
// paragraphs rewritten, and the expected importance.
struct Edit
{
    const char *name;
    int paragraphs;
    int per_paragraph;
    int rewritten; // paragraphs whose words are all replaced
    bool important;
};

class Importance : public HistoryStoreTest, public ::testing::WithParamInterface<Edit>
{
};

// Changed words are added plus removed. Small book: 249+249=498 is not important, 250+250=500 is.
// Ten-thousand-word book: 900+900=1800 is not, 1000+1000=2000 is, so the bar is not a fixed word
// count.
TEST_P(Importance, FollowsTheChangedWordCount)
{
    const Edit &edit = GetParam();
    Project project = manuscript_of(edit.paragraphs, edit.per_paragraph);
    store.append(project);
    for (int i = 0; i < edit.rewritten; ++i)
        project.blocks[std::size_t(i)]["runs"][0]["text"]
            = words(edit.per_paragraph, std::string("new").append(std::to_string(i)).append("w"));
    store.append(project);

    const auto listed = store.listing(project_id(project));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].added, edit.rewritten * edit.per_paragraph);
    EXPECT_EQ(listed[0].removed, edit.rewritten * edit.per_paragraph);
    EXPECT_EQ(listed[0].important, edit.important);
}

INSTANTIATE_TEST_SUITE_P(History, Importance,
    ::testing::Values(Edit { "small_book_249_each_way", 10, 249, 1, false },
        Edit { "small_book_250_each_way", 10, 250, 1, true },
        Edit { "ten_thousand_words_1800_changed", 100, 100, 9, false },
        Edit { "ten_thousand_words_2000_changed", 100, 100, 10, true }),
    [](const auto &info) { return std::string(info.param.name); });

// Adding an image run and its bytes changes no counts. A paragraph whose text changes counts
// whole: "p0w0 p0w1 p0w2 p0w3" to "p0w0 p0w1 changed" gives 4 removed and 3 added although two
// words stay. Totals: removed 4+4=8, added 2+3=5, words 4+3+2=9.
TEST_F(HistoryStoreTest, ChangeCountsFollowBlocksByTheirText)
{
    Project project = manuscript_of(3, 4);
    store.append(project);

    Project pictured = project;
    const std::string image = uid();
    pictured.blocks[0]["runs"].push_back({ { "image", { { "id", image }, { "width", 10 }, { "height", 10 } } } });
    pictured.extra["images/" + image] = "picture bytes";
    store.append(pictured);
    auto listed = store.listing(project_id(project));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].added, 0);
    EXPECT_EQ(listed[0].removed, 0);

    Project edited = pictured;
    edited.blocks.erase(edited.blocks.begin() + 1); // 4 words removed
    edited.blocks.push_back(text_block("two more")); // 2 words added
    edited.blocks[0]["runs"][0]["text"] = "p0w0 p0w1 changed"; // 4 removed, 3 added
    store.append(edited);
    listed = store.listing(project_id(project));
    EXPECT_EQ(listed[0].removed, 8);
    EXPECT_EQ(listed[0].added, 5);
    EXPECT_EQ(listed[0].words, 4 + 3 + 2);
}

// Versions appended at T0, T0+5, T0+5 and T0-5 list by created time, newest first; of the two at
// T0+5 the later append comes first. An unknown document lists nothing.
TEST_F(HistoryStoreTest, ListingIsNewestFirstAndTiesKeepInsertionOrder)
{
    const Project project = manuscript_of(1, 3);
    const std::string a = *store.append(project, {}, {}, true, T0);
    const std::string b = *store.append(project, {}, {}, true, T0 + 5);
    const std::string c = *store.append(project, {}, {}, true, T0 + 5);
    const std::string d = *store.append(project, {}, {}, true, T0 - 5);
    std::vector<std::string> ids;
    for (const auto &version : store.listing(project_id(project)))
        ids.push_back(version.id);
    EXPECT_EQ(ids, (std::vector<std::string> { c, b, a, d }));
    EXPECT_TRUE(store.listing(uid()).empty());
}

// A blank name is refused and leaves the row unnamed; names and notes are trimmed, and an unknown
// id or another document's id is refused. Append with a name stores it trimmed.
TEST_F(HistoryStoreTest, MilestonesAreNamedTrimmedAndCheckedForExistence)
{
    const Project project = manuscript_of(1, 3);
    const std::string document = project_id(project);
    const std::string id = *store.append(project);

    EXPECT_EQ(expect_message([&] { store.name(document, id, "   "); }), MILESTONE_NAME_NEEDED);
    EXPECT_TRUE(store.listing(document)[0].name.isEmpty());

    store.name(document, id, "  Draft one ", "  sent to the editor ");
    EXPECT_EQ(store.listing(document)[0].name, "Draft one");
    EXPECT_EQ(store.listing(document)[0].note, "sent to the editor");

    EXPECT_EQ(expect_message([&] { store.name(document, uid(), "Gone"); }), VERSION_UNAVAILABLE);
    EXPECT_EQ(expect_message([&] { store.name(uid(), id, "Other document"); }), VERSION_UNAVAILABLE);

    const auto named = store.append(project, "  Before restoring an earlier version ", {}, true);
    EXPECT_EQ(store.listing(document)[0].name, "Before restoring an earlier version");
    EXPECT_TRUE(store.listing(document)[0].important);
    EXPECT_TRUE(named.has_value());
}

// The catalog lists documents by their newest version (T0+20 before T0+10), with version counts
// and payload_bytes equal to the summed payload lengths. Removing an unknown id or another
// document's version, or forgetting an unknown document, changes nothing.
TEST_F(HistoryStoreTest, ReadRemoveForgetAndCatalog)
{
    const Project first = manuscript_of(2, 3);
    const Project second = manuscript_of(1, 2);
    const std::string a1 = *store.append(first, {}, {}, false, T0);
    const std::string a2 = *store.append(first, {}, {}, true, T0 + 10);
    const std::string b1 = *store.append(second, {}, {}, false, T0 + 20);

    EXPECT_EQ(expect_message([&] { store.read(project_id(second), a1); }), VERSION_UNAVAILABLE);
    EXPECT_EQ(expect_message([&] { store.read(project_id(first), uid()); }), VERSION_UNAVAILABLE);

    auto catalog = store.catalog();
    ASSERT_EQ(catalog.size(), 2u);
    EXPECT_EQ(catalog[0].document, project_id(second));
    EXPECT_EQ(catalog[0].newest, T0 + 20);
    EXPECT_EQ(catalog[1].document, project_id(first));
    EXPECT_EQ(catalog[1].versions, 2);
    {
        sql::Database database = store.connect();
        sql::Statement sum = database.prepare("SELECT sum(length(payload)) FROM versions WHERE document = ?");
        sum.bind(1, project_id(first));
        sum.step();
        EXPECT_EQ(catalog[1].payload_bytes, sum.int64(0));
    }

    store.remove(project_id(first), a2);
    store.remove(project_id(first), uid()); // nothing to remove
    store.remove(project_id(second), a1); // not this document's: kept
    EXPECT_EQ(store.listing(project_id(first)).size(), 1u);
    EXPECT_EQ(expect_message([&] { store.read(project_id(first), a2); }), VERSION_UNAVAILABLE);

    store.forget(project_id(second));
    store.forget(uid());
    catalog = store.catalog();
    ASSERT_EQ(catalog.size(), 1u);
    EXPECT_EQ(catalog[0].document, project_id(first));
    EXPECT_EQ(store.read(project_id(first), a1), first);
    (void)b1;
}

// The row now claims `other`, but the packed project still carries the original project id, so
// read reports OTHER_DOCUMENT instead of returning it.
TEST_F(HistoryStoreTest, ReadRefusesAVersionStoredUnderAnotherDocument)
{
    const Project project = manuscript_of(1, 3);
    const std::string id = *store.append(project);
    const std::string other = uid();
    {
        sql::Database database = store.connect();
        database.prepare("UPDATE versions SET document = ?").bind_all(other).run();
    }
    EXPECT_EQ(expect_message([&] { store.read(other, id); }), OTHER_DOCUMENT);
}

} // namespace
