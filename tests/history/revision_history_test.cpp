/*
 * Tests RevisionHistory, which queues projects passed to record and writes them to its
 * HistoryStore in order. flush waits for the queue, and close finishes it. A failing write shows
 * up as text in error() rather than as an exception, and a later success clears it.
 */
#include "history_fixtures.h"

#include "history/revision_history.h"

#include "common/atomic_file.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::history;
using ombrine::test::manuscript_of;
using ombrine::test::text_block;

namespace {

std::string project_id(const Project &project)
{
    return project.manifest["projectId"].get<std::string>();
}

TEST(RevisionHistory, RecordsInOrderAndFlushWaitsForThem)
{
    QTemporaryDir root;
    RevisionHistory recorder(root.filePath("history"));
    ASSERT_NE(recorder.store(), nullptr);
    EXPECT_TRUE(recorder.error().isEmpty());

    Project project = manuscript_of(1, 3);
    for (int i = 0; i < 5; ++i) {
        project.blocks.push_back(text_block("more " + std::to_string(i)));
        recorder.record(project);
    }
    project.blocks.clear(); // the recorder took its own copy
    recorder.flush();
    const auto listed = recorder.store()->listing(project_id(project));
    ASSERT_EQ(listed.size(), 5u);
    // listing puts the last recorded state first. Its count is the base 3 words plus five added
    // blocks of two words each, 3 + 5 * 2 = 13.
    EXPECT_EQ(listed[0].words, 3 + 5 * 2);
    EXPECT_TRUE(recorder.error().isEmpty());
}

TEST(RevisionHistory, FailuresBecomeTheErrorTextUntilTheNextSuccess)
{
    QTemporaryDir root;
    RevisionHistory recorder(root.filePath("history"));
    Project broken = manuscript_of(1, 3);
    broken.manifest.erase("projectId");
    recorder.record(broken); // never throws here
    recorder.flush();
    EXPECT_FALSE(recorder.error().isEmpty());

    recorder.record(manuscript_of(1, 3));
    recorder.flush();
    EXPECT_TRUE(recorder.error().isEmpty());
}

TEST(RevisionHistory, UnopenableDatabaseLeavesNoStoreAndIgnoresRecords)
{
    QTemporaryDir root;
    // A plain file named history stands where the folder must go, so the store cannot be opened.
    write_file_atomically(root.filePath("history"), "a file where the folder should be");
    RevisionHistory recorder(root.filePath("history"));
    EXPECT_EQ(recorder.store(), nullptr);
    EXPECT_FALSE(recorder.error().isEmpty());
    const QString error = recorder.error();
    recorder.record(manuscript_of(1, 3));
    recorder.flush();
    // Records after that failure are dropped and leave the error text as it was.
    EXPECT_EQ(recorder.error(), error);
}

TEST(RevisionHistory, CloseFinishesQueuedRecordsAndThenIgnoresNewOnes)
{
    QTemporaryDir root;
    RevisionHistory recorder(root.filePath("history"));
    const Project project = manuscript_of(2, 50);
    recorder.record(project);
    recorder.close();
    // close has written the queued record before it returns.
    EXPECT_EQ(recorder.store()->listing(project_id(project)).size(), 1u);

    Project later = project;
    later.blocks.push_back(text_block("after closing"));
    recorder.record(later);
    recorder.flush();
    recorder.close();
    // A record after close is ignored, and a later flush and a second close are both accepted.
    EXPECT_EQ(recorder.store()->listing(project_id(project)).size(), 1u);
}

} // namespace
