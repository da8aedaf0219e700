#pragma once

#include "common/json.h"
#include "model/project.h"

#include <QString>
#include <QTextCursor>

#include <memory>
#include <optional>
#include <vector>

class QMimeData;

namespace ombrine {

inline constexpr const char *BLOCKS_MIME = "application/x-narvex-blocks";
inline constexpr const char *STYLES_MIME = "application/x-ombrine-styles";
inline constexpr const char *IMAGE_MIME = "application/x-ombrine-image";
inline constexpr const char *IMAGE_BYTES_MIME = "application/x-ombrine-image-bytes";

inline constexpr const char *PASTE_TITLE = "Paste";
inline constexpr const char *PASTE_TABLE_TITLE = "Paste Table";
inline constexpr const char *UNSUPPORTED_PASTE = "The clipboard contains an unsupported document structure.";
inline constexpr const char *TABLE_IN_TABLE_PASTE
    = "Place the cursor outside the current table to paste another table. Cell text can be pasted normally.";
inline constexpr const char *PICTURES_LEFT_OUT
    = "Pictures or other content in the clipboard could not be pasted here; the text was pasted without them.";

// Plain text, HTML, blocks and styles of the selection; null without one.
// `settings` carry the live style registry. Throws UserError when the
// selection cannot be captured.
std::unique_ptr<QMimeData> selection_mime(const QTextCursor &cursor, const Json &settings);

// Whether `data` holds anything paste can use.
bool pasteable(const QMimeData *data);

// What paste will insert, decided before the document is touched.
struct PastePlan
{
    std::vector<Json> blocks; // fresh ids, sizes clamped, list ids remapped
    Json registry; // merged style registry
    bool styles_came_along = false;
    // Set when the rich payload could not be used and a plainer format was.
    QString notice;
};

struct PasteRefusal
{
    QString title;
    QString text;
};

struct PasteDecision
{
    std::optional<PastePlan> plan;
    std::optional<PasteRefusal> refusal; // neither: nothing to paste
};

// Reads the clipboard data into blocks that fit `project` (whose picture
// components may be referenced) under `settings`. Every format is tried in
// turn, blocks, HTML, plain text, before giving up.
PasteDecision plan_paste(const QMimeData &data, const Project &project, const Json &settings, bool caret_in_table);

// Inserts the plan at the cursor (replacing its selection) in one undo step.
void apply_paste(QTextCursor &cursor, const PastePlan &plan, const Project &project, const Json &settings);

// The pasted-block repairs on their own: fresh block ids, no U+FFFC in text,
// sizes within 6-72 points (12 when missing), one fresh id per old list id.
void refresh_pasted_blocks(std::vector<Json> &blocks);

} // namespace ombrine
