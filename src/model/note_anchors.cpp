/*
 * Converts between stored note anchors, which are JSON naming a block id plus offsets within it,
 * and live QTextCursor positions. point_anchor and passage_anchor build anchors from document
 * positions, anchor_of picks between them for a cursor, and apply_anchor and same_place merge and
 * compare stored forms. BlockIndex maps block ids to blocks once, so cursor_for_anchor can rebuild
 * many anchors without rescanning the document. Offsets read back are clamped into their block,
 * and display_cursor widens a point into the word it sits on.
 */
#include "model/note_anchors.h"

#include "model/mapping.h"

#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace ombrine {

namespace {

std::string text_of(const Json &object, const char *key)
{
    const Json *value = member_or_null(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Packages are outside input: anything that is not a number counts as 0.
int position_in(const QTextBlock &block, const Json *offset)
{
    // Example: a block at position 100 of length 6 (five characters plus the separator) gives last
    // = 5; an offset of 7.9 floors to 7 and clamps to 105, -3 gives 100, and NaN gives 100. The
    // max(0, …) keeps the upper bound at or above the lower one, as std::clamp requires.
    const double wanted = offset && offset->is_number() ? offset->get<double>() : 0.0;
    const double last = std::max(0, block.length() - 1);
    return block.position() + int(std::clamp(std::isnan(wanted) ? 0.0 : std::floor(wanted), 0.0, last));
}

bool blank(const QTextCursor &cursor)
{
    return cursor.selectedText().trimmed().isEmpty();
}

} // namespace

std::optional<Json> point_anchor(const QTextDocument &document, int position)
{
    const QTextBlock block = document.findBlock(position);
    if (!block.isValid())
        return std::nullopt;
    // The offset is relative to the block's start, so it stays valid when text before the block
    // changes.
    return Json { { "blockId", sstr(block_id(block)) }, { "offset", std::max(0, position - block.position()) },
        { "affinity", "after" } };
}

std::optional<Json> passage_anchor(const QTextDocument &document, int start, int end)
{
    const QTextBlock first = document.findBlock(start);
    const QTextBlock last = document.findBlock(end);
    // end <= start rejects empty or reversed passages; the two ends may fall in different blocks.
    if (!first.isValid() || !last.isValid() || end <= start)
        return std::nullopt;
    return Json { { "blockId", sstr(block_id(first)) }, { "offset", std::max(0, start - first.position()) },
        { "endBlockId", sstr(block_id(last)) }, { "endOffset", std::max(0, end - last.position()) },
        { "affinity", "selection" } };
}

std::optional<Json> anchor_of(const QTextCursor &cursor)
{
    const QTextDocument *document = cursor.document();
    if (!document)
        return std::nullopt;
    if (cursor.hasSelection()) {
        // When passage_anchor rejects the selection, the cursor falls back to a point at the
        // selection start.
        if (auto passage = passage_anchor(*document, cursor.selectionStart(), cursor.selectionEnd()))
            return passage;
    }
    return point_anchor(*document, cursor.selectionStart());
}

void apply_anchor(Json &stored, const Json &fresh)
{
    if (!stored.is_object())
        stored = Json::object();
    for (auto it = fresh.begin(); it != fresh.end(); ++it)
        stored[it.key()] = it.value();
    // A fresh point has no end keys, so stale ones from an earlier passage are erased; otherwise
    // is_passage would still see both end keys and treat the note as a passage.
    if (!fresh.contains("endBlockId")) {
        stored.erase("endBlockId");
        stored.erase("endOffset");
    }
}

bool same_place(const Json &a, const Json &b)
{
    for (const char *key : { "blockId", "offset", "endBlockId", "endOffset", "affinity" }) {
        // A missing key reads as null, so an absent key and an explicit null compare equal.
        if (value_or(a, key, Json()) != value_or(b, key, Json()))
            return false;
    }
    return true;
}

bool is_passage(const Json &anchor)
{
    return text_of(anchor, "affinity") == "selection"
        || (member_or_null(anchor, "endBlockId") && member_or_null(anchor, "endOffset"));
}

BlockIndex::BlockIndex(const QTextDocument &document)
{
    m_blocks.reserve(size_t(document.blockCount()));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        m_blocks.emplace(sstr(block_id(block)), block);
}

QTextBlock BlockIndex::find(const std::string &id) const
{
    const auto found = m_blocks.find(id);
    return found == m_blocks.end() ? QTextBlock() : found->second;
}

std::optional<QTextCursor> cursor_for_anchor(QTextDocument &document, const BlockIndex &blocks, const Json &anchor)
{
    if (!anchor.is_object())
        return std::nullopt;
    const QTextBlock start_block = blocks.find(text_of(anchor, "blockId"));
    if (!start_block.isValid())
        return std::nullopt;
    QTextCursor cursor(&document);
    const int start = position_in(start_block, member_or_null(anchor, "offset"));
    cursor.setPosition(start);
    // The selection is extended only when the end block still exists and lies after the start;
    // otherwise the passage degrades to a caret at its start.
    if (is_passage(anchor)) {
        const QTextBlock end_block = blocks.find(text_of(anchor, "endBlockId"));
        if (end_block.isValid()) {
            const int end = position_in(end_block, member_or_null(anchor, "endOffset"));
            if (end > start)
                cursor.setPosition(end, QTextCursor::KeepAnchor);
        }
    }
    return cursor;
}

QTextCursor display_cursor(const QTextCursor &point)
{
    QTextCursor word(point);
    word.clearSelection();
    word.select(QTextCursor::WordUnderCursor);
    // A blank selection means the point sits on whitespace or at a word boundary with nothing
    // under it.
    if (!blank(word))
        return word;
    // Stepping one character left is allowed only inside the block, so the search never crosses
    // into the previous paragraph.
    if (point.position() > point.block().position()) {
        QTextCursor left(point);
        left.setPosition(point.position() - 1);
        left.select(QTextCursor::WordUnderCursor);
        if (!blank(left))
            return left;
    }
    QTextCursor caret(point);
    caret.clearSelection();
    return caret;
}

} // namespace ombrine
