#pragma once

#include "model/project.h"

namespace ombrine::bench {

// A deterministic manuscript of about `words` words: chapters with headings,
// narration and dialogue, italics, and scene breaks. 120,000 words is the
// reference novel (about 4,000 blocks, 400 pages).
Project generate_manuscript(int words, unsigned seed = 1);

inline constexpr int REFERENCE_NOVEL_WORDS = 120000;

// Anchors `count` square-wrapped 640 x 480 photographs (drawn 360 x 270) in
// blocks 10, 11 ...: the first on page 40, the others every 30th page after.
void add_square_pictures(Project &project, int count);

// `edits` changes spread evenly through the book, as between two drafts: in
// turn a word replaced, a sentence added and a paragraph removed.
Project with_scattered_edits(const Project &project, int edits = 50);

// The reference novel, generated once per benchmark program.
const Project &reference_novel();

} // namespace ombrine::bench
