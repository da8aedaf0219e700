/*
 * Test helpers that build paragraph-block projects and round-trip them through a QTextDocument.
 * text_run and block produce the JSON a block needs, project_of puts the blocks into a fresh book
 * project, and Live registers fonts, populates its document, then captures edits back into its
 * stored project.
 */
#pragma once

#include "common/ids.h"
#include "model/fonts.h"
#include "model/mapping.h"
#include "model/package.h"

#include <QTextDocument>

namespace ombrine::test {

// The shipped fonts, registered once per test process.
inline void ensure_fonts()
{
    // A function-local static runs its lambda only once per process, so repeated fixtures never
    // load the fonts twice.
    static const bool loaded = [] {
        load_fonts(OMBRINE_SOURCE_DIR "/assets/fonts");
        return true;
    }();
    (void)loaded;
}

inline Json text_run(const std::string &text, Json attributes = Json::object())
{
    Json run = { { "text", text }, { "bold", false }, { "italic", false }, { "underline", false },
        { "font", "EB Garamond" }, { "size", 12 } };
    run.update(attributes);
    return run;
}

inline Json block(const std::string &text, Json paragraph = Json::object())
{
    return { { "id", uid() }, { "type", "paragraph" }, { "paragraph", paragraph },
        { "runs", Json::array({ text_run(text) }) } };
}

inline Project project_of(std::vector<Json> blocks)
{
    Project project = new_project("book");
    project.blocks = std::move(blocks);
    return project;
}

// A live document populated from `project`, with the capture it reads back.
struct Live
{
    explicit Live(const Project &project)
        : stored(project)
    {
        ensure_fonts();
        populate(document, project);
    }
    // Assigning the capture back to stored means each later capture starts from the previous one.
    Project captured() { return stored = capture(document, stored); }

    QTextDocument document;
    Project stored;
};

} // namespace ombrine::test
