#pragma once

#include "common/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrine::reader {

using Range = std::pair<std::int64_t, std::int64_t>;

// What the writer asked to send; built by the push dialog, never sent as such.
struct PushPayload
{
    std::string document_id;
    std::string title;
    std::string content; // the manuscript's plain text, one character per document position
    std::string push_type;
    std::string source_version;
    std::string author_name;
    std::vector<std::string> chapter_ids;
    std::vector<std::string> scene_ids;
    std::optional<Range> selection_range;
    std::optional<std::string> project_id;
    std::optional<std::string> book_id;

    Json to_json() const;
};

// One gap between the lines a reader last received and the current ones.
struct Change
{
    std::string kind; // replace, delete or insert
    std::string before;
    std::string after;
    std::int64_t start_offset = 0; // UTF-16, in the new content
    std::int64_t end_offset = 0;

    Json to_json() const;
    bool operator==(const Change &) const = default;
};

// One immutable manuscript snapshot for one recipient.
struct Snapshot
{
    std::string snapshot_id;
    std::string document_id;
    std::string author_id;
    std::string author_name;
    std::string reader_id;
    std::string document_title;
    std::string push_type;
    std::string created_at;
    std::string content;
    std::string source_version;
    std::string source_digest;
    std::optional<std::string> previous_snapshot_id;
    std::vector<Change> changes;
    std::optional<Range> selection_range;
    std::optional<std::string> project_id;
    std::optional<std::string> book_id;
    std::vector<std::string> chapter_ids;
    std::vector<std::string> scene_ids;

    Json to_json() const;
};

// A reader's comment on a passage of a snapshot.
struct Annotation
{
    std::string comment_id;
    std::string snapshot_id;
    std::string document_id;
    std::string reader_id;
    std::string selected_text;
    std::int64_t start_offset = 0;
    std::int64_t end_offset = 0;
    std::string text_before;
    std::string text_after;
    std::string comment;
    std::string created_at;
    std::string status;

    // Identifiers come back canonical. Throws UserError with the record's message.
    static Annotation parse(const Json &value);
    // `snapshot` is a stored snapshot record (its JSON form).
    void validate_against(const Json &snapshot) const;
    Json to_json() const;
};

// An author action on submitted feedback; its action id is its retry identity.
struct CommentAction
{
    std::string action_id;
    std::string comment_id;
    std::string snapshot_id;
    std::string document_id;
    std::string reader_id;
    std::string author_id;
    std::string action;
    std::string created_at;
    std::optional<std::string> reply_id; // only for reply
    std::string reply_text;              // empty unless reply

    static CommentAction parse(const Json &value);
    Json to_json() const;
};

struct ReaderReply
{
    std::string reply_id;
    std::string sender_id;
    std::string text;
    std::string created_at;
    std::string delivery_status;
};

// A reply a reader sends to a thread; `sender` is the reader the device belongs to.
struct ReplyEnvelope
{
    std::string reader_id;
    std::string comment_id;
    std::string document_id;
    std::string snapshot_id;
    ReaderReply reply;

    static ReplyEnvelope parse(const Json &value, const std::string &sender);
};

// A comment thread as a device receives it.
struct ThreadHistoryItem
{
    Json original; // the annotation fields plus author_id
    std::vector<ReaderReply> replies;
    std::string revision;

    // Without `revision`: the record the revision is computed over.
    Json record() const;
    Json to_json() const;
};

// Where a snapshot's passage begins in the manuscript and what the manuscript
// was, by digest: enough to find a comment's passage again.
struct AnchorBasis
{
    std::int64_t base = 0; // the selection's start for a selection push, else 0
    std::string source_digest;

    // From a stored snapshot record; missing fields give a basis that never
    // matches an unchanged manuscript.
    static AnchorBasis of(const Json &snapshot);
};

// The twelve annotation keys, which stored comments carry among others.
const std::vector<std::string> &annotation_fields();

} // namespace ombrine::reader
