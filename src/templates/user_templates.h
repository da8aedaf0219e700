#pragma once

#include "model/project.h"

#include <QString>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace ombrine {

// Personal templates: validated native packages in <location>/templates named
// after their UUID, never opened as working files.

inline constexpr const char *USER_TEMPLATE_CATEGORY = "MY TEMPLATES";
inline constexpr const char *USER_TEMPLATE_PREFIX = "user:";
inline constexpr int USER_TEMPLATE_VERSION = 1;
inline constexpr int MAX_TEMPLATE_NAME = 100;
inline constexpr int MAX_TEMPLATE_DESCRIPTION = 280;

struct UserTemplate
{
    std::string id; // "user:" + UUID
    std::string name;
    std::string description;
    QString path;
    std::string category = USER_TEMPLATE_CATEGORY;
    std::string notice;
    bool has_content = false;
};

QString templates_directory(const QString &location);

// Runs of white space (newlines and tabs included) become one space; the
// ends are trimmed.
QString collapse_white_space(const QString &text);

// Removes what belongs to the writer's work on one manuscript, not to its
// design: notes, tombstones, manual versions, import origin, goals, crutch
// words, publishing data and reader-reply settings.
void strip_working_metadata(Project &project);

// Writes the project as a new personal template through the safe save; the
// project given is not changed. Throws UserError for a missing or too long
// name or description, and for any failure to write (no file is left).
UserTemplate save_user_template(const QString &location, const Project &project, const QString &name,
    const QString &description = {}, bool include_content = true);

// Every qualifying template, sorted by case-folded name; damaged and foreign
// files are skipped. `each`, when given, receives every accepted template with
// the project it holds. Setting `stop` ends the walk early (with what was
// found so far). Safe on a worker thread.
std::vector<UserTemplate> list_user_templates(const QString &location,
    const std::function<void(const UserTemplate &, Project &&)> &each = {}, const std::atomic_bool *stop = nullptr);

// A validated new document with a fresh identity. Throws "Unknown user
// template" for an id that is not "user:" + a UUID or names no personal
// template, and the package reader's message when the file cannot be read.
Project create_user_document(const QString &location, const std::string &id);

// What create_user_document makes of a template's project once it is loaded
// (not validated; callers that install it validate).
Project user_document_from(Project project);

} // namespace ombrine
