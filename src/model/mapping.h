#pragma once

#include "common/json.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextTableCell>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QTextDocument;

namespace ombrine {

struct Project;

// Rebuilds tables while blocks are populated. One restorer serves one
// populate call, in record order.
class TableRestorer
{
public:
    virtual ~TableRestorer() = default;
    // Positions the cursor for record `index`: into its table cell (creating
    // the table at its first cell record), out after a table, and otherwise
    // onto a new block for every record after the first.
    virtual void position(QTextCursor &cursor, const Json &block, std::size_t index) = 0;
    // The cell the cursor was last placed in, if any.
    virtual std::optional<QTextTableCell> current_cell() const = 0;
};

// Where styles and tables plug into the mapping. Every member is optional;
// an empty one falls back to the behaviour described beside it.
struct MappingHooks
{
    // Default: no tables, a new block per record after the first.
    std::function<std::unique_ptr<TableRestorer>(QTextDocument &)> table_restorer;
    // Block number -> {"tableCell": …} and, on a table's first block,
    // "tableSpec". Throws UserError for nested tables. Default: no tables.
    std::function<std::map<int, Json>(const QTextDocument &)> table_membership;
    // Complete definition of a style id under these settings, or null.
    // Default: a stored "styles" entry, else the five built-ins.
    std::function<Json(const QString &style_id, const Json &settings)> style_definition;
    // Writes the style registry onto the root frame. Default: the stored
    // "styles" map, when there is one.
    std::function<void(QTextDocument &, const Json &settings)> install_registry;
};

// Live cursors of the session's notes, by note id; they follow edits, so a
// note whose paragraph was merged into the previous one is found again.
using NoteCursors = std::map<std::string, QTextCursor>;

struct CaptureOptions
{
    const NoteCursors *note_cursors = nullptr;
    MappingHooks hooks;
};

// Replaces the document's content with the project's blocks, in one edit
// block; leaves no undo history and an unmodified document, with style
// registry installed and drop capitals rendered. Throws UserError for a
// picture run without an id.
void populate(QTextDocument &document, const Project &project, const MappingHooks &hooks = {});

// Reads the live document into a new revision of `previous` (left unchanged):
// stable ids, per-block change stamps, tombstones, orphaned notes and a new
// revision id chained to the previous one. Changes the document only to
// repair block ids (joined to the last undo command) and to name id-less
// lists. GUI thread only.
Project capture(QTextDocument &document, const Project &previous, const CaptureOptions &options = {});

// Gives a fresh id to every block whose id is missing or repeats an earlier
// block's (the copy a split or paste leaves), joined to the previous undo
// command so that undoing the split undoes the repair. Layout is suspended
// when more than one block is repaired. Returns the number of repaired blocks.
int normalize_ids(QTextDocument &document);

// The id on a block's format (empty when missing).
QString block_id(const QTextBlock &block);
// The live block carrying `id`, or an invalid block.
QTextBlock find_block(const QTextDocument &document, const QString &id);

} // namespace ombrine
