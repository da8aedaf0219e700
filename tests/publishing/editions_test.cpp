/*
 * Exercises the publishing layer between a manuscript Project and its printed editions: the source
 * revision digest, reading and validating the formatter metadata stored under settings.publishing,
 * setup validation, building editions with their review flags and overrides, choosing book
 * metadata, and picking chapter scopes from a parsed Book. Every project comes from
 * test::manuscript, so the title, the author and the picture component are fixed. The revision
 * cases mutate one copy of rich_manuscript and compare digests taken before and after the change.
 * plain_revision spells out the record list that source_revision is expected to digest byte for
 * byte.
 */
#include "manuscripts.h"

#include "common/hashing.h"
#include "model/package.h"
#include "publishing/content_revision.h"
#include "publishing/editions.h"
#include "publishing/preflight.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace ombrine::publishing {
namespace {

using test::error_of;

// A chapter with a custom chapter style, a list item, a table cell and a
// picture: every kind of content the revision covers.
Project rich_manuscript()
{
    // The six lines become blocks 0 to 5: a typed title, a plain paragraph, a list item, a table
    // cell, a paragraph holding the picture run, and a Heading 2 block. The revision cases index
    // into this order.
    Project project = test::manuscript(
        { "Chapter One", "It began.", "[list] An item.", "[cell] A cell.", "[image] A picture.", "## A scene" });
    // custom-chapter is given to block 0 below, so its outline level counts as content.
    // custom-unused is referenced by no block, which is what lets the UnusedStyleOutline case
    // expect an unchanged revision.
    project.settings["styles"] = Json::parse(R"({
        "custom-chapter":{"displayName":"Chapter Title","outlineLevel":1},
        "custom-unused":{"displayName":"Unused","outlineLevel":0}})");
    // Assigning replaces the whole paragraph object, so block 0 carries only this styleId.
    project.blocks[0]["paragraph"] = { { "styleId", "custom-chapter" } };
    // plain_revision reads no manifest key, so this field must stay out of the digest for the byte
    // comparison in AreTheDigestOfTheRecordList to pass.
    project.manifest["schemaVersion"] = 2;
    // Block 3 now has both tableCell and tableSpec, so plain_revision emits a tables record
    // holding both.
    project.blocks[3]["tableSpec"] = { { "rows", 1 }, { "columns", 1 } };
    return project;
}

// One mutation of the rich manuscript. name becomes the test-name suffix, change edits the project
// in place, and changes_revision says whether the digest must differ afterwards.
struct RevisionCase
{
    const char *name;
    std::function<void(Project &)> change;
    bool changes_revision;
};

class SourceRevision : public testing::TestWithParam<RevisionCase>
{
};

// The first comparison checks that two digests of an unchanged project agree; without it, a digest
// that varied from call to call could pass every true case by accident.
TEST_P(SourceRevision, FollowsContentOnly)
{
    Project project = rich_manuscript();
    const std::string before = source_revision(project);
    EXPECT_EQ(source_revision(project), before);
    GetParam().change(project);
    EXPECT_EQ(source_revision(project) != before, GetParam().changes_revision);
}

// The false cases touch only what surrounds the content: the manifest, save stamps, formatter
// metadata, notes, and an unused style or component. The true cases touch text, formatting,
// structure, used styles, tables or pictures. Names must be unique identifiers because the last
// lambda turns them into test names.
INSTANTIATE_TEST_SUITE_P(Changes, SourceRevision,
    testing::Values(RevisionCase { "ManifestTitle", [](Project &p) { p.manifest["title"] = "Another Title"; }, false },
        RevisionCase { "SaveTimestamps",
            [](Project &p) {
                p.manifest["modified"] = "2030-01-01T00:00:00+00:00";
                p.manifest["revision"] = 7;
                // Per-block modified and revisionId are not among the keys plain_revision copies
                // into a record, so they leave the digest alone.
                p.blocks[1]["modified"] = "2030-01-01T00:00:00+00:00";
                p.blocks[1]["revisionId"] = uid();
            },
            false },
        RevisionCase { "FormatterMetadata",
            [](Project &p) {
                // Formatter metadata and its intentional list live in settings, outside the
                // blocks, so accepting an issue does not move the revision.
                p.settings["publishing"] = { { "version", 1 }, { "intentional", { "x" } } };
            },
            false },
        RevisionCase { "UnusedStyleOutline",
            [](Project &p) { p.settings["styles"]["custom-unused"]["outlineLevel"] = 1; }, false },
        RevisionCase { "Notes",
            [](Project &p) {
                p.notes.push_back({ { "id", uid() }, { "text", "later" } });
            },
            false },
        RevisionCase { "UnusedComponent", [](Project &p) { p.extra["custom/other.bin"] = "x"; }, false },
        RevisionCase { "RunText", [](Project &p) { p.blocks[1]["runs"][0]["text"] = "It began again."; }, true },
        RevisionCase { "RunEmphasis", [](Project &p) { p.blocks[1]["runs"][0]["italic"] = true; }, true },
        RevisionCase { "ListMembership", [](Project &p) { p.blocks[2].erase("list"); }, true },
        RevisionCase { "UsedStyleOutlineAwayFromBuiltIn",
            [](Project &p) { p.settings["styles"]["custom-chapter"]["outlineLevel"] = 2; }, true },
        RevisionCase { "BuiltInHeadingLevelChanged",
            [](Project &p) {
                // Block 5 carries styleId heading2, so giving that built-in style a stored outline
                // level changes how a used paragraph is outlined.
                p.settings["styles"]["heading2"] = { { "outlineLevel", 1 } };
            },
            true },
        RevisionCase { "TableCell", [](Project &p) { p.blocks[3]["tableCell"]["column"] = 1; }, true },
        RevisionCase { "PictureBytes",
            [](Project &p) { p.extra[std::string("images/") + test::PICTURE_ID] = QByteArray("other bytes"); }, true },
        RevisionCase {
            "PictureMissing", [](Project &p) { p.extra.erase(std::string("images/") + test::PICTURE_ID); }, true },
        RevisionCase { "BlockOrder", [](Project &p) { std::swap(p.blocks[1], p.blocks[2]); }, true },
        RevisionCase { "ParagraphSetting", [](Project &p) { p.blocks[1]["paragraph"]["alignment"] = 4; }, true }),
    [](const testing::TestParamInfo<RevisionCase> &info) { return std::string(info.param.name); });

// The revision written out plainly: digest() of the list of records. The real
// one streams the same bytes without copying blocks.
std::string plain_revision(const Project &project)
{
    // Each block adds one record in block order, which is why swapping two blocks changes the
    // digest. The tables, assets and outlines records follow as trailing entries.
    Json records = Json::array();
    Json tables = Json::array();
    Json assets = Json::object();
    for (const Json &block : project.blocks) {
        Json record = Json::object();
        // Absent keys are written as null rather than skipped, so every record has the same five
        // keys and removing list from a block still changes its record.
        for (const char *key : { "id", "type", "runs", "paragraph", "list" })
            record[key] = block.contains(key) ? block[key] : Json();
        records.push_back(record);
        // Only blocks with table data add an entry, keyed by the block id and holding just the
        // table keys that block has.
        if (block.contains("tableCell") || block.contains("tableSpec")) {
            Json table = { { "id", block["id"] } };
            for (const char *key : { "tableCell", "tableSpec" })
                if (block.contains(key))
                    table[key] = block[key];
            tables.push_back(table);
        }
        for (const Json &run : block["runs"])
            if (run.contains("image")) {
                // The name matches the images/<id> key under which test::manuscript stores the
                // picture in extra.
                const std::string name = "images/" + run["image"]["id"].get<std::string>();
                const auto bytes = project.extra.find(name);
                // A missing component hashes as empty bytes instead of failing, so a project whose
                // picture was removed still gets a revision, just one that differs from the
                // revision with the original bytes.
                assets[name] = sha256_hex(bytes == project.extra.end() ? QByteArray() : bytes->second).toStdString();
            }
    }
    // Written out for rich_manuscript: custom-chapter is the only custom style a block uses, and
    // it sits at level 1.
    records.push_back({ { "outlines", { { "custom-chapter", 1 } } } });
    // Tables and assets are appended only when present. As the second check below shows, an empty
    // project digests a bare empty array, with no outlines record either.
    if (!tables.empty())
        records.push_back({ { "tables", tables } });
    if (!assets.empty())
        records.push_back({ { "assets", assets } });
    return digest(records);
}

TEST(SourceRevisionBytes, AreTheDigestOfTheRecordList)
{
    const Project project = rich_manuscript();
    EXPECT_EQ(source_revision(project), plain_revision(project));
    EXPECT_EQ(source_revision(Project()), digest(Json::array()));
}

// With nothing stored, metadata() builds version 1 from the manifest title and author plus a
// default trim, font, size and chapter style, and gives each list an empty value.
TEST(FormatterMetadata, NewProjectGetsDefaultsFromTheManifest)
{
    const Project project = test::manuscript({ "# Chapter 1", "a" });
    const Json stored = metadata(project);
    EXPECT_EQ(stored["version"], 1);
    EXPECT_EQ(stored["setup"], Json::parse(R"({"title":"The Harbour Lamps","author":"Ada Writer","trim":"5.5x8.5",
        "font":"EB Garamond","size":12,"chapterStyle":"classic"})"));
    for (const char *list : { "frontMatter", "editions", "intentional" })
        EXPECT_EQ(stored[list], Json::array()) << list;
    // metadata() returns the defaults without writing them back into settings.
    EXPECT_FALSE(project.settings.contains("publishing"));
}

// Stored parts are kept as given, including the unknown future key, and only the missing setup and
// lists are filled from defaults.
TEST(FormatterMetadata, FillsMissingPartsOfStoredMetadata)
{
    Project project = test::manuscript({});
    project.settings["publishing"] = { { "version", 1 }, { "intentional", { "abc" } }, { "future", "kept" } };
    const Json stored = metadata(project);
    EXPECT_EQ(stored["setup"]["title"], "The Harbour Lamps");
    EXPECT_EQ(stored["intentional"], Json::array({ "abc" }));
    EXPECT_EQ(stored["editions"], Json::array());
    EXPECT_EQ(stored["future"], "kept");
}

// A stored publishing value that metadata() must refuse, paired with the exact UserError text
// expected.
struct StoredCase
{
    const char *name;
    const char *stored;
    const char *message;
};

class RefusedMetadata : public testing::TestWithParam<StoredCase>
{
};

// A refusal must not rewrite the stored value. The encoded bytes are compared after the failing
// read and again after a save and reload.
TEST_P(RefusedMetadata, FailsAndSurvivesASaveByteForByte)
{
    Project project = test::manuscript({ "# Chapter 1", "a" });
    project.settings["publishing"] = Json::parse(GetParam().stored);
    // The snapshot is taken before metadata() runs, so any change made in place during the failing
    // call would show up as a byte difference.
    const QByteArray bytes = encoded(project.settings["publishing"]);
    EXPECT_EQ(error_of([&] { metadata(project); }), GetParam().message);
    EXPECT_EQ(encoded(project.settings["publishing"]), bytes);

    QTemporaryDir dir;
    const QString path = dir.filePath("book.omd");
    // The file lives in the temporary directory, which is removed with dir at the end of the test.
    safe_save(path, project);
    EXPECT_EQ(encoded(load(path).settings["publishing"]), bytes);
    // Preflight reads the manifest instead of metadata it cannot interpret.
    EXPECT_EQ(parse(project).metadata.title, "The Harbour Lamps");
}

// A missing version, a version other than 1, or a value that is not an object yields the version
// message. Version 1 with a wrongly typed setup, editions or intentional yields the invalid
// message.
INSTANTIATE_TEST_SUITE_P(Stored, RefusedMetadata,
    testing::Values(StoredCase { "Version2", R"({"version":2,"setup":{"title":"X"}})",
                        "This formatter metadata version is not supported. It has been preserved." },
        StoredCase { "NoVersion", R"({"setup":{}})",
            "This formatter metadata version is not supported. It has been preserved." },
        StoredCase { "NotAnObject", R"(["version",1])",
            "This formatter metadata version is not supported. It has been preserved." },
        StoredCase { "SetupNotAnObject", R"({"version":1,"setup":"6x9"})",
            "Invalid formatter metadata. It has been preserved." },
        StoredCase { "EditionsNotAList", R"({"version":1,"editions":{}})",
            "Invalid formatter metadata. It has been preserved." },
        StoredCase { "IntentionalNotAList", R"({"version":1,"intentional":"abc"})",
            "Invalid formatter metadata. It has been preserved." }),
    [](const testing::TestParamInfo<StoredCase> &info) { return std::string(info.param.name); });

struct SetupCase
{
    const char *name;
    const char *change; // merged into a valid setup
    const char *message;
};

class SetupValidation : public testing::TestWithParam<SetupCase>
{
};

// Checks run in a fixed order: trim and font first, then size and chapter style, then title and
// author. A setup with several faults reports only the first of them.
TEST_P(SetupValidation, ChecksInOrder)
{
    Json setup = default_setup({ { "title", "The Harbour Lamps" }, { "author", "Ada Writer" } });
    // merge_patch deletes keys set to null, which is how MissingAuthor removes the author; the
    // empty patch leaves the default setup, which is expected to pass.
    setup.merge_patch(Json::parse(GetParam().change));
    EXPECT_EQ(error_of([&] { validate_setup(setup); }), GetParam().message);
}

// Size is checked by type as well as value: 11.5 and 13 pass, while 14 and the text "12" fail. A
// title of spaces only counts as missing.
INSTANTIATE_TEST_SUITE_P(Setups, SetupValidation,
    testing::Values(SetupCase { "Default", "{}", "(no error)" },
        SetupCase { "SixByNineAtThirteen", R"({"trim":"6x9","size":13})", "(no error)" },
        SetupCase { "HalfPointSize", R"({"size":11.5})", "(no error)" },
        SetupCase { "UnknownTrim", R"({"trim":"a4"})", "Choose a supported trim size and bundled book font." },
        SetupCase { "UnbundledBookFont", R"({"font":"Lora"})", "Choose a supported trim size and bundled book font." },
        SetupCase { "SizeFourteen", R"({"size":14})", "Unsupported body size or chapter design." },
        SetupCase { "SizeAsText", R"({"size":"12"})", "Unsupported body size or chapter design." },
        SetupCase { "OtherChapterStyle", R"({"chapterStyle":"modern"})", "Unsupported body size or chapter design." },
        SetupCase { "BlankTitle", R"({"title":"   "})", "Enter the book title and author name." },
        SetupCase { "MissingAuthor", R"({"author":null})", "Enter the book title and author name." },
        SetupCase { "TrimCheckedBeforeSize", R"({"trim":"a4","size":14,"title":""})",
            "Choose a supported trim size and bundled book font." }),
    [](const testing::TestParamInfo<SetupCase> &info) { return std::string(info.param.name); });

// new_edition validates the setup before building. It copies the setup and front matter as given,
// starts with empty overrides and flags, and draws a fresh id on each call.
TEST(Editions, NewEditionCopiesSetupAndFrontMatter)
{
    Json setup = default_setup({ { "title", "T" }, { "author", "A" } });
    const Json front
        = Json::array({ { { "id", uid() }, { "kind", "Dedication" }, { "enabled", true }, { "fields", {} } } });
    const Json edition = new_edition(setup, front, "rev-1");
    EXPECT_EQ(edition["type"], "print");
    EXPECT_EQ(edition["setup"], setup);
    EXPECT_EQ(edition["frontMatter"], front);
    EXPECT_EQ(edition["overrides"], Json::array());
    EXPECT_EQ(edition["reviewFlags"], Json::array());
    EXPECT_EQ(edition["status"], "not_generated");
    EXPECT_EQ(edition["sourceRevision"], "rev-1");
    EXPECT_TRUE(edition["updatedAt"].is_null());
    EXPECT_EQ(edition["layoutVersion"], 1);
    EXPECT_NE(new_edition(setup, front, "rev-1")["id"], edition["id"]);
    setup["size"] = 14;
    // Size 14 is outside the accepted sizes, so new_edition returns the same message
    // validate_setup gives.
    EXPECT_EQ(error_of([&] { new_edition(setup, front, "rev-1"); }), "Unsupported body size or chapter design.");
}

// The note is trimmed of surrounding whitespace, and a note that is whitespace only is refused.
// The flag takes the edition id and the edition's sourceRevision.
TEST(Editions, ReviewFlagsNeedANote)
{
    const Json edition = new_edition(default_setup({ { "title", "T" }, { "author", "A" } }), Json::array(), "rev-1");
    const Json flag = review_flag(edition, "source:abc", 3, "  Check the widow.\n");
    EXPECT_EQ(flag["note"], "Check the widow.");
    EXPECT_EQ(flag["editionId"], edition["id"]);
    EXPECT_EQ(flag["elementId"], "source:abc");
    EXPECT_EQ(flag["page"], 3);
    EXPECT_EQ(flag["type"], "author");
    EXPECT_EQ(flag["resolved"], false);
    EXPECT_EQ(flag["sourceRevision"], "rev-1");
    EXPECT_EQ(error_of([&] { review_flag(edition, "source:abc", 1, " \t"); }), "Enter a review note.");
}

// Overrides are keyed by name and element id: setting an existing pair replaces it, and a null
// value removes it. Count: one edition-wide swapRunningHeads, then source:a and source:b make
// three, removing source:a leaves two, and resetting swapRunningHeads to false replaces it in
// place, so there are still two.
TEST(Editions, OverridesReplaceAndRemove)
{
    Json edition = new_edition(default_setup({ { "title", "T" }, { "author", "A" } }), Json::array(), "rev-1");
    set_override(edition, "swapRunningHeads", true);
    set_override(edition, "swapRunningHeads", true);
    ASSERT_EQ(edition["overrides"].size(), 1u);
    EXPECT_TRUE(edition["overrides"][0]["elementId"].is_null());
    set_override(edition, "firstLineIndent", 1, "source:a");
    set_override(edition, "firstLineIndent", false, "source:b");
    // The value 1 set for source:a reads back as true.
    EXPECT_EQ(override_value(edition, "firstLineIndent", "source:a"), true);
    EXPECT_EQ(override_value(edition, "firstLineIndent", "source:b"), false);
    EXPECT_EQ(override_value(edition, "firstLineIndent", "source:c"), std::nullopt);
    set_override(edition, "firstLineIndent", nullptr, "source:a");
    EXPECT_EQ(override_value(edition, "firstLineIndent", "source:a"), std::nullopt);
    EXPECT_EQ(edition["overrides"].size(), 2u);
    set_override(edition, "swapRunningHeads", false);
    EXPECT_EQ(override_value(edition, "swapRunningHeads"), false);
    EXPECT_EQ(edition["overrides"].size(), 2u);

    // Three refusals: a name with no implementation, an element-scoped override given no element,
    // and an edition-wide override given an element.
    EXPECT_EQ(error_of([&] { set_override(edition, "dropCaps", true); }), "This override is not implemented yet.");
    EXPECT_EQ(error_of([&] { set_override(edition, "firstLineIndent", true); }), "Choose a source paragraph.");
    EXPECT_EQ(error_of([&] { set_override(edition, "swapRunningHeads", true, "source:a"); }),
        "Running-head parity belongs to the whole edition.");
}

// Without stored metadata the manifest supplies everything. With it, the stored setup replaces the
// title and author, frontFields adds the imprint and ISBN, and a frontMatter field overrides
// frontFields.
TEST(Editions, PublishingMetadataTakesOneSource)
{
    Project project = test::manuscript({});
    project.manifest["subtitle"] = "A Novel";
    EXPECT_EQ(publishing_metadata(project).subtitle, "A Novel");
    EXPECT_EQ(publishing_metadata(project).title, "The Harbour Lamps");

    project.settings["publishing"] = Json::parse(R"({"version":1,
        "setup":{"title":"Lamps","author":"A. W."},
        "frontFields":{"isbn":"111","imprint":"Harbour Press"},
        "frontMatter":[{"kind":"Copyright","fields":{"isbn":"222"}}]})");
    const BookMetadata stored = publishing_metadata(project);
    EXPECT_EQ(stored.title, "Lamps");
    EXPECT_EQ(stored.author, "A. W.");
    EXPECT_EQ(stored.isbn, "222"); // a later source wins
    EXPECT_EQ(stored.imprint, "Harbour Press");
    EXPECT_EQ(stored.subtitle, "A Novel");

    // Another edition's (or the formatter's current) ISBN is never picked up.
    const Json edition = new_edition(default_setup({ { "title", "Edition Title" }, { "author", "E" } }),
        Json::parse(R"([{"kind":"Copyright","fields":{"edition":"Second"}}])"), "rev");
    // Given an edition, the title comes from that edition's setup and the fields only from its own
    // front matter. The project's stored ISBN and imprint are not carried over.
    const BookMetadata chosen = publishing_metadata(project, edition);
    EXPECT_EQ(chosen.title, "Edition Title");
    EXPECT_EQ(chosen.isbn, "");
    EXPECT_EQ(chosen.imprint, "");
    EXPECT_EQ(chosen.edition, "Second");
}

// The preview scope holds one chapter, the one numbered 1, even though Chapter 2 comes first. The
// body scope keeps the Prologue, the chapters and the Epilogue in manuscript order and leaves out
// the dedication and the afterword.
TEST(Editions, ScopesPickChapters)
{
    const Book book = parse(test::manuscript({ "Dedication", "For you.", "# Prologue", "a", "# Chapter 2", "b",
        "# Chapter 1", "c", "# Epilogue", "d", "# Afterword", "e" }));
    const auto preview = chapter_preview_scope(book);
    ASSERT_EQ(preview.size(), 1u);
    EXPECT_EQ(preview[0]->number, 1);
    std::vector<std::string> kinds;
    for (const Section *section : full_body_scope(book))
        kinds.push_back(section->kind);
    EXPECT_EQ(kinds, (std::vector<std::string> { "Prologue", "Chapter", "Chapter", "Epilogue" }));

    // With no numbered chapter the preview falls back to Interlude, and a book with only a
    // prologue gets an empty preview.
    const Book unnumbered = parse(test::manuscript({ "# Prologue", "a", "# Interlude", "b", "# The End", "c" }));
    ASSERT_EQ(chapter_preview_scope(unnumbered).size(), 1u);
    EXPECT_EQ(chapter_preview_scope(unnumbered)[0]->heading.text, "Interlude");
    EXPECT_TRUE(chapter_preview_scope(parse(test::manuscript({ "# Prologue", "a" }))).empty());
}

} // namespace
} // namespace ombrine::publishing
