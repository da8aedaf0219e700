#pragma once

#include "common/json.h"

#include <optional>
#include <string>
#include <vector>

namespace ombrine::review {

// The writer's review state of reader comments, kept in the project settings
// under "readerCommentReview" so that it travels with the package. Settings
// come from files written elsewhere: a malformed map or entry is repaired on
// first use and never blocks the panel.

inline constexpr const char *KEY = "readerCommentReview";

// The entry of a comment, or an empty object (nothing is created).
Json entry(const Json &settings, const std::string &comment_id);
// The entry, created (and repaired) when missing or malformed.
Json &entry_for_change(Json &settings, const std::string &comment_id);

// A copy of a reader row with the writer's status and replies merged in; a
// new reader reply since the writer's last action reopens the conversation.
Json decorate(const Json &row, const Json &settings);

// Records the writer's action on `row` (reply, resolve, dismiss, reopen);
// false when nothing was recorded (an unknown action or a blank reply).
bool record(Json &settings, const Json &row, const std::string &action, const std::string &text);
// The id of the newest writer reply of the comment whose trimmed text is `text`.
std::optional<std::string> reply_id(const Json &settings, const std::string &comment_id, const std::string &text);
// Whether the last hand-over reached the reader integration.
void set_handed_over(Json &settings, const std::string &comment_id, bool handed_over, const std::string &error);

// An action the reader integration never received, so it can be offered again.
struct PendingAction
{
    std::string comment_id;
    std::string action; // reply, resolve, dismiss or reopen
    std::string text; // the reply for "reply"
    std::string error;
};
std::vector<PendingAction> pending(const Json &settings);

} // namespace ombrine::review
