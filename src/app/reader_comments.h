#pragma once

#include "common/json.h"

#include <QString>
#include <QTextCursor>

#include <optional>
#include <string>
#include <vector>

namespace ombrine {

// Whether the writer's action on a reader comment reached the reader
// integration; a failed hand-over must never look sent.
struct CommentActionOutcome
{
    bool handed_over = false;
    QString error; // the writer-facing reason when not handed over
};

// What the notes panel needs from the reader integration for the active
// project. The window holds a non-owning pointer, null while no reader
// integration is installed. GUI thread only; nothing here may wait on the
// network.
class ReaderComments
{
public:
    virtual ~ReaderComments() = default;
    // Reader comment rows of the active project, from the integration's cache:
    // `id`, `type` "reader_comment", `text`, `annotation`, `replies`,
    // `latestReaderReply`, `status`.
    // Valid until the next refresh.
    virtual const std::vector<Json> &rows() = 0;
    // The located passage of a row, selected; nullopt when it cannot be found.
    virtual std::optional<QTextCursor> anchor(const Json &row) = 0;
    // Selects the passage and marks the comment read; false when not located.
    virtual bool navigate(const Json &row) = 0;
    // Queues the writer's action ("reply", "resolve", "dismiss", "reopen")
    // for the reader.
    virtual CommentActionOutcome comment_action(const std::string &id, const std::string &action, const Json &payload)
        = 0;
    virtual void open_comment_window(const Json &row) = 0;
};

} // namespace ombrine
