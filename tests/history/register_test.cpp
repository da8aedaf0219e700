/*
 * Tests how HistoryStore::register_document decides whether a project opened from a path keeps its
 * identity or is forked as a copy. Each test starts from an original saved to disk and registered
 * in SetUp. stored_path reads back the path and file key the store recorded for an id, so a test
 * can check where an identity is placed.
 */
#include "history_fixtures.h"

#include "history/history_store.h"

#include "common/atomic_file.h"
#include "common/errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::history;
using ombrine::test::manuscript_of;

namespace {

std::string project_id(const Project &project)
{
    return project.manifest["projectId"].get<std::string>();
}

class Registration : public ::testing::Test
{
protected:
    // Fields are built in declaration order, so root must come before store and original, which
    // take their paths from it.
    QTemporaryDir root;
    HistoryStore store { root.filePath("history") };
    Project project = [] {
        Project p = manuscript_of(2, 3);
        p.manifest["revision"] = 5;
        p.extra["author-snapshots/v1.json"] = "{}";
        return p;
    }();
    QString original = root.filePath("book.omd");

    // Every test starts with the original on disk and registered, and that first registration must
    // return the project unchanged.
    void SetUp() override
    {
        safe_save(original, project);
        EXPECT_EQ(store.register_document(project, original), project);
    }

    QString stored_path(const std::string &id)
    {
        sql::Database database = store.connect();
        sql::Statement row = database.prepare("SELECT path, filekey FROM documents WHERE id = ?");
        row.bind(1, id);
        // Gives "path|filekey", or an empty string when the id has no row.
        return row.step() ? row.text(0) + "|" + row.text(1) : QString();
    }
};

TEST_F(Registration, CopyOpenedFromElsewhereGetsItsOwnIdentity)
{
    const QString copy = root.filePath("copy.omd");
    ASSERT_TRUE(QFile::copy(original, copy));

    // The copy carries the same projectId, yet registering it at a new path forks it. It gets a
    // new uuid and revisionId, no parent, revision 0 and no author snapshots, while its blocks are
    // kept.
    const Project forked = store.register_document(project, copy);
    EXPECT_NE(project_id(forked), project_id(project));
    EXPECT_TRUE(parses_as_uuid(project_id(forked)));
    EXPECT_NE(forked.manifest["revisionId"], project.manifest["revisionId"]);
    EXPECT_TRUE(forked.manifest["parentRevisionId"].is_null());
    EXPECT_EQ(forked.manifest["revision"], 0);
    EXPECT_FALSE(forked.extra.count("author-snapshots/v1.json"));
    EXPECT_EQ(forked.blocks, project.blocks);
    EXPECT_TRUE(stored_path(project_id(forked)).startsWith(QFileInfo(copy).canonicalFilePath() + "|"));
    // The original keeps its place.
    EXPECT_TRUE(stored_path(project_id(project)).startsWith(QFileInfo(original).canonicalFilePath() + "|"));
}

TEST_F(Registration, SameFileMovedOrReopenedKeepsItsIdentity)
{
    EXPECT_EQ(store.register_document(project, original), project);
    // A path with redundant segments that names the same file keeps the identity.
    EXPECT_EQ(store.register_document(project, root.filePath("./sub/../book.omd")), project);

    const QString renamed = root.filePath("renamed.omd");
    // After a rename the identity stays, and the stored path follows the file.
    ASSERT_TRUE(QFile::rename(original, renamed));
    EXPECT_EQ(store.register_document(project, renamed), project);
    EXPECT_TRUE(stored_path(project_id(project)).startsWith(QFileInfo(renamed).canonicalFilePath() + "|"));

    const QString link = root.filePath("link.omd");
    ASSERT_TRUE(QFile::link(renamed, link));
    EXPECT_EQ(store.register_document(project, link), project);
}

TEST_F(Registration, MigrationPreservationAndUnknownPathsKeepTheIdentity)
{
    const QString migrated = root.filePath("book-new.omd");
    safe_save(migrated, project);
    // With the former path given as the third argument, a new file holding the same project keeps
    // its identity.
    EXPECT_EQ(store.register_document(project, migrated, original), project);

    const QString synced = root.filePath("synced.omd");
    safe_save(synced, project);
    // With the fourth argument true, another file holding the same project also keeps its
    // identity.
    EXPECT_EQ(store.register_document(project, synced, std::nullopt, true), project);

    EXPECT_EQ(store.register_document(project, QString()), project); // unknown place
    // An empty path stores an empty path and file key, and a later, unseen path then keeps the
    // identity.
    EXPECT_EQ(stored_path(project_id(project)), "|");
    EXPECT_EQ(store.register_document(project, root.filePath("anywhere.omd")), project);
}

TEST_F(Registration, FailureNeverHandsOutANewIdentity)
{
    // Overwriting the database with 8192 'x' bytes breaks it. Registration must then throw a
    // DatabaseError naming history.sqlite rather than return a forked project.
    write_file_atomically(store.database_path(), QByteArray(8192, 'x'));
    try {
        store.register_document(project, root.filePath("copy.omd"));
        FAIL() << "registration succeeded on a broken database";
    } catch (const sql::DatabaseError &error) {
        EXPECT_TRUE(error.message().contains("history.sqlite"));
    }
}

} // namespace
