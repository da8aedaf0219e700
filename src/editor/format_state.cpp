/*
 * Summarises the formatting under the cursor for toolbars. Character values are folded over every
 * fragment the selection overlaps, and paragraph values over every paragraph it touches; any value
 * that differs becomes "mixed". The result is cached under a key of document revision, cursor
 * position, anchor and encoded insertion format, so repeated calls after caret moves cost nothing
 * until one of these changes.
 */
#include "editor/format_state.h"

#include "editor/paged_editor.h"
#include "model/styles.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

namespace ombrine {
namespace {

const Json MIXED = "mixed";

// Folds one more value into the common one.
void merge(Json &common, const std::string &key, const Json &value, bool first)
{
    // The first value seeds the key, and a later different one turns it into "mixed", which then
    // stays. Bold values true, true, false give true, then "mixed".
    if (first)
        common[key] = value;
    else if (common[key] != value)
        common[key] = MIXED;
}

Json list_kind(const QTextBlock &block)
{
    // Null outside a list. Disc, circle and square styles count as "bullet", and every other style
    // as "number".
    const QTextList *list = block.textList();
    if (!list)
        return nullptr;
    switch (list->format().style()) {
    case QTextListFormat::ListDisc:
    case QTextListFormat::ListCircle:
    case QTextListFormat::ListSquare:
        return "bullet";
    default:
        return "number";
    }
}

} // namespace

const Json &FormatState::state(PagedEditor &editor)
{
    const QTextCursor &cursor = editor.cursor;
    // The insertion format is part of the key because it can change without the revision or
    // positions moving, for example when bold is toggled with no selection.
    const Key key{editor.document->revision(), cursor.position(), cursor.anchor(),
                  encoded(character(cursor.charFormat()))};
    if (m_key == key)
        return m_state;

    Json state = Json::object();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    const QTextBlock first_block = editor.document->findBlock(start);
    QTextBlock last_block = editor.document->findBlock(end);
    if (cursor.hasSelection() && last_block.position() == end && last_block != first_block)
        last_block = last_block.previous(); // a paragraph starting at the selection end is not selected

    bool first_fragment = true;
    if (cursor.hasSelection()) {
        for (QTextBlock block = first_block; block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                // Blocks are walked whole, so fragments lying wholly outside [start, end) are
                // skipped here.
                if (fragment.position() >= end || fragment.position() + fragment.length() <= start)
                    continue;
                const Json values = character(fragment.charFormat());
                for (const auto &[name, value] : values.items())
                    merge(state, name, value, first_fragment);
                first_fragment = false;
            }
            if (block == last_block)
                break;
        }
    }
    if (first_fragment) // no selection, or nothing of it overlapped a fragment
        state.update(character(cursor.charFormat()));

    bool first_paragraph = true;
    // This runs even with no selection, covering only the caret's paragraph then. Alignment keeps
    // only the horizontal flags.
    for (QTextBlock block = first_block; block.isValid(); block = block.next()) {
        merge(state, "style", Json(block_identity(block)), first_paragraph);
        merge(state, "alignment", Json(int(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask)),
              first_paragraph);
        merge(state, "list", list_kind(block), first_paragraph);
        first_paragraph = false;
        if (block == last_block)
            break;
    }

    m_key = key;
    m_state = std::move(state);
    return m_state;
}

} // namespace ombrine
