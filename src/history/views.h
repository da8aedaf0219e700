#pragma once

#include "model/project.h"

#include <QString>

#include <array>
#include <string>

namespace ombrine::history {

// The settings that shape pages; with the blocks, title, author and mode they are
// what a version is made of.
inline constexpr std::array<const char *, 18> LAYOUT
    = { "width", "height", "orientation", "top", "bottom", "inside", "outside", "gutter", "mirrored", "font",
          "fontSize", "tabWidth", "widowOrphanControl", "header", "footer", "pageStart", "styles", "stylesVersion" };

// The keys of a block that belong to the manuscript view; ids and stamps do not.
inline constexpr std::array<const char *, 4> BLOCK_VIEW = { "type", "runs", "paragraph", "list" };

// The part of a project a writer would call the manuscript: block content without
// ids, the layout settings, title, author and mode. Notes, tombstones, ids and the
// revision fields are left out, so changing only those records nothing new.
Json manuscript(const Project &project);

// Whether two blocks agree on every key of the manuscript view, without copying them.
bool same_block_view(const Json &a, const Json &b);

// Lower-case hex SHA-256 of the canonical JSON of the manuscript view.
std::string fingerprint(const Project &project);

// One line per paragraph block (the texts of its runs), joined by line feeds;
// scene and page breaks give no line.
QString text(const Project &project);

// The concatenated run texts of one block; runs without text add nothing.
QString block_text(const Json &block);

} // namespace ombrine::history
