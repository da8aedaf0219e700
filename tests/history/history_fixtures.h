#pragma once

#include "common/ids.h"
#include "common/sqlite.h"
#include "history/history_store.h"
#include "history/payload.h"
#include "model/package.h"

#include <QString>

#include <string>

namespace ombrine::test {

inline Json text_block(const std::string &text)
{
    return { { "id", uid() }, { "type", "paragraph" }, { "paragraph", Json::object() },
        { "runs", Json::array({ { { "text", text } } }) } };
}

// "w0 w1 w2 …": `count` distinct words.
inline std::string words(int count, const std::string &stem = "w")
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? " " : "") + stem + std::to_string(i);
    return out;
}

// A manuscript of `paragraphs` paragraphs of `per_paragraph` words each.
inline Project manuscript_of(int paragraphs, int per_paragraph)
{
    Project project = new_project("book");
    for (int i = 0; i < paragraphs; ++i)
        project.blocks.push_back(
            text_block(words(per_paragraph, std::string("p").append(std::to_string(i)).append("w"))));
    return project;
}

// Puts a version straight into the database, the way an earlier session would
// have left it, so that thinning can be set up without thinning on the way.
inline std::string insert_version(sql::Database &database, const Project &project, double created,
    const std::string &name = {}, bool important = false)
{
    const std::string document = project.manifest["projectId"].get<std::string>();
    const QByteArray payload = history::pack(project);
    const std::string id = uid();
    database.prepare("INSERT OR IGNORE INTO documents VALUES (?, '', '', ?)").bind_all(document, created).run();
    sql::Statement insert = database.prepare("INSERT INTO versions VALUES (?, ?, ?, '', ?, ?, 0, ?, '', ?, 0, 0)");
    insert.bind_all(id, document, created, history::payload_checksum(payload));
    insert.bind_blob(5, payload);
    insert.bind(6, name).bind(7, important ? 1 : 0).run();
    return id;
}

inline std::string insert_version(const history::HistoryStore &store, const Project &project, double created,
    const std::string &name = {}, bool important = false)
{
    sql::Database database = store.connect();
    return insert_version(database, project, created, name, important);
}

} // namespace ombrine::test
