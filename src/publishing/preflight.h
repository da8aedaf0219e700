#pragma once

#include "publishing/book_model.h"

#include "common/json.h"

#include <QString>

#include <map>
#include <optional>
#include <string>

namespace ombrine {
struct Project;
}

namespace ombrine::publishing {

// Edition-owned reclassification of existing sections, by section id.
using ClassificationOverrides = std::map<std::string, Classification>;

// Reads a plain project snapshot into the canonical book in one pass: sections,
// elements, assets, content revision, metadata (of `edition` when not null)
// and every structure it cannot reproduce as an issue. Never edits anything;
// pure, so it runs on any thread.
Book parse(const Project &project, const ClassificationOverrides &overrides = {}, const Json &edition = Json());

// Overrides stored as JSON ({section id: {"kind", "region"}}); a value that is
// not a classification fails with the writer's sentence.
ClassificationOverrides classification_overrides(const Json &stored);

// 0-9: the outline level of the block's paragraph style, else the paragraph's
// own level.
int heading_level(const Json &block, const Json &settings);

// "Chapter 12", "chapter Twenty-One", "CHAPTER ONE HUNDRED" → 12, 21, 100;
// nullopt when the text does not begin with a chapter number in digits or words.
std::optional<int> chapter_number(const QString &text);

// Whether text begins "Chapter" and a chapter number (digits, a number word or
// a Roman numeral) ending at a word boundary. "Chapter after chapter went by."
// does not.
bool names_chapter(const QString &text);

// The text runs of a block reduced to their semantic keys.
Json semantic_runs(const Json &block);

} // namespace ombrine::publishing
