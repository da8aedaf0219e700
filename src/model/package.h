#pragma once

#include "model/project.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrine {

inline constexpr int SCHEMA = 1;
inline constexpr int TABLES_SCHEMA = 2;
inline constexpr const char *LAYOUT_VERSION = "qt-6.10.2-v1";

inline constexpr const char *NATIVE_DOCUMENT_EXTENSION = ".omd";
inline constexpr const char *LEGACY_DOCUMENT_EXTENSION = ".tomex";
inline constexpr const char *NATIVE_DOCUMENT_NAME = "Ombrine Document";
inline constexpr const char *NATIVE_DOCUMENT_FILTER = "Ombrine Document (*.omd)";
inline constexpr const char *NATIVE_OPEN_FILTER = "Ombrine Document (*.omd *.tomex)";
inline constexpr const char *OPEN_FILTER =
    "Ombrine Document (*.omd *.tomex);;Microsoft Word Documents (*.docx);;All Files (*)";

inline constexpr std::uint64_t MAX_PACKAGE_BYTES = 268435456; // declared, uncompressed
inline constexpr std::size_t MAX_PACKAGE_ENTRIES = 100000;

using Components = std::vector<std::pair<std::string, QByteArray>>;
using ComponentMap = std::map<std::string, QByteArray>;

// "book" (the default) or "document"; they differ in documentType and mirrored.
Project new_project(std::string_view mode = "book");

// A copy that is a new document: new projectId and revisionId, no parent,
// revision 0 and no manual versions. Two files never share one identity.
Project with_new_identity(Project project);

// Entry name -> bytes in package order, without "checksums.json".
Components components(const Project &project);

// Returns the project when every rule holds; throws UserError with the
// writer-facing message of the first rule that fails.
const Project &validate(const Project &project);

Project from_components(const ComponentMap &entries);
Project load(const QString &path);
Project load_bytes(const QByteArray &bytes);

// The steps of a save, in order; a test hook may throw before any of them.
enum class SaveStep { Write, Sync, ReadBack, Backup, Rename };
using SaveStepHook = std::function<void(SaveStep)>;

// Replaces `path` atomically after reading the written file back. On failure
// the destination keeps its previous bytes and no temporary file remains.
void safe_save(const QString &path, const Project &project, const SaveStepHook &before_step = {});

// The package bytes that safe_save writes (also what write sync sends).
QByteArray package_bytes(const Project &project);

bool is_legacy(const QString &path);
QString native_save_path(const QString &path);

} // namespace ombrine
