#include "templates/user_templates.h"

#include "common/errors.h"
#include "common/ids.h"
#include "model/package.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace ombrine {
namespace {

constexpr const char *RECORD = "userTemplate";
constexpr const char *EXTENSION = ".omd";

qsizetype characters(const QString &text)
{
    return text.toUcs4().size();
}

std::string text_member(const Json &object, const char *key)
{
    const Json *value = member_or_null(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// The UUID a file name stands for, or empty: only "<uuid>.omd" is ever read.
QString template_stem(const QString &file_name)
{
    if (!file_name.endsWith(QLatin1String(EXTENSION)))
        return {};
    const QString stem = file_name.chopped(int(qstrlen(EXTENSION)));
    return is_canonical_uuid(sstr(stem)) ? stem : QString();
}

std::optional<UserTemplate> qualified(const Project &project, const QString &path, const QString &stem)
{
    const Json *record = member_or_null(project.manifest, RECORD);
    if (!record || !record->is_object())
        return std::nullopt;
    const Json *version = member_or_null(*record, "version");
    if (!version || !version->is_number_integer() || version->get<long long>() != USER_TEMPLATE_VERSION)
        return std::nullopt;
    if (qstr(text_member(*record, "id")) != stem)
        return std::nullopt;
    // Shown on cards and printed one per line: no line breaks survive.
    const QString name = collapse_white_space(qstr(text_member(*record, "name")));
    if (name.isEmpty())
        return std::nullopt;
    UserTemplate found;
    found.id = USER_TEMPLATE_PREFIX + sstr(stem);
    found.name = sstr(name);
    found.description = sstr(collapse_white_space(qstr(text_member(*record, "description"))));
    found.path = path;
    found.has_content = !project.blocks.empty();
    return found;
}

Project fresh_document(Project project)
{
    strip_working_metadata(project);
    project = with_new_identity(std::move(project));
    const std::string stamp = now();
    project.manifest["created"] = stamp;
    project.manifest["modified"] = stamp;
    project.manifest["title"] = "Untitled";
    return project;
}

} // namespace

QString templates_directory(const QString &location)
{
    return QDir(location).filePath(QStringLiteral("templates"));
}

QString collapse_white_space(const QString &text)
{
    return text.simplified();
}

void strip_working_metadata(Project &project)
{
    project.notes.clear();
    project.tombstones.clear();
    std::erase_if(project.extra, [](const auto &entry) { return entry.first.rfind("author-snapshots/", 0) == 0; });
    for (const char *key : { "importSourceType", "importSourceFilename" })
        project.manifest.erase(key);
    for (const char *key : { "writingGoals", "crutchWords", "crutchEnabled", "publishing", "readerCommentReview" })
        project.settings.erase(key);
}

UserTemplate save_user_template(const QString &location, const Project &project, const QString &name,
    const QString &description, bool include_content)
{
    const QString clean_name = collapse_white_space(name);
    const QString clean_description = collapse_white_space(description);
    if (clean_name.isEmpty())
        throw UserError("Template name is required");
    if (characters(clean_name) > MAX_TEMPLATE_NAME)
        throw UserError("Template name must be 100 characters or fewer");
    if (characters(clean_description) > MAX_TEMPLATE_DESCRIPTION)
        throw UserError("Template description must be 280 characters or fewer");

    const std::string uuid = uid();
    Project copy = fresh_document(project);
    if (!include_content) {
        copy.blocks.clear();
        std::erase_if(copy.extra, [](const auto &entry) { return entry.first.rfind("images/", 0) == 0; });
    }
    copy.manifest[RECORD] = { { "version", USER_TEMPLATE_VERSION }, { "id", uuid }, { "name", sstr(clean_name) },
        { "description", sstr(clean_description) }, { "includeContent", include_content },
        { "created", copy.manifest["created"] } };
    validate(copy);

    const QString directory = templates_directory(location);
    if (!QDir().mkpath(directory))
        throw UserError(QStringLiteral("The templates folder \"%1\" could not be created.").arg(directory));
    const QString path = QDir(directory).filePath(qstr(uuid) + QLatin1String(EXTENSION));
    safe_save(path, copy);

    UserTemplate saved;
    saved.id = USER_TEMPLATE_PREFIX + uuid;
    saved.name = sstr(clean_name);
    saved.description = sstr(clean_description);
    saved.path = path;
    saved.has_content = !copy.blocks.empty();
    return saved;
}

std::vector<UserTemplate> list_user_templates(const QString &location,
    const std::function<void(const UserTemplate &, Project &&)> &each, const std::atomic_bool *stop)
{
    std::vector<UserTemplate> found;
    const QDir directory(templates_directory(location));
    if (!directory.exists())
        return found;
    for (const QFileInfo &info : directory.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (stop && *stop)
            break;
        const QString stem = template_stem(info.fileName());
        if (stem.isEmpty() || !info.isFile())
            continue;
        try {
            Project project = load(info.filePath());
            std::optional<UserTemplate> accepted = qualified(project, info.filePath(), stem);
            if (!accepted)
                continue;
            if (each)
                each(*accepted, std::move(project));
            found.push_back(std::move(*accepted));
        } catch (const std::exception &) {
            // A damaged or foreign file never keeps the others from the gallery.
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const UserTemplate &a, const UserTemplate &b) {
        return qstr(a.name).toCaseFolded() < qstr(b.name).toCaseFolded();
    });
    return found;
}

Project user_document_from(Project project)
{
    project.manifest.erase(RECORD);
    return fresh_document(std::move(project));
}

Project create_user_document(const QString &location, const std::string &id)
{
    const std::string prefix = USER_TEMPLATE_PREFIX;
    const std::string uuid = id.rfind(prefix, 0) == 0 ? id.substr(prefix.size()) : std::string();
    if (!is_canonical_uuid(uuid))
        throw UserError("Unknown user template");
    const QString stem = qstr(uuid);
    const QString path = QDir(templates_directory(location)).filePath(stem + QLatin1String(EXTENSION));
    Project loaded = load(path);
    if (!qualified(loaded, path, stem))
        throw UserError("Unknown user template");
    Project made = user_document_from(std::move(loaded));
    validate(made);
    return made;
}

} // namespace ombrine
