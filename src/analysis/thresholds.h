#pragma once

namespace ombrine::analysis {

// The detectors' limits. One immutable record; DEFAULTS is the only one used
// by the program, the others exist for tests.
struct Thresholds
{
    int repetition_window = 80; // words
    int repetition_min = 3; // occurrences
    int rhythm_window = 5; // consecutive sentences
    int short_max = 9; // words in a short sentence
    int medium_max = 24;
    int long_max = 39; // more is very long
    int similar_spread = 4; // maximum - minimum word count
    int long_paragraph_words = 150;
    int long_paragraph_sentences = 10;
    int opening_window = 5; // consecutive sentences
    int opening_min = 3; // repetitions of one first word
};

inline constexpr Thresholds DEFAULTS {};

} // namespace ombrine::analysis
