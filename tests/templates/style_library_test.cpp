/*
 * Tests StyleLibrary, the styles.json file of saved styles inside a data folder: saving, replacing
 * and removing entries, refusing built-in ids and names already taken in any letter case,
 * rereading when another instance changes the file, and refusing damaged files, a directory in the
 * file's place or a read-only folder without changing any bytes on disk. Each test works in its
 * own temporary folder, and refusals are checked by their UserError text.
 */
#include "templates/style_library.h"

#include "common/errors.h"
#include "model/styles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/read_only_folder.h"

#include <thread>

namespace ombrine {
namespace {

// Two custom style ids the library accepts as keys.
const std::string QUOTE = "custom-0f1e2d3c-4b5a-4968-8776-655443322110";
const std::string ASIDE = "custom-1a2b3c4d-5e6f-4a8b-9c0d-1e2f3a4b5c6d";

// A minimal definition: id and displayName repeat as the paragraph's styleId and style, plus one
// character and one paragraph property.
Json style(const std::string &id, const std::string &name)
{
    return { { "id", id }, { "displayName", name }, { "italic", true },
        { "paragraph", { { "style", name }, { "styleId", id }, { "left", 720 } } } };
}

// SHA-256 of the file, or an empty array when it cannot be opened, so refusals can be shown to
// leave the bytes as they were.
QByteArray checksum(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class Library : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The data folder lies inside the test's temporary directory; put creates it and replaces
    // styles.json with raw bytes.
    QString data() const { return dir.filePath(QStringLiteral("data")); }
    QString file() const { return data() + QStringLiteral("/styles.json"); }
    void put(const QByteArray &bytes) const
    {
        QDir().mkpath(data());
        QFile out(file());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    }
};

TEST_F(Library, SavedStylesComeBackAndTheFileIsIndentedUtf8)
{
    StyleLibrary library(data());
    EXPECT_EQ(library.read(), Json::object()); // no file yet
    library.save(style(QUOTE, "Citation élégante"));
    library.save(style(ASIDE, "Aside"));
    const Json read = StyleLibrary(data()).read();
    EXPECT_EQ(read.size(), 2u);
    EXPECT_EQ(read[QUOTE], style(QUOTE, "Citation élégante"));

    QFile stored(file());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray bytes = stored.readAll();
    // The file must begin with the two-space indented styles object, hold the accented name
    // unescaped as UTF-8, and record version 1.
    EXPECT_TRUE(bytes.startsWith("{\n  \"styles\": {\n    \"")) << bytes.left(40).toStdString();
    EXPECT_TRUE(bytes.contains("Citation élégante"));
    EXPECT_EQ(Json::parse(bytes.toStdString())["version"], 1);

    library.save(style(QUOTE, "Citation")); // same id replaces
    library.remove(ASIDE);
    EXPECT_EQ(library.read(), Json({ { QUOTE, style(QUOTE, "Citation") } }));
}

TEST_F(Library, RefusesBuiltInsAndNamesTakenInAnyCase)
{
    StyleLibrary library(data());
    library.save(style(QUOTE, "Epigraph"));
    try {
        // A built-in id is refused with LIBRARY_BUILT_IN; the next save differs from a stored name
        // only in letter case and gets LIBRARY_NAME_TAKEN, and neither adds an entry.
        library.save(style("heading1", "Heading 1"));
        FAIL();
    } catch (const UserError &error) {
        EXPECT_STREQ(error.what(), LIBRARY_BUILT_IN);
    }
    try {
        library.save(style(ASIDE, "EPIGRAPH"));
        FAIL();
    } catch (const UserError &error) {
        EXPECT_STREQ(error.what(), LIBRARY_NAME_TAKEN);
    }
    EXPECT_EQ(library.read().size(), 1u);
}

TEST_F(Library, ReadsComeFromTheCacheUntilTheFileChanges)
{
    StyleLibrary library(data());
    library.save(style(QUOTE, "Epigraph"));
    EXPECT_EQ(library.read().size(), 1u);
    // A second window writes: size and time differ, so the next read sees it.
    StyleLibrary other(data());
    other.save(style(ASIDE, "Aside"));
    EXPECT_EQ(library.read().size(), 2u);
    // A removed file is an empty library, not a stale cache.
    QFile::remove(file());
    EXPECT_EQ(library.read(), Json::object());
}

struct Damage
{
    const char *name;
    QByteArray bytes;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const Damage &damage, std::ostream *out)
{
    *out << damage.name;
}

class DamagedLibrary : public Library, public ::testing::WithParamInterface<Damage>
{
};

TEST_P(DamagedLibrary, IsRefusedAndLeftByteForByte)
{
    put(GetParam().bytes);
    const QByteArray before = checksum(file());
    StyleLibrary library(data());
    // Reading twice shows that a failed read is not cached as a success; both attempts must fail
    // with LIBRARY_UNREADABLE.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            library.read();
            FAIL() << "read";
        } catch (const UserError &error) {
            EXPECT_STREQ(error.what(), LIBRARY_UNREADABLE);
        }
    }
    // Save and remove must refuse as well, and the checksum shows the damaged file was not
    // rewritten.
    EXPECT_THROW(library.save(style(ASIDE, "Aside")), UserError);
    EXPECT_THROW(library.remove(QUOTE), UserError);
    EXPECT_EQ(checksum(file()), before);
}

QByteArray entry(const std::string &key, const Json &definition)
{
    // A well-formed version 1 file with one entry, so each case using it breaks only that entry.
    return QByteArray::fromStdString(Json { { "version", 1 }, { "styles", { { key, definition } } } }.dump());
}

// Each case breaks one rule: syntax, the version's value or type, a built-in key, an id unlike its
// key, a name that is not text, a missing paragraph, invalid UTF-8, or a 50 MiB size.
INSTANTIATE_TEST_SUITE_P(Files, DamagedLibrary,
    ::testing::Values(Damage { "NotJson", "{\"version\": 1, \"styles\": {" },
        Damage { "OtherVersion", "{\"version\": 2, \"styles\": {}}" },
        Damage { "VersionAsText", "{\"version\": \"1\", \"styles\": {}}" },
        Damage { "BuiltInKey", entry("normal", style("normal", "Normal")) },
        Damage { "IdDiffersFromKey", entry(QUOTE, style(ASIDE, "Aside")) },
        Damage {
            "NameNotText", entry(QUOTE, { { "id", QUOTE }, { "displayName", 3 }, { "paragraph", Json::object() } }) },
        Damage { "ParagraphMissing", entry(QUOTE, { { "id", QUOTE }, { "displayName", "Quote" } }) },
        Damage { "InvalidUtf8", "{\"version\": 1, \"styles\": {\"\xff\": 1}}" },
        Damage { "FiftyMegabytesOfJunk", QByteArray(50 * 1024 * 1024, 'x') }),
    [](const ::testing::TestParamInfo<Damage> &info) { return std::string(info.param.name); });

TEST_F(Library, ADirectoryInPlaceOfTheFileIsRefused)
{
    QDir().mkpath(file());
    StyleLibrary library(data());
    EXPECT_THROW(library.read(), UserError);
    EXPECT_THROW(library.save(style(QUOTE, "Quote")), UserError);
    // The directory must still be in place after both refusals.
    EXPECT_TRUE(QFileInfo(file()).isDir());
}

TEST_F(Library, AFailedWriteKeepsTheOldFile)
{
    StyleLibrary library(data());
    library.save(style(QUOTE, "Epigraph"));
    const QByteArray before = checksum(file());
    // Where the folder cannot be locked the test is skipped instead of passing; otherwise the
    // refused save must leave the saved file unchanged.
    test::ReadOnlyFolder locked(data());
    if (!locked.active())
        GTEST_SKIP() << "cannot make a folder read-only here";
    EXPECT_THROW(library.save(style(ASIDE, "Aside")), UserError);
    EXPECT_EQ(checksum(file()), before);
}

} // namespace
} // namespace ombrine
