/*
 * Tests the on-disk store of publishing drafts. save_publish_draft writes a JSON draft and a cover
 * file for each project under publishing_drafts_folder, load_publish_draft reads the draft back,
 * apply_publish_draft rebuilds a PublishSections from it, and clear_publish_draft deletes it. The
 * fixture's cover section records the SHA-256 of the cover bytes, so a resumed draft can tell
 * whether the stored cover file still matches. The tests cover unknown keys surviving a round
 * trip, a swapped cover, drafts of other projects, damaged files and project ids unfit as file
 * names.
 */
#include "support/picture_bytes.h"

#include "app/publish_draft.h"
#include "app/publish_upload.h"
#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/hashing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombrine;

namespace {

const std::string PROJECT = "6f0e2c1a-1111-4222-8333-944445555666";

class PublishDraft : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Members are initialised in declaration order, so dir already has its path here.
    QString folder = publishing_drafts_folder(dir.path());
    PublishSections sections;

    void SetUp() override
    {
        sections.cover_bytes = test::picture_bytes("PNG");
        sections.sections = { { "rights", { { "authority", "owner" } } },
            { "cover", { { "sha256", sha256_hex(sections.cover_bytes).toStdString() }, { "filename", "c.png" } } } };
    }
};

TEST_F(PublishDraft, ResumesWithTheSameCoverAndKeepsUnknownKeys)
{
    save_publish_draft(folder, PROJECT, sections, QStringLiteral("rights"));
    Json on_disk = load_publish_draft(folder, PROJECT);
    // This key is unknown to this code and is written straight to disk; the next save must keep
    // it.
    on_disk["fromANewerVersion"] = 7;
    write_file_atomically(publish_draft_files(folder, PROJECT).draft, encoded(on_disk));

    PublishSections resumed;
    apply_publish_draft(resumed, load_publish_draft(folder, PROJECT), folder, PROJECT);
    EXPECT_EQ(resumed.cover_bytes, sections.cover_bytes);
    EXPECT_EQ(resumed.sections["rights"]["authority"], "owner");
    // The cover comes back as cover_bytes read from the stored file; the section itself holds no
    // "bytes" key.
    EXPECT_FALSE(resumed.sections["cover"].contains("bytes"));

    save_publish_draft(folder, PROJECT, resumed, QStringLiteral("preview"));
    const Json saved = load_publish_draft(folder, PROJECT);
    EXPECT_EQ(saved["fromANewerVersion"], 7);
    EXPECT_EQ(saved["currentStep"], "preview");
    EXPECT_EQ(saved["version"], 1);
}

// A cover file replaced behind the draft's back is never published (issue 31).
TEST_F(PublishDraft, ACoverThatNoLongerMatchesIsDropped)
{
    save_publish_draft(folder, PROJECT, sections, QStringLiteral("cover"));
    // The stored cover is replaced with a red picture, so its hash no longer equals the sha256
    // recorded in the draft.
    write_file_atomically(publish_draft_files(folder, PROJECT).cover, test::picture_bytes("PNG", Qt::red));
    PublishSections resumed;
    apply_publish_draft(resumed, load_publish_draft(folder, PROJECT), folder, PROJECT);
    // On a mismatch the cover bytes are dropped, and so are the sha256 and filename that described
    // them.
    EXPECT_TRUE(resumed.cover_bytes.isEmpty());
    EXPECT_FALSE(resumed.sections["cover"].contains("sha256"));
    EXPECT_FALSE(resumed.sections["cover"].contains("filename"));
}

TEST_F(PublishDraft, DraftsOfOtherProjectsOrDamagedFilesAreEmpty)
{
    save_publish_draft(folder, PROJECT, sections, QStringLiteral("rights"));
    const QString file = publish_draft_files(folder, PROJECT).draft;
    Json other = load_publish_draft(folder, PROJECT);
    other["projectId"] = "another";
    write_file_atomically(file, encoded(other));
    // A draft naming another projectId loads as empty Json, as if none existed.
    EXPECT_TRUE(load_publish_draft(folder, PROJECT).empty());
    // A JSON array, malformed text and an empty file each load as empty instead of throwing.
    for (const QByteArray &bytes : { QByteArray("[1,2]"), QByteArray("{broken"), QByteArray() }) {
        write_file_atomically(file, bytes);
        EXPECT_TRUE(load_publish_draft(folder, PROJECT).empty()) << bytes.toStdString();
    }
    // A project id that climbs out of the folder is refused with UserError.
    EXPECT_THROW(publish_draft_files(folder, "../.."), UserError);
    // The separators in "a/b:c" are stripped, giving "abc.json".
    EXPECT_EQ(QFileInfo(publish_draft_files(folder, "a/b:c").draft).fileName(), "abc.json");
    clear_publish_draft(folder, PROJECT);
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
