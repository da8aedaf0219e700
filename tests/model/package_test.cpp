/*
 * Tests for the package format: new projects, the order of components, saving and loading through
 * a file and through memory, checksum and structural checks on load, size and entry-count limits,
 * and save-path naming. The helpers rebuild archives from edited components with freshly computed
 * checksums. This lets each case damage exactly one thing and then compare the user-facing message
 * that load reports.
 */
#include "fixtures.h"

#include "common/errors.h"
#include "common/zip_archive.h"
#include "model/package.h"
#include "support/zip_surgery.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombrine;
using ombrine::test::sample_project;

namespace {

// Returns the message of a UserError thrown by action, or "(no error)" when action completes; any
// other exception type propagates and fails the test.
std::string message_of(const std::function<void()> &action)
{
    try {
        action();
    } catch (const UserError &error) {
        return error.what();
    }
    return "(no error)";
}

// Rebuilds a package from edited components with correct checksums.
QByteArray repackage(const Components &parts, bool list_every_entry = true)
{
    std::vector<ZipWriteEntry> entries;
    Json checksums = Json::object();
    for (const auto &[name, bytes] : parts) {
        // With list_every_entry false, the last component gets no checksum, which produces an
        // entry that checksums.json does not list.
        if (list_every_entry || name != parts.back().first)
            checksums[name] = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
        entries.push_back({name, bytes, false});
    }
    // checksums.json is appended after every component and has no checksum of its own.
    entries.push_back({"checksums.json", encoded(checksums), false});
    return write_zip(entries);
}

} // namespace

TEST(NewProject, BookAndDocumentDifferOnlyInModeAndMirroring)
{
    // With no argument, new_project gives a book.
    const Project book = new_project();
    const Project document = new_project("document");
    EXPECT_EQ(book.manifest["documentType"], "book");
    EXPECT_EQ(book.settings["mirrored"], true);
    EXPECT_EQ(document.manifest["documentType"], "document");
    EXPECT_EQ(document.settings["mirrored"], false);
    EXPECT_EQ(book.manifest["schemaVersion"], 1);
    EXPECT_EQ(book.manifest["revision"], 0);
    EXPECT_TRUE(book.manifest["parentRevisionId"].is_null());
    EXPECT_EQ(book.manifest["title"], "Untitled");
    EXPECT_EQ(book.settings["layoutVersion"], "qt-6.10.2-v1");
    EXPECT_EQ(book.settings["header"], Json::array({"", "", ""}));
    EXPECT_EQ(book.settings["width"], 12240);
    // Each new project gets its own projectId.
    EXPECT_NE(book.manifest["projectId"], document.manifest["projectId"]);
    // Erasing mirrored from copies of both settings objects shows that it is the only setting that
    // differs.
    Json a = document.settings, b = book.settings;
    a.erase("mirrored");
    b.erase("mirrored");
    EXPECT_EQ(a, b);
    EXPECT_NO_THROW(validate(book));
}

TEST(Components, FollowThePackageOrder)
{
    const Project project = sample_project();
    const Components parts = components(project);
    std::vector<std::string> names;
    for (const auto &part : parts)
        names.push_back(part.first);
    // Blocks are listed in document order. The ffffffff note comes before the 00000000 note, so
    // components does not sort notes by name.
    const std::string b0 = project.blocks[0]["id"], b1 = project.blocks[1]["id"], b2 = project.blocks[2]["id"];
    const std::vector<std::string> expected{
        "manifest.json", "settings.json", "document/order.json", "tombstones.json",
        "blocks/" + b0 + ".json", "blocks/" + b1 + ".json", "blocks/" + b2 + ".json",
        "notes/ffffffff-0000-4000-8000-000000000000.json", "notes/00000000-0000-4000-8000-000000000000.json",
        "custom/unknown.bin", std::string("images/") + ombrine::test::IMAGE_ID};
    EXPECT_EQ(names, expected);
    // Component 2 is order.json: a compact JSON array of the block ids in order.
    EXPECT_EQ(parts[2].second.toStdString(), "[\"" + b0 + "\",\"" + b1 + "\",\"" + b2 + "\"]");
}

TEST(Package, RoundTripsThroughAFileAndThroughMemory)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("book.omd");
    Project project = sample_project();
    safe_save(path, project);

    // Notes come back in ascending order of their entry names; all else is equal.
    Project expected = project;
    // Loading returns notes in ascending entry-name order, so the expected copy swaps the two
    // notes to match.
    std::swap(expected.notes[0], expected.notes[1]);
    EXPECT_EQ(load(path), expected);
    EXPECT_EQ(load_bytes(package_bytes(project)), expected);

    const ZipReader reader = ZipReader::from_file(path, "package");
    EXPECT_EQ(reader.entries().back().name, "checksums.json");
    // Entry 9 matches the component order above; the extra component's bytes must come back
    // unchanged.
    ASSERT_EQ(reader.entries()[9].name, "custom/unknown.bin");
    EXPECT_EQ(reader.read(reader.entries()[9]), project.extra["custom/unknown.bin"]); // byte for byte
}

TEST(Package, EmptyProjectKeepsAnEmptyOrder)
{
    const Project project = new_project();
    const Components parts = components(project);
    // Even with no blocks, order.json is written as an empty array rather than left out.
    EXPECT_EQ(parts[2].second, QByteArray("[]"));
    EXPECT_TRUE(load_bytes(package_bytes(project)).blocks.empty());
}

TEST(Package, BlockEntriesOutsideTheOrderSurviveAsComponents)
{
    Project project = sample_project();
    Components parts = components(project);
    // A fresh uid gives a block entry that the order does not name; it must load as extra data,
    // not as a block.
    const std::string orphan = "blocks/" + uid() + ".json";
    parts.emplace_back(orphan, QByteArray("{\"id\":\"x\"}"));
    const Project loaded = load_bytes(repackage(parts));
    ASSERT_TRUE(loaded.extra.count(orphan));
    EXPECT_EQ(loaded.extra.at(orphan), QByteArray("{\"id\":\"x\"}"));
}

TEST(PackageIntegrity, AlteredExtraAndMissingEntriesAreRefused)
{
    const Project project = sample_project();
    const Components parts = components(project);

    // An entry whose bytes differ from its checksum.
    {
        std::vector<ZipWriteEntry> entries;
        Json checksums = Json::object();
        for (const auto &[name, bytes] : parts) {
            checksums[name] = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
            // The checksum is taken before a space is appended, so the settings.json bytes no
            // longer match their recorded hash.
            entries.push_back({name, name == "settings.json" ? bytes + " " : bytes, false});
        }
        entries.push_back({"checksums.json", encoded(checksums), false});
        EXPECT_EQ(message_of([&] { load_bytes(write_zip(entries)); }),
                  "Integrity check failed: settings.json. Original file preserved.");
    }
    // An entry that the checksums do not list.
    {
        Components with_extra = parts;
        // sneaky.txt is appended last, so repackage with false leaves exactly that entry out of
        // checksums.json.
        with_extra.emplace_back("sneaky.txt", "hello");
        EXPECT_EQ(message_of([&] { load_bytes(repackage(with_extra, false)); }),
                  "Integrity check failed: sneaky.txt. Original file preserved.");
    }
    // A listed entry that is absent.
    {
        std::vector<ZipWriteEntry> entries;
        Json checksums = Json::object();
        for (const auto &[name, bytes] : parts) {
            checksums[name] = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
            // The checksum is recorded but the entry is never written, so load reports missing
            // components instead of an integrity failure.
            if (name != "custom/unknown.bin")
                entries.push_back({name, bytes, false});
        }
        entries.push_back({"checksums.json", encoded(checksums), false});
        EXPECT_EQ(message_of([&] { load_bytes(write_zip(entries)); }), "Project components are missing");
    }
}

TEST(PackageIntegrity, StructuralDamageGetsTheWritersMessages)
{
    const Components parts = components(sample_project());
    Components no_order;
    for (const auto &part : parts)
        if (part.first != "document/order.json")
            no_order.push_back(part);
    // A missing order.json and an order.json that holds an object get the same message.
    EXPECT_EQ(message_of([&] { load_bytes(repackage(no_order)); }), "Missing document order");

    Components object_order = parts;
    object_order[2].second = "{}";
    EXPECT_EQ(message_of([&] { load_bytes(repackage(object_order)); }), "Missing document order");

    Components broken_json = parts;
    // repackage recomputes the checksums, so only the truncated settings JSON fails.
    broken_json[1].second = "{\"width\": 12240,";
    EXPECT_NE(message_of([&] { load_bytes(repackage(broken_json)); }).find("not valid JSON"), std::string::npos);

    Components bad_utf8 = parts;
    // Component 4 is a block whose bytes are not valid UTF-8; this is reported the same way as
    // malformed JSON.
    bad_utf8[4].second = "{\"id\":\"\xff\xfe\"}";
    EXPECT_NE(message_of([&] { load_bytes(repackage(bad_utf8)); }).find("not valid JSON"), std::string::npos);

    // An archive with no checksums.json at all.
    std::vector<ZipWriteEntry> no_checksums;
    for (const auto &[name, bytes] : parts)
        no_checksums.push_back({name, bytes, false});
    EXPECT_NE(message_of([&] { load_bytes(write_zip(no_checksums)); }).find("checksum"), std::string::npos);

    // Bytes that start like a zip archive but are cut short fail before any component is read.
    EXPECT_NE(message_of([&] { load_bytes("PK\x03\x04 truncated"); }).find("Original file was not changed"),
              std::string::npos);
}

TEST(PackageLimits, LyingAndOversizedArchivesAreRefusedBeforeInflating)
{
    const QByteArray good = package_bytes(sample_project());

    QByteArray huge = good; // declares 300 MiB for one entry
    // set_declared_size changes only the size that the archive records for the entry. Load refuses
    // on that declared size, before inflating anything.
    test::set_declared_size(huge, "settings.json", 300u * 1024 * 1024);
    EXPECT_EQ(message_of([&] { load_bytes(huge); }), "Project exceeds safe loading limits");

    QByteArray small = good; // declares fewer bytes than the entry inflates to
    // Declaring 5 bytes, fewer than settings.json really inflates to, is caught as damage.
    test::set_declared_size(small, "settings.json", 5);
    EXPECT_NE(message_of([&] { load_bytes(small); }).find("damaged"), std::string::npos);

    std::vector<ZipWriteEntry> many;
    // 100001 empty entries are refused on count alone; the limit message comes before any
    // complaint about the missing checksums.
    for (int i = 0; i < 100001; ++i)
        many.push_back({std::to_string(i), QByteArray(), true});
    EXPECT_EQ(message_of([&] { load_bytes(write_zip(many)); }), "Project exceeds safe loading limits");
}

TEST(PackageLimits, DuplicateEntryNamesAreRefused)
{
    Project project = sample_project();
    // Two extra entries are added so that one can be renamed onto the other after packaging.
    project.extra["custom/aaaaaaa.bin"] = "one";
    project.extra["custom/bbbbbbb.bin"] = "two";
    QByteArray bytes = package_bytes(project);
    test::rename_entry(bytes, "custom/bbbbbbb.bin", "custom/aaaaaaa.bin");
    EXPECT_EQ(message_of([&] { load_bytes(bytes); }), "Duplicate package entries");
}

// path is the input, native the expected save path, and legacy whether is_legacy should recognise
// the path.
struct PathCase
{
    const char *name;
    const char *path;
    const char *native;
    bool legacy;
};

class SavePaths : public ::testing::TestWithParam<PathCase>
{};

TEST_P(SavePaths, NativeSavePathAndLegacyDetection)
{
    EXPECT_EQ(native_save_path(GetParam().path), QString(GetParam().native));
    EXPECT_EQ(is_legacy(GetParam().path), GetParam().legacy);
}

// Extension checks ignore case: .OMD is kept and .TOMEX becomes .omd. Any other extension, or
// none, gets .omd appended.
INSTANTIATE_TEST_SUITE_P(Names, SavePaths,
                         ::testing::Values(PathCase{"native", "/a/Book.omd", "/a/Book.omd", false},
                                           PathCase{"native_upper", "/a/Book.OMD", "/a/Book.OMD", false},
                                           PathCase{"legacy_upper", "/a/Draft.TOMEX", "/a/Draft.omd", true},
                                           PathCase{"legacy", "/a/Draft.tomex", "/a/Draft.omd", true},
                                           PathCase{"other", "/a/notes.txt", "/a/notes.txt.omd", false},
                                           PathCase{"bare", "/a/story", "/a/story.omd", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SavePaths, NullPathIsNotLegacy)
{
    // A null QString must be accepted and must not count as legacy.
    EXPECT_FALSE(is_legacy(QString()));
}
