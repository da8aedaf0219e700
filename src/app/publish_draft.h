#pragma once

#include "common/json.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace ombrine {

struct PublishSections;

inline constexpr const char *PUBLISH_SECTIONS[] = { "authorProfile", "workDetails", "contentDeclaration",
    "qualityCheck", "cover", "pricing", "rights", "readEdition" };

// Far above any real draft or cover; a wrong file is never read whole.
inline constexpr qint64 MAX_DRAFT_BYTES = 4 * 1024 * 1024;
inline constexpr qint64 MAX_COVER_BYTES = 64 * 1024 * 1024;

// "publishing-drafts" under the data location, or under ~/.ombrine when none is known.
QString publishing_drafts_folder(const QString &data_location);

// The draft and cover files of one project in `folder`. Throws UserError
// when the manuscript has no project id.
struct PublishDraftFiles
{
    QString draft;
    QString cover;
};
PublishDraftFiles publish_draft_files(const QString &folder, const std::string &project_id);

// The saved draft of this project, or an empty object when there is none, it
// cannot be read, is not an object or belongs to another project.
Json load_publish_draft(const QString &folder, const std::string &project_id);

// The bytes of the cover file when they are still the picture the cover
// section recorded (its sha256), else nothing.
QByteArray matching_cover(const QString &cover_file, const Json &cover_section);

// Replaces the sections with the draft's. The cover's bytes come back only
// while the cover file still matches the saved checksum, so a resumed draft
// never publishes another picture than the one the writer saw.
void apply_publish_draft(
    PublishSections &sections, const Json &draft, const QString &folder, const std::string &project_id);

// The draft as saved at `step`: the draft on disk (keeping keys this version
// does not know) with the current sections, the cover section without bytes.
Json publish_draft_payload(
    const PublishSections &sections, const Json &on_disk, const std::string &project_id, const QString &step);

// Writes the draft and, when there are cover bytes, the cover file, each
// atomically. Throws UserError.
void save_publish_draft(
    const QString &folder, const std::string &project_id, const PublishSections &sections, const QString &step);

// Removes both files; never throws.
void clear_publish_draft(const QString &folder, const std::string &project_id);

} // namespace ombrine
