/*
 * Tests the atomic file writer and the zip reader and writer against real files in throwaway
 * temporary folders. Each atomic-write test creates its own QTemporaryDir, writes through
 * write_file_atomically, and inspects the result with Qt file queries. The zip tests build an
 * archive in memory with write_zip and read it back with ZipReader::from_bytes. Between those two
 * steps they may patch a declared size, or they pass bytes that are not an archive at all. Every
 * failure a writer could cause is expected to surface as UserError.
 */
#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/zip_archive.h"
#include "support/zip_surgery.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ombrine;

namespace {
QStringList directory_listing(const QString &path)
{
    // Hidden files are listed too, so a hidden temporary left behind by a write would break the
    // single-name expectation below.
    return QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}
} // namespace

TEST(AtomicFile, ReplacesTheTargetAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("notes.txt");
    write_file_atomically(target, "first");
    // A second write to an existing target is the replace path, which is where a temporary file
    // could be left behind.
    write_file_atomically(target, "second");
    EXPECT_EQ(read_whole_file(target), QByteArray("second"));
    EXPECT_EQ(directory_listing(dir.path()), QStringList{"notes.txt"});
}

TEST(AtomicFile, WritingThroughASymlinkKeepsTheLink)
{
    QTemporaryDir dir;
    const QString real = dir.filePath("real.txt");
    const QString link = dir.filePath("link.txt");
    write_file_atomically(real, "old");
    ASSERT_TRUE(QFile::link(real, link));
    write_file_atomically(link, "new");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The new bytes land in the link's target file, and the link itself is not replaced by a
    // regular file.
    EXPECT_EQ(read_whole_file(real), QByteArray("new"));
}

TEST(AtomicFile, NewFilesFollowTheUmaskAndReplacementsKeepTheirMode)
{
    QTemporaryDir dir;
    // The umask is forced to 022 so the expectations do not depend on the environment running the
    // tests; the old mask is restored right after the writes.
    const mode_t previous = ::umask(022);
    write_file_atomically(dir.filePath("new.txt"), "x");
    write_file_atomically(dir.filePath("secret.txt"), "x", true);
    ::umask(previous);
    const QFileDevice::Permissions world_writable = QFile::WriteGroup | QFile::WriteOther;
    EXPECT_EQ(QFile::permissions(dir.filePath("new.txt")) & world_writable, QFileDevice::Permissions());
    EXPECT_TRUE(QFile::permissions(dir.filePath("new.txt")) & QFile::ReadOther);
    EXPECT_EQ(QFile::permissions(dir.filePath("secret.txt")) & (QFile::ReadGroup | QFile::ReadOther),
        QFileDevice::Permissions());

    ASSERT_TRUE(QFile::setPermissions(dir.filePath("new.txt"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    write_file_atomically(dir.filePath("new.txt"), "y");
    EXPECT_EQ(QFile::permissions(dir.filePath("new.txt")) & (QFile::ReadGroup | QFile::ReadOther), QFile::ReadGroup);
}

TEST(AtomicFile, FailureInAMissingFolderIsAWritersError)
{
    QTemporaryDir dir;
    // The parent folder "absent" does not exist, so the write cannot create its temporary file
    // next to the target.
    EXPECT_THROW(write_file_atomically(dir.filePath("absent/file.txt"), "x"), UserError);
}

TEST(Zip, RoundTripsEntriesInOrderWithStoredAndDeflated)
{
    const QByteArray big(100000, 'a');
    // The three entries mix a stored JSON file, a deflated 100000-byte file in a subfolder and an
    // empty entry. The reader must keep the order they were written in, not sort them by name.
    const QByteArray bytes = write_zip({{"b.json", "{}", false}, {"a/x.bin", big, true}, {"empty", "", false}});
    const ZipReader reader = ZipReader::from_bytes(bytes, "test archive");
    ASSERT_EQ(reader.entries().size(), 3u);
    EXPECT_EQ(reader.entries()[0].name, "b.json");
    EXPECT_EQ(reader.entries()[1].name, "a/x.bin");
    EXPECT_EQ(reader.read(reader.entries()[1]), big);
    EXPECT_EQ(reader.read(reader.entries()[2]), QByteArray());
    // The sum is 100000 for the big entry plus 2 for "{}" plus 0 for the empty one, giving 100002.
    EXPECT_EQ(reader.total_declared_size(), quint64(big.size() + 2));
}

TEST(Zip, AnEntryLongerThanDeclaredIsRefusedNotInflated)
{
    QByteArray bytes = write_zip({{"data", QByteArray(5000, 'x'), false}});
    // The stored entry really holds 5000 bytes, but its header now claims 10. The reader reports
    // the claimed 10 and must refuse to read past it rather than return more data.
    test::set_declared_size(bytes, "data", 10);
    const ZipReader reader = ZipReader::from_bytes(bytes, "test archive");
    ASSERT_EQ(reader.entries()[0].declared_size, 10u);
    EXPECT_THROW(reader.read(reader.entries()[0]), UserError);
}

TEST(Zip, GarbageIsAWritersError)
{
    EXPECT_THROW(ZipReader::from_bytes("this is not a zip archive at all", "test archive"), UserError);
    // Both arbitrary text and an empty byte array must be rejected when the archive is opened,
    // before any entry is read.
    EXPECT_THROW(ZipReader::from_bytes(QByteArray(), "test archive"), UserError);
}
