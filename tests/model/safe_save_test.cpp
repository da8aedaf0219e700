/*
 * Tests that safe_save replaces a package file without ever damaging the copy already on disk. A
 * parameterised suite throws from the step callback at each SaveStep in turn. Each time it checks
 * three things: the destination bytes are unchanged, no temporary is left behind, and any backup
 * holds the old bytes. Further tests cover the backup kept after a normal second save, validation
 * and permission failures, reading a file with another extension, and removal of temporaries left
 * by killed saves while a live OwnedTemporary is spared.
 */
#include "fixtures.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "model/package.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombrine;
using ombrine::test::sample_project;

namespace {

// Includes hidden files so that dot-prefixed temporaries are seen, and sorts by name so the result
// can be compared directly with a sorted QStringList.
QStringList listing(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A distinct exception type, so EXPECT_THROW proves the callback's exception reaches the caller as
// it was thrown rather than being turned into a UserError.
struct Injected : std::runtime_error
{
    Injected() : std::runtime_error("injected failure") {}
};

// Gives each parameterised instance a readable name; "unknown" is returned only for a value
// outside the listed enumerators.
std::string step_name(SaveStep step)
{
    switch (step) {
    case SaveStep::Write: return "write";
    case SaveStep::Sync: return "sync";
    case SaveStep::ReadBack: return "read_back";
    case SaveStep::Backup: return "backup";
    case SaveStep::Rename: return "rename";
    }
    return "unknown";
}

class SafeSaveFaults : public ::testing::TestWithParam<SaveStep>
{};

TEST_P(SafeSaveFaults, DestinationKeepsItsBytesAndNoTemporaryRemains)
{
    // A first save creates the file whose bytes every failing save must leave intact.
    QTemporaryDir dir;
    const QString path = dir.filePath("book.omd");
    safe_save(path, sample_project());
    const QByteArray before = read_whole_file(path);

    Project changed = sample_project();
    changed.manifest["title"] = "Changed";
    const SaveStep failing = GetParam();
    // The third argument is called with each step as safe_save reaches it, so throwing on the
    // matching step simulates a failure at exactly that point.
    EXPECT_THROW(safe_save(path, changed, [failing](SaveStep step) {
                     if (step == failing)
                         throw Injected();
                 }),
                 Injected);
    EXPECT_EQ(read_whole_file(path), before);
    QStringList files = listing(dir.path());
    files.removeAll("book.omd.bak"); // exists only when the failure came after the backup
    EXPECT_EQ(files, QStringList{"book.omd"});
    // When the failure came after the backup step, the backup must hold the earlier bytes, not the
    // changed project.
    if (QFile::exists(path + ".bak")) {
        EXPECT_EQ(read_whole_file(path + ".bak"), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, SafeSaveFaults,
                         ::testing::Values(SaveStep::Write, SaveStep::Sync, SaveStep::ReadBack, SaveStep::Backup,
                                           SaveStep::Rename),
                         [](const auto &info) { return step_name(info.param); });

} // namespace

TEST(SafeSave, KeepsThePreviousBytesAsBackupAndLeavesNothingElse)
{
    // The first save has no earlier file, so no .bak appears; the second save moves the first
    // bytes into book.omd.bak.
    QTemporaryDir dir;
    const QString path = dir.filePath("book.omd");
    safe_save(path, sample_project());
    EXPECT_EQ(listing(dir.path()), QStringList{"book.omd"});
    const QByteArray first = read_whole_file(path);
    Project second = sample_project();
    second.manifest["title"] = "Second";
    safe_save(path, second);
    EXPECT_EQ(read_whole_file(path + ".bak"), first);
    EXPECT_EQ(load(path).manifest["title"], "Second");
    EXPECT_EQ(listing(dir.path()), (QStringList{"book.omd", "book.omd.bak"}));
}

TEST(SafeSave, InvalidProjectWritesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("book.omd");
    Project project = sample_project();
    // A width of 10 makes the project fail validation, and the empty listing shows that validation
    // runs before anything is written.
    project.settings["width"] = 10;
    EXPECT_THROW(safe_save(path, project), UserError);
    EXPECT_TRUE(listing(dir.path()).isEmpty());
}

TEST(SafeSave, UnwritableFolderIsAWritersErrorAndOriginalStays)
{
    // The folder is made read-only, then made writable again before the check so the temporary
    // directory can be removed afterwards.
    if (geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    QTemporaryDir dir;
    const QString path = dir.filePath("book.omd");
    safe_save(path, sample_project());
    const QByteArray before = read_whole_file(path);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_THROW(safe_save(path, sample_project()), UserError);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(read_whole_file(path), before);
}

TEST(SafeSave, LegacyFileOpensThroughTheSameReader)
{
    QTemporaryDir dir;
    // The upper-case, different extension shows load reads the package bytes whatever the file
    // name; the 3 blocks come from sample_project.
    const QString legacy = dir.filePath("Draft.TOMEX");
    QFile file(legacy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(package_bytes(sample_project()));
    file.close();
    EXPECT_EQ(load(legacy).blocks.size(), 3u);
}

// Regression (issue 15): every killed save left a hidden copy of the book
// beside it, and every further crash added one.
TEST(SafeSave, SaveAndOpenRemoveWhatKilledSavesLeftButNotWhatARunningSaveHolds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("book.omd");
    safe_save(path, sample_project());
    // Writes a full package under the given name in the folder; the ASSERT inside the lambda only
    // returns from the lambda.
    const auto leave = [&](const QString &name) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(package_bytes(sample_project()));
    };
    // Leftovers follow the temporary naming pattern: a dot, the book's file name, a ten-character
    // token, then .tmp with an optional .bak. Each stranger breaks that pattern in one way:
    // another book name, a short token, no leading dot, an extra suffix, or another extension.
    const QStringList leftovers{".book.omd.a1b2c3d4e5.tmp", ".book.omd.zz99yy88xx.tmp.bak"};
    const QStringList strangers{".other.omd.a1b2c3d4e5.tmp", ".book.omd.short.tmp", "book.omd.a1b2c3d4e5.tmp",
                                ".book.omd.a1b2c3d4e5.tmp.old", ".book.omdx.a1b2c3d4e5.tmp"};
    for (const QString &name : leftovers + strangers)
        leave(name);
    // A save still writing, in another window, holds its temporary.
    OwnedTemporary running = write_temporary_beside(path, "partial");
    const QString running_name = QFileInfo(running.path()).fileName();

    // The save removes both leftovers but keeps every stranger and the temporary still owned by
    // running.
    safe_save(path, sample_project());
    QStringList expected = QStringList{"book.omd", "book.omd.bak", running_name} + strangers;
    expected.sort();
    EXPECT_EQ(listing(dir.path()), expected);

    // Recreating a leftover shows that load performs the same cleanup.
    leave(leftovers.front());
    EXPECT_NO_THROW(load(path));
    EXPECT_EQ(listing(dir.path()), expected);
    // Move-assigning an empty OwnedTemporary releases the previous one, which deletes its file.
    running = OwnedTemporary();
    EXPECT_FALSE(QFile::exists(dir.filePath(running_name)));
}
