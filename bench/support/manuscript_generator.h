#pragma once

#include "model/project.h"

namespace ombrine::bench {

// A deterministic manuscript of about `words` words: chapters with headings,
// narration and dialogue, italics, and scene breaks. 120,000 words is the
// reference novel (about 4,000 blocks, 400 pages).
Project generate_manuscript(int words, unsigned seed = 1);

inline constexpr int REFERENCE_NOVEL_WORDS = 120000;

// The reference novel, generated once per benchmark program.
const Project &reference_novel();

} // namespace ombrine::bench
