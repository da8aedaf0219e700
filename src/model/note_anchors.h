#pragma once

#include "common/json.h"

#include <QTextBlock>
#include <QTextCursor>

#include <optional>
#include <string>
#include <unordered_map>

class QTextDocument;

namespace ombrine {

// A note's anchor names a block id and offsets within that block, so that it
// survives a reload; while the document is open a QTextCursor carries it
// through edits. These convert between the two.

// Point anchor ("after") at `position`, or nullopt when no block holds it.
std::optional<Json> point_anchor(const QTextDocument &document, int position);
// Passage anchor ("selection") from `start` to `end`, or nullopt when either
// block is missing or the passage is empty.
std::optional<Json> passage_anchor(const QTextDocument &document, int start, int end);
// What a live cursor marks now: its passage while it selects text, else a
// point at its start.
std::optional<Json> anchor_of(const QTextCursor &cursor);
// Writes a fresh anchor's keys over a stored one, keeping keys it does not
// own; a point loses the end keys.
void apply_anchor(Json &stored, const Json &fresh);
// True when both name the same place.
bool same_place(const Json &a, const Json &b);

// A stored anchor is a passage when it says so or when it has both end keys.
bool is_passage(const Json &anchor);

// Block ids of a live document, for rebuilding many anchors in one pass.
class BlockIndex
{
public:
    explicit BlockIndex(const QTextDocument &document);
    QTextBlock find(const std::string &id) const;

private:
    std::unordered_map<std::string, QTextBlock> m_blocks;
};

// The live cursor for a stored anchor: a caret, or the passage selected.
// Offsets are clamped into their blocks; nullopt when the start block is gone.
std::optional<QTextCursor> cursor_for_anchor(QTextDocument &document, const BlockIndex &blocks, const Json &anchor);

// What going to a point note shows: the word under it, else the word to its
// left, else a caret at the point.
QTextCursor display_cursor(const QTextCursor &point);

} // namespace ombrine
