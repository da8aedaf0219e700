/*
 * Keeps named snapshots of the manuscript inside the project's own extra components. Each snapshot
 * is a packed copy stored under the prefix plus its id and ".tomex", and a JSON index under the
 * same prefix lists id, timestamp, name, description and revisionId. Every public operation first
 * goes through read_index, so a damaged index stops it instead of being replaced. create packs a
 * copy stripped of snapshots and appends its record; restore loads a listed snapshot and hands it
 * to succeed, which carries the current snapshots over and chains a new revision.
 */
#include "history/manual_versions.h"

#include "common/errors.h"
#include "common/ids.h"
#include "common/json.h"
#include "model/package.h"

#include <set>

namespace ombrine::history {

namespace {

// Absent keys and non-string values both yield an empty string, so callers need not tell the two
// apart.
std::string text_of(const Json &object, const char *key)
{
    const Json *value = member_or_null(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::string component_of(const std::string &id)
{
    // The id is either fresh from uid() in create or, in restore, one that read_index has already
    // checked as canonical.
    return std::string(MANUAL_VERSIONS_PREFIX) + id + ".tomex";
}

[[noreturn]] void unreadable(const QString &reason)
{
    throw UserError(QLatin1String(CANNOT_READ_VERSIONS) + QStringLiteral(": ") + reason
        + QStringLiteral(". Nothing in the document was changed."));
}

// The index as stored, every record checked; an absent index is an empty list.
Json read_index(const Project &project)
{
    const auto found = project.extra.find(MANUAL_VERSIONS_INDEX);
    if (found == project.extra.end())
        return Json::array();
    Json index;
    try {
        index = Json::parse(found->second.constBegin(), found->second.constEnd());
    } catch (const Json::exception &) {
        unreadable(QStringLiteral("the list of versions is not valid JSON text"));
    }
    if (!index.is_array())
        unreadable(QStringLiteral("the list of versions is not a list"));
    // A repeated id is refused because two records would then name the same component.
    std::set<std::string> seen;
    for (std::size_t i = 0; i < index.size(); ++i) {
        const Json &record = index[i];
        const QString entry = QStringLiteral("entry %1").arg(i + 1);
        if (!record.is_object())
            unreadable(entry + QStringLiteral(" is not a version record"));
        const Json *id = member_or_null(record, "id");
        // Ids name package components: only the form uid() writes may reach a name.
        if (!id || !id->is_string() || !is_canonical_uuid(id->get_ref<const std::string &>()))
            unreadable(entry + QStringLiteral(" has no valid id"));
        if (!seen.insert(id->get<std::string>()).second)
            unreadable(entry + QStringLiteral(" repeats the id of an earlier entry"));
        // These keys may be absent, and text_of then gives empty text, but when present they must
        // be strings.
        for (const char *key : { "timestamp", "name", "description", "revisionId" }) {
            const Json *value = member_or_null(record, key);
            if (value && !value->is_string())
                unreadable(entry + QStringLiteral(" has a damaged %1").arg(QLatin1String(key)));
        }
    }
    return index;
}

// A new revision of `current` carrying `next`'s manuscript.
Project succeed(const Project &current, Project next)
{
    // The index name also starts with the prefix, so dropping clears the historical index too, and
    // the loop then copies the current index and packages. The result keeps the current snapshots,
    // not the historical ones.
    drop_manual_versions(next);
    for (const auto &[name, bytes] : current.extra) {
        if (is_manual_version_component(name))
            next.extra.emplace(name, bytes);
    }
    // Revision numbering: a current revision of 7 gives 8, and a missing or non-integer revision
    // gives 1.
    const Json revision = value_or(current.manifest, "revision", 0);
    next.manifest["parentRevisionId"] = value_or(current.manifest, "revisionId", Json());
    next.manifest["revisionId"] = uid();
    next.manifest["revision"] = (revision.is_number_integer() ? revision.get<long long>() : 0) + 1;
    next.manifest["modified"] = now();
    return next;
}

} // namespace

bool is_manual_version_component(const std::string &name)
{
    return name.rfind(MANUAL_VERSIONS_PREFIX, 0) == 0;
}

void drop_manual_versions(Project &project)
{
    std::erase_if(project.extra, [](const auto &entry) { return is_manual_version_component(entry.first); });
}

Project restored_project(const Project &current, Project historical)
{
    if (text_of(current.manifest, "projectId") != text_of(historical.manifest, "projectId"))
        throw UserError(ANOTHER_DOCUMENT);
    return succeed(current, std::move(historical));
}

namespace manual {

std::vector<Version> listing(const Project &project)
{
    std::vector<Version> out;
    for (const Json &record : read_index(project)) {
        const std::string name = text_of(record, "name");
        out.push_back({ text_of(record, "id"), text_of(record, "timestamp"),
            name.empty() ? QLatin1String(UNTITLED_SNAPSHOT) : qstr(name), qstr(text_of(record, "description")),
            text_of(record, "revisionId") });
    }
    return out;
}

Project create(const Project &project, const QString &name, const QString &description, std::uint64_t limit)
{
    // The index is checked before anything is packed, so a damaged index throws without any
    // packing work.
    Json index = read_index(project);
    Project copy = project;
    // Snapshots are stripped from the copy so they never nest: each package holds one manuscript,
    // not earlier snapshots.
    drop_manual_versions(copy);
    const QByteArray package = package_bytes(copy);
    const std::string id = uid();
    const QString trimmed = name.trimmed();
    index.push_back({ { "id", id }, { "timestamp", now() },
        { "name", sstr(trimmed.isEmpty() ? QLatin1String(UNTITLED_SNAPSHOT) : trimmed) },
        { "description", sstr(description.trimmed()) }, { "revisionId", text_of(copy.manifest, "revisionId") } });

    Project out = project;
    out.extra[component_of(id)] = package;
    out.extra[MANUAL_VERSIONS_INDEX] = encoded(index);
    // The sum covers every component of the result, including the new package and the enlarged
    // index. For example, 200 MiB of existing components plus a 60 MiB package exceeds the default
    // limit of 240 MiB.
    std::uint64_t total = 0;
    for (const auto &[component, bytes] : components(out))
        total += std::uint64_t(bytes.size());
    if (total > limit)
        throw UserError(SNAPSHOTS_TOO_LARGE);
    load_bytes(package); // read back, as a save would, before the version is offered
    return out;
}

Project restore(const Project &project, const std::string &id)
{
    // Only ids named in the index are looked up, so a component under the prefix with no record is
    // never loaded.
    bool listed = false;
    for (const Version &version : listing(project))
        listed = listed || version.id == id;
    const auto stored = listed ? project.extra.find(component_of(id)) : project.extra.end();
    if (stored == project.extra.end())
        throw UserError(SNAPSHOT_NOT_FOUND);
    Project loaded = load_bytes(stored->second);
    // This check runs before restored_project makes the same comparison, so a mismatch reports
    // SNAPSHOT_OTHER_PROJECT rather than ANOTHER_DOCUMENT.
    if (text_of(loaded.manifest, "projectId") != text_of(project.manifest, "projectId"))
        throw UserError(SNAPSHOT_OTHER_PROJECT);
    return restored_project(project, std::move(loaded));
}

} // namespace manual
} // namespace ombrine::history
