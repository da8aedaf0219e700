/*
 * Tests for RecoveryStore, which keeps one SQLite slot per project id. Each slot holds
 * checkpointed components plus a state table with keys such as resolved, manualPath and modified.
 * The fixture gives the store a temporary root and a fixed clock. The helpers read slot databases
 * directly, add triggers that log or abort component writes, and rebuild projects the way a reader
 * does. The tests cover slot naming, staleness against the saved file, candidate ordering,
 * incremental rewrites, failed and interrupted checkpoints, and damaged or mismatched slots.
 */
#include "fixtures.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/sqlite.h"
#include "model/package.h"
#include "model/recovery.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace ombrine;
using ombrine::test::paragraph;
using ombrine::test::sample_project;

namespace {

// The store stamps every checkpoint with this fixed time, so the staleness cases can place a saved
// file's modified time before, at or after it.
constexpr const char *SLOT_TIME = "2026-03-01T12:00:00+00:00";

std::string project_id(const Project &project)
{
    return project.manifest["projectId"].get<std::string>();
}

// The project as any reader rebuilds it from its components (notes in entry order).
Project rebuilt(const Project &project)
{
    // Going through components puts notes in entry-name order, as the store returns them, so
    // comparisons do not depend on the sample's note order.
    const Components parts = components(project);
    return from_components(ComponentMap(parts.begin(), parts.end()));
}

std::string block_entry(const Json &block)
{
    return "blocks/" + block["id"].get<std::string>() + ".json";
}

// Records the component names every later checkpoint inserts or deletes, through
// triggers that live in the slot itself.
void watch_writes(const QString &slot)
{
    // Only inserts and deletes on components are logged, each tagged with the component name.
    sql::Database database(slot);
    database.execute("CREATE TABLE writes (what TEXT, name TEXT)");
    database.execute("CREATE TRIGGER wrote AFTER INSERT ON components BEGIN "
                     "INSERT INTO writes VALUES ('write', new.name); END");
    database.execute("CREATE TRIGGER deleted AFTER DELETE ON components BEGIN "
                     "INSERT INTO writes VALUES ('delete', old.name); END");
}

// A multiset is used so that a name written twice would be counted twice.
std::multiset<std::string> writes(const QString &slot, const std::string &what)
{
    sql::Database database(slot, sql::Database::Mode::ReadOnly);
    sql::Statement rows = database.prepare("SELECT name FROM writes WHERE what = ?");
    rows.bind(1, what);
    std::multiset<std::string> names;
    while (rows.step())
        names.insert(rows.string(0));
    return names;
}

std::string state_value(const QString &slot, const std::string &key)
{
    sql::Database database(slot, sql::Database::Mode::ReadOnly);
    sql::Statement row = database.prepare("SELECT value FROM state WHERE key = ?");
    row.bind(1, key);
    // Returns an empty string when the key has no row.
    return row.step() ? row.string(0) : std::string();
}

class RecoveryTest : public ::testing::Test
{
protected:
    QTemporaryDir root;
    // The clock lambda makes every checkpoint time equal to SLOT_TIME.
    RecoveryStore store { root.filePath("data/recovery"), [] { return std::string(SLOT_TIME); } };
    Project project = sample_project();

    QString saved_path() const { return root.filePath("book.omd"); }

    // The project as saved, then edited past that save.
    Project edited_after_save()
    {
        // The file is saved first, so it holds the original revision. The edit raises revision to
        // 1, gets a new revisionId, points back through parentRevisionId and adds a block, so the
        // slot is ahead of the file.
        safe_save(saved_path(), project);
        Project edited = project;
        edited.manifest["revision"] = 1;
        edited.manifest["revisionId"] = uid();
        edited.manifest["parentRevisionId"] = project.manifest["revisionId"];
        edited.blocks.push_back(paragraph("Unsaved sentence."));
        return edited;
    }
};

TEST_F(RecoveryTest, SlotIsNamedAfterTheProjectAndRejectsOtherIds)
{
    const std::string id = project_id(project);
    // The slot path is <directory>/<id>.sqlite. A braced, upper-case form of the same uuid maps to
    // the same file.
    EXPECT_EQ(store.path(id), QDir(root.filePath("data/recovery")).filePath(QString::fromStdString(id) + ".sqlite"));
    EXPECT_EQ(store.path("{" + std::string(QString::fromStdString(id).toUpper().toStdString()) + "}"), store.path(id));

    // Empty ids, path-escaping ids, non-uuid ids and a uuid one digit short all throw. A
    // checkpoint for a project with such an id throws as well, and leaves the directory empty.
    for (const std::string bad : { "", "../escape", "not-a-uuid", "12345678-1234-1234-1234-12345678901" })
        EXPECT_THROW(store.path(bad), UserError) << bad;
    Project foreign = project;
    foreign.manifest["projectId"] = "../../elsewhere";
    EXPECT_THROW(store.checkpoint(foreign), UserError);
    EXPECT_TRUE(QDir(store.directory()).isEmpty());
}

TEST_F(RecoveryTest, CheckpointSavedWithSameRevisionIsStaleAndResolved)
{
    // The file is saved at the same revision as the checkpoint. After listing candidates, the slot
    // is recorded as resolved and is not offered.
    store.checkpoint(project, saved_path());
    safe_save(saved_path(), project);

    EXPECT_TRUE(store.candidates().empty());
    EXPECT_EQ(state_value(store.path(project_id(project)), "resolved"), "1");
    EXPECT_FALSE(store.unresolved(project_id(project)).has_value());
}

TEST_F(RecoveryTest, UnsavedWritingIsOfferedUntilCleared)
{
    const Project edited = edited_after_save();
    store.checkpoint(edited, saved_path());

    const auto found = store.candidates();
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(found[0].project.has_value());
    EXPECT_EQ(*found[0].project, rebuilt(edited));
    EXPECT_EQ(found[0].manual_path, saved_path());
    EXPECT_FALSE(found[0].error.has_value());

    const auto kept = store.unresolved(project_id(edited));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->blocks, edited.blocks);
    EXPECT_EQ(kept->extra, edited.extra);

    // clear stops the slot from being offered, but the slot file itself is kept.
    store.clear(project_id(edited));
    EXPECT_TRUE(store.candidates().empty());
    EXPECT_FALSE(store.unresolved(project_id(edited)).has_value());
    EXPECT_TRUE(QFileInfo::exists(store.path(project_id(edited))));

    store.checkpoint(edited, saved_path()); // writing again makes it count again
    EXPECT_EQ(store.candidates().size(), 1u);
}

TEST_F(RecoveryTest, CandidatesListTheLatestWritingFirstAndUnreadableSlotsLast)
{
    // A file with a slot's name but no database content sits beside the healthy slots.
    QDir().mkpath(store.directory());
    QFile broken(store.path(uid()));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a database");
    broken.close();
    // The modified times are checkpointed out of order. Candidates come back newest first, with
    // the unreadable slot after every readable one.
    for (const char *modified : { "2026-01-05T09:00:00+00:00", "2026-03-01T08:00:00+00:00", "2026-02-11T10:00:00+00:00" }) {
        Project copy = sample_project();
        copy.manifest["projectId"] = uid();
        copy.manifest["modified"] = modified;
        store.checkpoint(copy);
    }

    std::vector<std::string> order;
    for (const RecoveryCandidate &candidate : store.candidates())
        order.push_back(candidate.project ? candidate.project->manifest["modified"].get<std::string>() : "unreadable");
    EXPECT_EQ(order, (std::vector<std::string> { "2026-03-01T08:00:00+00:00", "2026-02-11T10:00:00+00:00",
                         "2026-01-05T09:00:00+00:00", "unreadable" }));
}

TEST_F(RecoveryTest, SlotWhoseSavedFileIsGoneIsOfferedWithItsPath)
{
    // A saved path that no longer exists cannot make the slot stale, so the slot is offered
    // together with that path.
    store.checkpoint(edited_after_save(), saved_path());
    QFile::remove(saved_path());

    const auto found = store.candidates();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].project.has_value());
    EXPECT_EQ(found[0].manual_path, saved_path());
}

TEST_F(RecoveryTest, NeverSavedWritingHasAnEmptyPath)
{
    store.checkpoint(project);
    const auto found = store.candidates();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].manual_path.isEmpty());
    // The slot's modified value comes from the store's clock, not from the project manifest.
    EXPECT_EQ(state_value(store.path(project_id(project)), "modified"), SLOT_TIME);
}

TEST_F(RecoveryTest, ClearWithoutSlotCreatesNothing)
{
    store.clear(project_id(project));
    // Clearing an id that has no slot must not create one, and must leave nothing to recover.
    EXPECT_TRUE(QDir(store.directory()).isEmpty());
    EXPECT_FALSE(store.unresolved(project_id(project)).has_value());
}

TEST_F(RecoveryTest, CheckpointRewritesOnlyChangedComponents)
{
    // The sample has three blocks, so the two new ones are blocks 3 and 4.
    project.blocks.push_back(paragraph("Second paragraph."));
    project.blocks.push_back(paragraph("Third paragraph."));
    store.checkpoint(project);
    const QString slot = store.path(project_id(project));
    // The triggers are added after the first checkpoint, so only later checkpoints are logged.
    watch_writes(slot);

    Project typed = project;
    // Block ids are unchanged, so order.json stays as it was; only block 3 and manifest.json
    // should be rewritten.
    typed.blocks[3]["runs"][0]["text"] = "Second paragraph, edited.";
    typed.manifest["revision"] = 1;
    store.checkpoint(typed);
    EXPECT_EQ(writes(slot, "write"), (std::multiset<std::string> { "manifest.json", block_entry(typed.blocks[3]) }));
    EXPECT_TRUE(writes(slot, "delete").empty());

    Project removed = typed;
    const Json gone = removed.blocks[4];
    // The log keeps the first checkpoint's entries. This checkpoint deletes block 4 and the extra
    // entry, and writes only order.json, because the manifest has not changed since typed.
    removed.blocks.erase(removed.blocks.begin() + 4);
    removed.extra.erase("custom/unknown.bin");
    store.checkpoint(removed);
    EXPECT_EQ(writes(slot, "delete"), (std::multiset<std::string> { block_entry(gone), "custom/unknown.bin" }));
    EXPECT_EQ(writes(slot, "write"),
        (std::multiset<std::string> { "manifest.json", block_entry(typed.blocks[3]), "document/order.json" }));
    EXPECT_EQ(*store.unresolved(project_id(removed)), rebuilt(removed));
}

TEST_F(RecoveryTest, FailedCheckpointLeavesThePreviousOne)
{
    store.checkpoint(project, saved_path());
    // clear sets resolved to 1 first, so the test can check that the failed checkpoint did not
    // change the state.
    store.clear(project_id(project));
    const QString slot = store.path(project_id(project));
    {
        // The trigger aborts any insert of a block component; the abort reaches checkpoint as a
        // DatabaseError.
        sql::Database database(slot);
        database.execute("CREATE TRIGGER full_disk BEFORE INSERT ON components WHEN new.name LIKE 'blocks/%' "
                         "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    }
    Project edited = project;
    edited.manifest["title"] = "Edited";
    edited.blocks[0]["runs"][0]["text"] = "Changed";
    EXPECT_THROW(store.checkpoint(edited), sql::DatabaseError);

    // The failed checkpoint was rolled back as a whole: resolved and manualPath keep their earlier
    // values.
    EXPECT_EQ(state_value(slot, "resolved"), "1");
    EXPECT_EQ(state_value(slot, "manualPath"), saved_path().toStdString());
    {
        sql::Database database(slot);
        database.execute("DROP TRIGGER full_disk");
        // With the trigger gone and the slot marked unresolved by hand, the stored components
        // still rebuild the unedited project.
        database.execute("UPDATE state SET value = '0' WHERE key = 'resolved'");
    }
    EXPECT_EQ(*store.unresolved(project_id(project)), rebuilt(project));
}

TEST_F(RecoveryTest, SlotHoldingAnotherProjectIsAMismatch)
{
    store.checkpoint(project);
    const std::string other = uid();
    // Copying the file gives a slot named after other whose contents still carry the first
    // project's id.
    ASSERT_TRUE(QFile::copy(store.path(project_id(project)), store.path(other)));

    try {
        store.unresolved(other);
        FAIL() << "expected a mismatch";
    } catch (const UserError &error) {
        EXPECT_EQ(error.message(), "Recovery identity mismatch");
    }
    const auto found = store.candidates();
    ASSERT_EQ(found.size(), 2u);
    int mismatches = 0;
    for (const auto &candidate : found) {
        // Only the copy is reported, and its manual_path is the slot file itself rather than a
        // saved package.
        if (candidate.error) {
            ++mismatches;
            EXPECT_EQ(*candidate.error, "Recovery identity mismatch");
            EXPECT_EQ(candidate.manual_path, store.path(other));
        }
    }
    EXPECT_EQ(mismatches, 1);
}

// A named way to damage a slot file in place, applied after a healthy checkpoint.
struct Damage
{
    const char *name;
    void (*apply)(const QString &slot);
};

class DamagedSlot : public RecoveryTest, public ::testing::WithParamInterface<Damage>
{
};

TEST_P(DamagedSlot, IsListedOnceAsUnreadableAndLeftAlone)
{
    // A healthy slot sits beside the damaged one, so candidates must list both and tell them
    // apart.
    const Project healthy = sample_project();
    store.checkpoint(healthy);
    store.checkpoint(project);
    const QString slot = store.path(project_id(project));
    GetParam().apply(slot);
    // The bytes are taken after the damage, to prove that listing candidates neither repairs nor
    // removes the slot.
    const QByteArray before = read_whole_file(slot);

    const auto found = store.candidates();
    ASSERT_EQ(found.size(), 2u);
    int unreadable = 0;
    for (const auto &candidate : found) {
        if (candidate.error) {
            ++unreadable;
            EXPECT_FALSE(candidate.project.has_value());
            EXPECT_EQ(candidate.manual_path, slot);
            EXPECT_FALSE(candidate.error->isEmpty());
        } else {
            EXPECT_EQ(*candidate.project, rebuilt(healthy));
        }
    }
    EXPECT_EQ(unreadable, 1);
    EXPECT_EQ(read_whole_file(slot), before);
    // Asking for the damaged slot directly throws rather than returning a partial project.
    EXPECT_THROW(store.unresolved(project_id(project)), UserError);
}

INSTANTIATE_TEST_SUITE_P(Recovery, DamagedSlot,
    ::testing::Values(
        Damage { "garbage", [](const QString &slot) { write_file_atomically(slot, QByteArray(4096, 'x')); } },
        Damage { "flipped_component_byte",
            [](const QString &slot) {
                sql::Database database(slot);
                // Block data is changed wherever it contains stormy, but the stored hash is not
                // updated, so the two no longer agree.
                database.execute("UPDATE components SET data = CAST(replace(CAST(data AS TEXT), "
                                 "'stormy', 'stormY') AS BLOB) WHERE name LIKE 'blocks/%'");
            } },
        Damage { "missing_order",
            [](const QString &slot) {
                sql::Database database(slot);
                // Without document/order.json the remaining components cannot form a project.
                database.execute("DELETE FROM components WHERE name = 'document/order.json'");
            } },
        Damage { "invalid_manifest",
            [](const QString &slot) {
                sql::Database database(slot);
                sql::Statement update
                    = database.prepare("UPDATE components SET data = ?, hash = ? WHERE name = 'manifest.json'");
                // The manifest's hash is recomputed, so the checksum passes and only the
                // manifest's content is rejected.
                const QByteArray broken = "{\"schemaVersion\":1}";
                update.bind_blob(1, broken);
                update.bind(2, QCryptographicHash::hash(broken, QCryptographicHash::Sha256).toHex().toStdString());
                update.run();
            } }),
    [](const auto &info) { return std::string(info.param.name); });

// A crash in the middle of a checkpoint leaves the slot with a hot journal: the
// last committed checkpoint must still be offered.
TEST_F(RecoveryTest, InterruptedCheckpointOffersTheLastCommittedOne)
{
    store.checkpoint(project);
    const QString slot = store.path(project_id(project));
    const QString crashed = QDir(store.directory()).filePath(QString::fromStdString(uid()) + ".sqlite");
    {
        sql::Database database(slot);
        database.execute("PRAGMA cache_size=1"); // spill changed pages into the file before commit
        // The transaction is never committed. Writing 64 rows of 8192 bytes overflows the one-page
        // cache, so original pages go to the rollback journal before commit.
        sql::Transaction transaction(database, sql::Transaction::Kind::Immediate);
        sql::Statement write = database.prepare("INSERT INTO components (name, hash, data) VALUES (?, '', ?)");
        for (int i = 0; i < 64; ++i) {
            write.bind_all("custom/" + std::to_string(i)).bind_blob(2, QByteArray(8192, 'z'));
            write.run();
        }
        ASSERT_TRUE(QFileInfo(slot + "-journal").size() > 0);
        // Copying the database and its journal while the transaction is open captures a state that
        // only a rollback can make consistent.
        ASSERT_TRUE(QFile::copy(slot, crashed));
        ASSERT_TRUE(QFile::copy(slot + "-journal", crashed + "-journal"));
    }
    // The copy is the same project under another name: rename it back over the original.
    QFile::remove(slot);
    // Once the copies carry the slot's name, the next open finds the hot journal, and SQLite rolls
    // back to the last committed checkpoint.
    ASSERT_TRUE(QFile::rename(crashed, slot));
    ASSERT_TRUE(QFile::rename(crashed + "-journal", slot + "-journal"));

    const auto found = store.candidates();
    ASSERT_EQ(found.size(), 1u);
    ASSERT_TRUE(found[0].project.has_value()) << found[0].error->toStdString();
    EXPECT_EQ(*found[0].project, rebuilt(project));
}

// One row gives the revision, revisionId and modified time of the file saved after the checkpoint,
// and whether the slot should then count as stale.
struct Staleness
{
    const char *name;
    int saved_revision;
    bool same_revision_id;
    const char *saved_modified;
    bool stale;
};

class SavedFileComparison : public RecoveryTest, public ::testing::WithParamInterface<Staleness>
{
};

TEST_P(SavedFileComparison, DecidesWhetherTheSlotIsStale)
{
    const Staleness &c = GetParam();
    // The slot records revision 3 at time SLOT_TIME.
    project.manifest["revision"] = 3;
    store.checkpoint(project, saved_path());

    Project saved = project;
    saved.manifest["revision"] = c.saved_revision;
    if (!c.same_revision_id)
        saved.manifest["revisionId"] = uid();
    saved.manifest["modified"] = c.saved_modified;
    safe_save(saved_path(), saved);

    EXPECT_EQ(store.candidates().empty(), c.stale);
    EXPECT_EQ(state_value(store.path(project_id(project)), "resolved"), c.stale ? "1" : "0");
}

// Traced: a matching revisionId is stale whatever the time. A higher revision is stale only when
// its modified time is equal to or later than SLOT_TIME, not one second earlier. An equal or lower
// revision with a different id leaves the slot offered.
INSTANTIATE_TEST_SUITE_P(Recovery, SavedFileComparison,
    ::testing::Values(Staleness { "same_revision_id", 3, true, "2020-01-01T00:00:00+00:00", true },
        Staleness { "newer_save_after_slot", 4, false, "2026-03-01T12:00:01+00:00", true },
        Staleness { "newer_save_same_time", 4, false, SLOT_TIME, true },
        Staleness { "newer_revision_but_older_time", 4, false, "2026-03-01T11:59:59+00:00", false },
        Staleness { "older_revision", 2, false, "2026-03-02T00:00:00+00:00", false },
        Staleness { "same_revision_other_id", 3, false, "2026-03-02T00:00:00+00:00", false }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RecoveryTest, SavedFileOfAnotherProjectOrUnreadableNeverMakesTheSlotStale)
{
    project.manifest["revision"] = 1;
    store.checkpoint(project, saved_path());

    Project other = project;
    other.manifest["projectId"] = uid();
    other.manifest["revision"] = 9;
    other.manifest["modified"] = "2030-01-01T00:00:00+00:00";
    // A file from another project is ignored, even with a higher revision and a later time.
    safe_save(saved_path(), other);
    EXPECT_EQ(store.candidates().size(), 1u);

    // Replacing the saved file with bytes that are not a package also leaves the slot offered.
    write_file_atomically(saved_path(), "not a package");
    EXPECT_EQ(store.candidates().size(), 1u);
}

} // namespace
