/*
 * Builds a private reading edition from a manuscript, and checks a finished one from the command
 * line. write_reading_edition takes the project id, merges a usable saved draft with defaults and
 * the manifest's title and author, picks a cover, renders the manuscript into a QTextDocument and
 * passes all of it to publishing::build_package. run_check_publication validates a package and
 * prints its id and version.
 */
#include "app/publish_command.h"

#include "app/app_paths.h"
#include "app/command_line.h"
#include "app/publish_draft.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "model/fonts.h"
#include "model/manuscript_hooks.h"
#include "model/mapping.h"
#include "model/project.h"
#include "publishing/manuscript_fingerprint.h"
#include "publishing/plain_cover.h"
#include "publishing/publication_package.h"
#include "publishing/read_edition_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QTextDocument>

#include <cstdio>

namespace ombrine {
namespace {

// Whitespace runs fold to single spaces; an absent or non-string value gives an empty string.
QString manifest_text(const Project &project, const char *key)
{
    const Json value = value_or(project.manifest, key, "");
    return value.is_string() ? qstr(value.get<std::string>()).simplified() : QString();
}

// The draft's sections when it is this manuscript's and well formed, else
// nothing (with a note on stderr, since the edition is still built).
Json usable_draft(const QString &path, const std::string &project_id)
{
    if (path.isEmpty())
        return Json::object();
    // The size is checked before reading, so an oversized file is never loaded whole.
    if (QFileInfo(path).size() > MAX_DRAFT_BYTES) {
        std::fprintf(stderr, "The publishing draft was ignored: it is too large.\n");
        return Json::object();
    }
    const Json draft = parse_json(read_whole_file(path), "publishing draft");
    // One damaged section discards the whole draft, not just that section.
    const char *problem = nullptr;
    if (!draft.is_object())
        problem = "it is not a publishing draft";
    else if (value_or(draft, "projectId", "") != Json(project_id))
        problem = "it belongs to another manuscript";
    else
        for (const char *key : PUBLISH_SECTIONS)
            if (draft.contains(key) && !draft[key].is_object())
                problem = "its sections are damaged";
    if (problem) {
        std::fprintf(stderr, "The publishing draft was ignored: %s.\n", problem);
        return Json::object();
    }
    return draft;
}

bool blank(const Json &section, const char *key)
{
    // A missing section, a missing key, a non-string value and whitespace-only text all count as
    // blank.
    const Json value = section.is_object() ? value_or(section, key, "") : Json("");
    return !value.is_string() || QString::fromStdString(value.get<std::string>()).trimmed().isEmpty();
}

// The cover the draft was saved with, beside it, while it is still the one chosen.
QByteArray draft_cover(const QString &draft_path, const Json &draft)
{
    const Json *cover = member_or_null(draft, "cover");
    // For draft "x.json" the cover is looked for as "x.cover" in the same folder.
    if (draft_path.isEmpty() || !cover || !cover->is_object())
        return {};
    const QFileInfo info(draft_path);
    return matching_cover(info.dir().filePath(info.completeBaseName() + QStringLiteral(".cover")), *cover);
}

} // namespace

void write_reading_edition(
    const QString &path, const Project &project, const QString &cover_path, const QString &draft_path)
{
    const Json id = value_or(project.manifest, "projectId", "");
    // The id gates the draft and goes into the package, so a missing or empty one stops the build
    // before the draft is read.
    if (!id.is_string() || id.get<std::string>().empty())
        throw UserError("This manuscript does not have a project identity.");
    const std::string project_id = id.get<std::string>();
    Json draft = usable_draft(draft_path, project_id);
    if (!draft.contains("readEdition"))
        draft["readEdition"] = publishing::theme_settings("Classic");
    if (!draft.contains("workDetails"))
        draft["workDetails"] = Json::object();
    if (!draft.contains("authorProfile"))
        draft["authorProfile"] = Json::object();
    // Only blank fields fall back to the manifest, so a title typed in the draft wins.
    if (blank(draft["workDetails"], "title"))
        draft["workDetails"]["title"] = sstr(manifest_text(project, "title"));
    if (blank(draft["authorProfile"], "name"))
        draft["authorProfile"]["name"] = sstr(manifest_text(project, "author"));

    // An oversized chosen file is refused, not swapped for the draft's cover.
    if (!cover_path.isEmpty() && QFileInfo(cover_path).size() > MAX_COVER_BYTES)
        throw UserError("The publication cover is missing or unreadable.");
    QByteArray cover = cover_path.isEmpty() ? draft_cover(draft_path, draft) : read_whole_file(cover_path);
    load_fonts(fonts_directory());
    // The plain cover is drawn only when no file was chosen. The get calls cannot fail, since both
    // fields now hold strings.
    if (cover.isEmpty() && cover_path.isEmpty())
        cover = publishing::plain_cover(qstr(draft["workDetails"]["title"].get<std::string>()),
            qstr(draft["authorProfile"]["name"].get<std::string>()));

    QTextDocument document;
    populate(document, project, manuscript_hooks());
    publishing::PackageSource source;
    source.document = &document;
    source.project_id = project_id;
    source.draft = std::move(draft);
    source.cover = std::move(cover);
    // Taken from the same populated document the package is built from.
    source.fingerprint = publishing::manuscript_fingerprint(document);
    source.ornaments_directory = QDir(application_root()).filePath(QStringLiteral("assets/read_ornaments"));
    write_file_atomically(path, publishing::build_package(source).bytes);
}

int run_check_publication(const QStringList &arguments)
{
    // Exactly one positional argument; a usage error returns 2, apart from a failed check's 1.
    const auto parsed = parse_arguments(QStringLiteral("--check"), arguments, 1, 1);
    if (!parsed)
        return 2;
    try {
        const QString path = parsed->positional.first();
        if (QFileInfo(path).size() > publishing::MAX_PACKAGE)
            throw UserError("The private test edition exceeds the 12 MiB package limit.");
        const Json manifest = publishing::validate_package(read_whole_file(path));
        // Missing fields print as empty strings.
        const Json summary = { { "publicationId", value_or(manifest, "publicationId", "") },
            { "version", value_or(manifest, "version", "") } };
        std::printf("%s\n", encoded(summary).constData());
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

} // namespace ombrine
