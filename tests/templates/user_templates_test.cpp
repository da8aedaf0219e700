/*
 * Tests saving, listing and creating documents from user templates in a temporary folder.
 * worked_document builds a project loaded with working-life data such as notes, tombstones, goals,
 * publishing settings, import source and snapshots. Tests check that saving a template keeps the
 * design and, optionally, the blocks, but strips that data. They also check that creating a
 * document strips it again and assigns new ids. Parameterised suites cover name and description
 * limits after white-space collapsing, and ids that must not reach any file. Other tests check
 * that broken or foreign files are skipped, that a missing folder lists nothing, and that a failed
 * write leaves the folder empty.
 */
#include "templates/user_templates.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/ids.h"
#include "model/package.h"
#include "templates/document_templates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/read_only_folder.h"

namespace ombrine {
namespace {

// Referenced both by a paragraph's image run and by the images/ entry in extra, so tests can tell
// whether the image travels with the blocks.
const std::string IMAGE_ID = "0f1e2d3c-4b5a-4968-8776-655443322110";

// A document carrying everything that belongs to one manuscript's working
// life rather than to its design.
Project worked_document()
{
    Project project = new_project("document");
    project.manifest["title"] = "Quarterly Letter";
    project.manifest["author"] = "R. Writer";
    // The import source fields describe where the document came from; tests expect both to be
    // absent from templates and from created documents.
    project.manifest["importSourceType"] = "docx";
    project.manifest["importSourceFilename"] = "letter.docx";
    // Font, margin and styles are design settings, which the tests expect a template to keep
    // unchanged.
    project.settings["font"] = "Lora";
    project.settings["top"] = 1080;
    project.settings["styles"] = { { "custom-1", { { "displayName", "Sign-off" }, { "size", 14 } } } };
    project.settings["stylesVersion"] = 2;
    // Goals, crutch words, crutch toggle, publishing and reader-comment replies are the five
    // working-data keys the tests expect to be removed.
    project.settings["writingGoals"] = { { "manuscript", 5000 } };
    project.settings["crutchWords"] = Json::array({ "just" });
    project.settings["crutchEnabled"] = true;
    project.settings["publishing"] = { { "isbn", "978-0-00-000000-0" }, { "copyrightHolder", "R. Writer" } };
    project.settings["readerCommentReview"] = { { "replies", Json::array({ "Thanks!" }) } };
    const std::string block = uid();
    project.blocks.push_back({ { "id", block }, { "type", "paragraph" },
        { "runs", Json::array({ { { "text", "Dear friend," } }, { { "image", { { "id", IMAGE_ID } } } } }) } });
    project.notes.push_back(
        { { "id", uid() }, { "anchor", { { "blockId", block }, { "offset", 0 } } }, { "text", "fix" } });
    project.tombstones.push_back({ { "id", uid() }, { "kind", "block" }, { "modified", now() } });
    // The image the block refers to; the expectations keep it only when content is included.
    project.extra["images/" + IMAGE_ID] = QByteArray("\x89PNG fake", 9);
    // The snapshot index is expected in neither templates nor created documents.
    project.extra["author-snapshots/index.json"] = QByteArray("[]");
    // An unrecognised extra entry, expected to survive whether or not content is kept.
    project.extra["custom/keep.bin"] = QByteArray("kept");
    return project;
}

class UserTemplates : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString location() const { return dir.path(); }
    // Derived from the location; the folder may not exist until a save creates it.
    QString templates() const { return templates_directory(location()); }
};

// Runs each test once with content and once without, through the bool parameter.
class SavedTemplate : public UserTemplates, public ::testing::WithParamInterface<bool>
{
};

TEST_P(SavedTemplate, HoldsTheDesignAndNothingOfTheWorkingLife)
{
    const bool with_content = GetParam();
    const Project source = worked_document();
    const UserTemplate saved
        = save_user_template(location(), source, QStringLiteral("Letter"), QStringLiteral("For letters"), with_content);

    // The id is "user:" followed by the file's uuid, so mid(5) drops the five-character prefix to
    // get the uuid.
    const QString uuid = qstr(saved.id).mid(5);
    ASSERT_TRUE(saved.id.rfind("user:", 0) == 0);
    EXPECT_EQ(saved.path, QDir(templates()).filePath(uuid + ".omd"));
    // Hidden files are listed too, so a temporary file left behind by the save would fail this
    // check.
    EXPECT_EQ(QDir(templates()).entryList(QDir::Files | QDir::Hidden), QStringList { uuid + ".omd" });
    EXPECT_EQ(saved.has_content, with_content);

    const Project stored = load(saved.path);
    const Json &record = stored.manifest["userTemplate"];
    EXPECT_EQ(record["version"], 1);
    EXPECT_EQ(qstr(record["id"]), uuid);
    EXPECT_EQ(record["name"], "Letter");
    EXPECT_EQ(record["description"], "For letters");
    EXPECT_EQ(record["includeContent"], with_content);
    EXPECT_EQ(record["created"], stored.manifest["created"]);

    // A template gets fresh project and revision ids and a reset history, not those of its source.
    EXPECT_NE(stored.manifest["projectId"], source.manifest["projectId"]);
    EXPECT_NE(stored.manifest["revisionId"], source.manifest["revisionId"]);
    EXPECT_TRUE(stored.manifest["parentRevisionId"].is_null());
    EXPECT_EQ(stored.manifest["revision"], 0);
    // The title resets to Untitled while the author is kept.
    EXPECT_EQ(stored.manifest["title"], "Untitled");
    EXPECT_EQ(stored.manifest["author"], "R. Writer");
    EXPECT_FALSE(stored.manifest.contains("importSourceType"));
    EXPECT_FALSE(stored.manifest.contains("importSourceFilename"));

    // Expected settings are the source's settings minus exactly the five working-data keys;
    // everything else, styles and margins included, must survive unchanged.
    Json expected_settings = source.settings;
    for (const char *key : { "writingGoals", "crutchWords", "crutchEnabled", "publishing", "readerCommentReview" })
        expected_settings.erase(key);
    EXPECT_EQ(stored.settings, expected_settings);
    EXPECT_TRUE(stored.notes.empty());
    EXPECT_TRUE(stored.tombstones.empty());

    // custom/keep.bin survives in both cases, the image only with content, and the snapshot index
    // never.
    std::map<std::string, QByteArray> expected_extra { { "custom/keep.bin", "kept" } };
    if (with_content) {
        expected_extra["images/" + IMAGE_ID] = source.extra.at("images/" + IMAGE_ID);
        EXPECT_EQ(stored.blocks, source.blocks);
    } else {
        EXPECT_TRUE(stored.blocks.empty());
    }
    EXPECT_EQ(stored.extra, expected_extra);
}

INSTANTIATE_TEST_SUITE_P(Content, SavedTemplate, ::testing::Bool(),
    [](const auto &info) { return info.param ? "WithContent" : "WithoutContent"; });

TEST_F(UserTemplates, EveryDocumentMadeFromATemplateIsNewAndClean)
{
    const UserTemplate saved = save_user_template(location(), worked_document(), QStringLiteral("Letter"));
    const Project stored = load(saved.path);
    // Two documents from the same template show that ids are fresh for each creation rather than
    // fixed when the template was saved.
    const Project first = create_user_document(location(), saved.id);
    const Project second = create_user_document(location(), saved.id);
    for (const char *key : { "projectId", "revisionId" }) {
        EXPECT_NE(first.manifest[key], stored.manifest[key]) << key;
        EXPECT_NE(first.manifest[key], second.manifest[key]) << key;
    }
    EXPECT_EQ(first.manifest["revision"], 0);
    EXPECT_TRUE(first.manifest["parentRevisionId"].is_null());
    EXPECT_EQ(first.manifest["title"], "Untitled");
    EXPECT_FALSE(first.manifest.contains("userTemplate"));
    EXPECT_EQ(first.blocks, stored.blocks);
    EXPECT_EQ(first.settings, stored.settings);
    EXPECT_EQ(load(saved.path), stored) << "creating never writes the template";
}

TEST_F(UserTemplates, CreationStripsWorkingDataThatATemplateFileStillCarries)
{
    // A template written by another build, before the strip list was complete.
    Project leaky = worked_document();
    const std::string uuid = uid();
    // A hand-written record wrapped around a full working document and saved directly, so nothing
    // was stripped when the file was written.
    leaky.manifest["userTemplate"] = { { "version", 1 }, { "id", uuid }, { "name", "Old" } };
    QDir().mkpath(templates());
    safe_save(QDir(templates()).filePath(qstr(uuid) + ".omd"), leaky);

    const Project made = create_user_document(location(), "user:" + uuid);
    for (const char *key : { "writingGoals", "crutchWords", "crutchEnabled", "publishing", "readerCommentReview" })
        EXPECT_FALSE(made.settings.contains(key)) << key;
    for (const char *key : { "importSourceType", "importSourceFilename", "userTemplate" })
        EXPECT_FALSE(made.manifest.contains(key)) << key;
    EXPECT_TRUE(made.notes.empty());
    EXPECT_TRUE(made.tombstones.empty());
    EXPECT_FALSE(made.extra.count("author-snapshots/index.json"));
}

struct NameCase
{
    const char *name;
    QString given_name;
    QString given_description;
    const char *stored_name; // null: refused with `error`
    const char *error;
};

class TemplateNames : public UserTemplates, public ::testing::WithParamInterface<NameCase>
{
};

TEST_P(TemplateNames, CollapseWhiteSpaceBeforeTheLimits)
{
    const NameCase &row = GetParam();
    // Refused rows must throw UserError with the exact message and leave the templates folder
    // absent or empty.
    if (!row.stored_name) {
        try {
            save_user_template(location(), new_project("document"), row.given_name, row.given_description);
            FAIL() << "expected refusal";
        } catch (const UserError &error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(row.error));
        }
        EXPECT_FALSE(QDir(templates()).exists() && !QDir(templates()).isEmpty()) << "nothing written";
        return;
    }
    const UserTemplate saved
        = save_user_template(location(), new_project("document"), row.given_name, row.given_description);
    EXPECT_EQ(saved.name, row.stored_name);
    EXPECT_EQ(load(saved.path).manifest["userTemplate"]["name"], row.stored_name);
}

// HundredAfterCollapse joins 50 a's, six spaces and 49 b's, which collapse to 50 + 1 + 49 = 100
// characters, exactly at the limit, while HundredAndOne has 101. In the last row the trailing
// white space is trimmed, leaving 280 characters, which passes.
INSTANTIATE_TEST_SUITE_P(Limits, TemplateNames,
    ::testing::Values(NameCase { "Doubled", "  My   letter \t\n template ", "", "My letter template", nullptr },
        NameCase { "SpacesOnly", "   \t ", "", nullptr, "Template name is required" },
        NameCase { "Empty", "", "", nullptr, "Template name is required" },
        NameCase { "HundredAfterCollapse", QString(50, 'a') + "      " + QString(49, 'b'), "",
            "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
            nullptr },
        NameCase { "HundredAndOne", QString(101, 'a'), "", nullptr, "Template name must be 100 characters or fewer" },
        NameCase { "LongDescription", "Fine", QString(281, 'd'), nullptr,
            "Template description must be 280 characters or fewer" },
        NameCase { "DescriptionCollapsedToTheLimit", "Fine", QString(280, 'd') + "\n\n\t", "Fine", nullptr }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UserTemplates, BrokenAndForeignFilesAreSkipped)
{
    // Lowercase "zebra" is saved before "Apple", so the expected order reflects case-folded name
    // sorting, not save order or raw character codes.
    const UserTemplate zebra = save_user_template(location(), new_project("document"), QStringLiteral("zebra"));
    const UserTemplate apple = save_user_template(location(), worked_document(), QStringLiteral("Apple"));
    const QDir folder(templates());
    auto named = [&folder](const std::string &uuid) { return folder.filePath(qstr(uuid) + ".omd"); };
    const QByteArray good = read_whole_file(apple.path);

    // Garbage, half of a valid package and an empty file, each under a valid uuid name.
    write_file_atomically(named(uid()), QByteArray("not a package at all"));
    write_file_atomically(named(uid()), good.left(good.size() / 2));
    write_file_atomically(named(uid()), QByteArray());
    QFile::copy(apple.path, named(uid())); // renamed: id no longer matches the file
    // A valid package whose file name is not a uuid.
    QFile::copy(apple.path, folder.filePath(QStringLiteral("Copy of apple.omd")));
    safe_save(named(uid()), new_project("document")); // an ordinary document
    // The records have a blank name, an unsupported version, a non-integer version and a
    // non-object value. Only the objects get an id matching their file name, so each is rejected
    // on its record alone.
    for (const Json &record :
        { Json { { "version", 1 }, { "name", "   " } }, Json { { "version", 2 }, { "name", "Future" } },
            Json { { "version", true }, { "name", "Bool" } }, Json("not a map") }) {
        const std::string uuid = uid();
        Project foreign = new_project("document");
        foreign.manifest["userTemplate"] = record;
        if (record.is_object())
            foreign.manifest["userTemplate"]["id"] = uuid;
        safe_save(named(uuid), foreign);
    }
    // Directories with the .omd suffix must not be read as template files.
    folder.mkdir(qstr(uid()) + ".omd");
    folder.mkdir(QStringLiteral("x.omd"));

    const std::vector<UserTemplate> listed = list_user_templates(location());
    // Of everything written, only the two properly saved templates may be listed.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, apple.id) << "sorted by case-folded name";
    EXPECT_EQ(listed[1].id, zebra.id);
    EXPECT_TRUE(listed[0].has_content);
    EXPECT_FALSE(listed[1].has_content);
    EXPECT_EQ(listed[0].category, USER_TEMPLATE_CATEGORY);
}

TEST_F(UserTemplates, NoFolderListsNothing)
{
    EXPECT_TRUE(list_user_templates(location()).empty());
    EXPECT_FALSE(QFileInfo::exists(templates())) << "listing never creates the folder";
}

struct UnknownCase
{
    const char *name;
    std::string id;
};

class UnknownTemplate : public UserTemplates, public ::testing::WithParamInterface<UnknownCase>
{
};

TEST_P(UnknownTemplate, NoIdNamesAPath)
{
    // A file that a careless id could reach.
    write_file_atomically(dir.filePath(QStringLiteral("outside.omd")),
        read_whole_file(save_user_template(location(), new_project("document"), QStringLiteral("Bait")).path));
    try {
        create_user_document(location(), GetParam().id);
        FAIL() << "expected refusal";
    } catch (const UserError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("Unknown user template"));
    }
}

// Covers no prefix, a built-in id, a relative path, an uppercase uuid, a braced uuid and an empty
// uuid; each must be refused with the same message.
INSTANTIATE_TEST_SUITE_P(Ids, UnknownTemplate,
    ::testing::Values(UnknownCase { "NoPrefix", "0f1e2d3c-4b5a-4968-8776-655443322110" },
        UnknownCase { "BuiltIn", "user:recipe" }, UnknownCase { "Traversal", "user:../outside" },
        UnknownCase { "Upper", "user:0F1E2D3C-4B5A-4968-8776-655443322110" },
        UnknownCase { "Braces", "user:{0f1e2d3c-4b5a-4968-8776-655443322110}" }, UnknownCase { "Empty", "user:" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UserTemplates, ADeletedTemplateGivesTheReadersSentence)
{
    const UserTemplate saved = save_user_template(location(), new_project("document"), QStringLiteral("Gone"));
    // The id is well formed but its file is gone, so the failure comes from opening, giving a
    // "Could not open" message rather than "Unknown user template".
    QFile::remove(saved.path);
    try {
        create_user_document(location(), saved.id);
        FAIL() << "expected an error";
    } catch (const UserError &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Could not open"))) << error.message().toStdString();
    }
}

TEST_F(UserTemplates, AFailedWriteLeavesNoFile)
{
    // The folder has to exist before it can be made read-only.
    QDir().mkpath(templates());
    {
        // The scope ends before the final check, so the folder is writable again by the time it is
        // listed.
        test::ReadOnlyFolder read_only(templates());
        // Where permissions cannot be enforced the test is skipped rather than reporting a pass it
        // did not earn.
        if (!read_only.active())
            GTEST_SKIP() << "cannot make a folder read-only here";
        EXPECT_THROW(save_user_template(location(), worked_document(), QStringLiteral("Letter")), UserError);
    }
    // Hidden entries are included, so no partial or temporary file may remain after the failed
    // save.
    EXPECT_TRUE(QDir(templates()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
} // namespace ombrine
