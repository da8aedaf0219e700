/*
 * Keeps each project's publishing-wizard progress as a JSON draft plus a separate cover file in
 * one folder. File names come from the project id. Loading checks the id inside the draft, and the
 * cover comes back only while its checksum matches the cover section. Saving merges the current
 * sections into the draft already on disk.
 */
#include "app/publish_draft.h"

#include "app/publish_upload.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/hashing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ombrine {
QString publishing_drafts_folder(const QString &data_location)
{
    const QString base = data_location.isEmpty() ? QDir::home().filePath(QStringLiteral(".ombrine")) : data_location;
    return QDir(base).filePath(QStringLiteral("publishing-drafts"));
}

PublishDraftFiles publish_draft_files(const QString &folder, const std::string &project_id)
{
    // Keeps only ASCII letters, digits, '-' and '_', so "ab/c.d" becomes "abcd" and cannot leave
    // the folder. Different ids can reduce to one name, which is why loading compares projectId.
    QString safe;
    for (const QChar c : QString::fromStdString(project_id))
        if (c.isLetterOrNumber() && c.unicode() < 128)
            safe += c;
        else if (c == QLatin1Char('-') || c == QLatin1Char('_'))
            safe += c;
    if (safe.isEmpty())
        throw UserError("This manuscript does not have a project identity.");
    const QDir dir(folder);
    return { dir.filePath(safe + QStringLiteral(".json")), dir.filePath(safe + QStringLiteral(".cover")) };
}

Json load_publish_draft(const QString &folder, const std::string &project_id)
{
    try {
        const PublishDraftFiles files = publish_draft_files(folder, project_id);
        const QFileInfo info(files.draft);
        // A missing or oversized file means no draft. Any throw below (bad id, unreadable file,
        // bad JSON) also gives an empty object.
        if (!info.exists() || info.size() > MAX_DRAFT_BYTES)
            return Json::object();
        const Json draft = parse_json(read_whole_file(files.draft), "publishing draft");
        if (!draft.is_object() || value_or(draft, "projectId", nullptr) != Json(project_id))
            return Json::object();
        return draft;
    } catch (const std::exception &) {
        return Json::object();
    }
}

void apply_publish_draft(
    PublishSections &sections, const Json &draft, const QString &folder, const std::string &project_id)
{
    // Reset first, so sections absent from this draft do not survive from earlier. Non-object
    // sections are dropped.
    sections = PublishSections {};
    for (const char *key : PUBLISH_SECTIONS)
        if (const Json *section = member_or_null(draft, key); section && section->is_object())
            sections.sections[key] = *section;
    if (!sections.sections.contains("cover"))
        return;
    Json &cover = sections.sections["cover"];
    // Failing to find or read the file leaves the bytes empty and falls to the clearing below.
    try {
        sections.cover_bytes = matching_cover(publish_draft_files(folder, project_id).cover, cover);
    } catch (const std::exception &) {
    }
    // Only the picture fields are erased; the section's other keys stay.
    if (!sections.cover_bytes.isEmpty())
        return;
    // The picture on disk is not the one recorded: choose again.
    for (const char *key : { "filename", "format", "width", "height", "sha256" })
        cover.erase(key);
}

QByteArray matching_cover(const QString &cover_file, const Json &cover_section)
{
    const QFileInfo info(cover_file);
    if (!info.exists() || info.size() > MAX_COVER_BYTES)
        return {};
    try {
        const QByteArray bytes = read_whole_file(cover_file);
        const Json recorded = value_or(cover_section, "sha256", "");
        // The bytes are returned only when the recorded sha256 equals the file's hex digest. Read
        // errors count as no match.
        if (recorded == Json(sha256_hex(bytes).toStdString()))
            return bytes;
    } catch (const std::exception &) {
    }
    return {};
}

Json publish_draft_payload(
    const PublishSections &sections, const Json &on_disk, const std::string &project_id, const QString &step)
{
    // Starting from the on-disk draft keeps keys this code does not write; current sections then
    // replace theirs.
    Json draft = on_disk.is_object() ? on_disk : Json::object();
    draft["version"] = 1;
    draft["currentStep"] = step.toStdString();
    draft["projectId"] = project_id;
    for (const char *key : PUBLISH_SECTIONS)
        if (const Json *section = member_or_null(sections.sections, key); section && section->is_object())
            draft[key] = *section;
    if (draft.contains("cover") && draft["cover"].is_object())
        draft["cover"].erase("bytes");
    return draft;
}

void save_publish_draft(
    const QString &folder, const std::string &project_id, const PublishSections &sections, const QString &step)
{
    // Resolving names first makes a missing id throw before any folder is created.
    const PublishDraftFiles files = publish_draft_files(folder, project_id);
    if (!QDir().mkpath(folder))
        throw UserError(QStringLiteral("Could not create the folder \"%1\".").arg(folder));
    const Json draft = publish_draft_payload(sections, load_publish_draft(folder, project_id), project_id, step);
    write_file_atomically(files.draft, encoded(draft));
    // With no bytes the old cover file stays, and matching_cover decides on load whether it still
    // fits.
    if (!sections.cover_bytes.isEmpty())
        write_file_atomically(files.cover, sections.cover_bytes);
}

void clear_publish_draft(const QString &folder, const std::string &project_id)
{
    // Removal failures and a missing id are both ignored, so clearing never throws.
    try {
        const PublishDraftFiles files = publish_draft_files(folder, project_id);
        QFile::remove(files.draft);
        QFile::remove(files.cover);
    } catch (const std::exception &) {
    }
}

} // namespace ombrine
