#pragma once

#include "analysis/paragraph_record.h"

#include <QHash>
#include <QString>

#include <map>
#include <vector>

namespace ombrine::analysis {

struct TokenCount
{
    QString token;
    int count = 0;

    friend bool operator==(const TokenCount &, const TokenCount &) = default;
};

// Where a token occurs: document position and length, in UTF-16 code units.
struct Occurrence
{
    qint64 position = 0;
    qsizetype length = 0;

    friend bool operator==(const Occurrence &, const Occurrence &) = default;
};

struct Statistics
{
    qint64 words = 0;
    qint64 characters = 0; // code points of the paragraph texts, separators not counted
    int paragraphs = 0; // paragraphs with at least one word
    int sentences = 0;
    double average_sentence = 0; // words per sentence
    int shortest = 0;
    int longest = 0;
    double average_paragraph = 0; // words per non-empty paragraph
    std::map<QString, int> sentence_categories; // "Short", "Medium", "Long", "Very Long"
    std::vector<TokenCount> frequency; // top 100 content tokens, most frequent first, ties by first occurrence
    QHash<QString, std::vector<Occurrence>> occurrences; // every content token, in document order
    std::vector<TokenCount> dialogue; // dialogue tags, most frequent first, ties by first occurrence
};

// Manuscript statistics; scene breaks are skipped. Pure and re-entrant.
Statistics statistics(const std::vector<ParagraphRecord> &paragraphs);

inline constexpr int FREQUENCY_TOP = 100;

} // namespace ombrine::analysis
