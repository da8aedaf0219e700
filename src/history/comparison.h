#pragma once

#include "history/sequence_matcher.h"
#include "model/project.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ombrine::history {

inline constexpr const char *OPENING_SECTION = "Opening / unlabelled section";

struct ComparisonPart
{
    Operation operation = Operation::Equal;
    QString old_text;
    QString new_text;
};

// One aligned pair of paragraphs; a side may be missing (added or deleted).
struct ComparisonRow
{
    std::vector<ComparisonPart> parts;
    std::optional<int> change; // index among the changed rows
    bool formatting = false; // same text, different paragraph or run formatting
    QString chapter;
};

struct SectionInfo
{
    int changed = 0;
    std::int64_t words = 0;
    std::optional<int> anchor; // the row to jump to
};

struct Comparison
{
    std::vector<ComparisonRow> rows;
    std::int64_t added = 0; // approximate words
    std::int64_t removed = 0;
    int changed = 0;
    // Every section label of either version, in order of first appearance.
    std::vector<std::pair<QString, SectionInfo>> chapters;
    std::int64_t original = 0; // words of the older version
    std::int64_t current = 0;
    bool layout = false; // page layout settings differ
};

struct RenderedComparison
{
    QString inline_page;
    QString earlier;
    QString later;
};

// The trimmed heading text when a paragraph opens a section ("Chapter 3",
// "Prologue", "Part Two"), else nothing.
std::optional<QString> section_label(const QString &block_text);

// Aligns paragraphs by block id, then compares paired texts token by token.
// Pure; runs on a worker.
Comparison compare(const Project &older, const Project &newer);

// Three HTML pages (inline, earlier, later) with "row<n>" and "change<n>"
// anchors. Every text is escaped; nothing refers to outside resources.
RenderedComparison render(
    const Comparison &result, const QColor &accent, const QColor &foreground, const QColor &background);

// The three lines that sum a comparison up for the writer.
QStringList summary(const Comparison &result);

} // namespace ombrine::history
