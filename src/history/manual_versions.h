#pragma once

#include "model/project.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace ombrine::history {

// Named copies of the manuscript kept inside the package as extra components.
inline constexpr const char *MANUAL_VERSIONS_PREFIX = "author-snapshots/";
inline constexpr const char *MANUAL_VERSIONS_INDEX = "author-snapshots/index.json";
// All components of a project with its manual versions, before packing.
inline constexpr std::uint64_t MAX_PROJECT_COMPONENT_BYTES = 251658240;

inline constexpr const char *UNTITLED_SNAPSHOT = "Untitled snapshot";
inline constexpr const char *SNAPSHOT_NOT_FOUND = "Snapshot not found";
inline constexpr const char *SNAPSHOT_OTHER_PROJECT = "Snapshot belongs to a different project";
inline constexpr const char *SNAPSHOTS_TOO_LARGE
    = "Snapshot history would exceed the project size limit. Save a separate copy instead.";
inline constexpr const char *ANOTHER_DOCUMENT = "The selected version belongs to another document.";
inline constexpr const char *CANNOT_READ_VERSIONS = "Cannot read saved versions";

bool is_manual_version_component(const std::string &name);
void drop_manual_versions(Project &project);

// The project to install in place of `current`: `historical` with the manual
// versions of `current` and a new revision chained to it. Throws
// ANOTHER_DOCUMENT when the two are not the same document.
Project restored_project(const Project &current, Project historical);

namespace manual {

struct Version
{
    std::string id;
    std::string timestamp;
    QString name;
    QString description;
    std::string revision_id;
};

// Oldest first; empty without an index. An index that is not a list of version
// records with canonical ids fails with CANNOT_READ_VERSIONS and the reason, and
// so does every other operation: a fresh index would orphan the versions.
std::vector<Version> listing(const Project &project);

// A copy of `project` holding one more version: the project itself without its
// manual versions, packed and read back. `project` is not changed.
Project create(const Project &project, const QString &name = {}, const QString &description = {},
    std::uint64_t limit = MAX_PROJECT_COMPONENT_BYTES);

// The version's project, ready to install in place of `project`, whose manual
// versions it keeps. The package reader's messages pass through.
Project restore(const Project &project, const std::string &id);

} // namespace manual
} // namespace ombrine::history
