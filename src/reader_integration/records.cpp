/*
 * Converts reader-integration records between C++ structs and JSON. Push payloads, snapshots and
 * their changes only serialize. Annotations, comment actions and reply envelopes are parsed from
 * JSON that must carry exactly their listed keys, with each identifier, text, timestamp and
 * enumerated value checked by the protocol helpers. Annotation::validate_against then ties an
 * annotation that parse produced to a stored snapshot record by identity, UTF-16 offsets and
 * surrounding context. AnchorBasis::of and ThreadHistoryItem::record read a stored snapshot and
 * build a thread's exchanged form.
 */
#include "reader_integration/records.h"

#include "reader_integration/protocol.h"

#include "common/errors.h"
#include "common/ids.h"

#include <algorithm>
#include <initializer_list>

namespace ombrine::reader {

namespace {

constexpr const char *SNAPSHOT_MISMATCH = "Annotation does not match the authoritative snapshot";
constexpr const char *SENDER_MISMATCH = "Reply sender mismatch";

// True only for an object whose key count equals the list's length and that contains every listed
// key. Since object keys are unique, equal counts plus containment rule out extra keys. A
// duplicated name in the list makes every object fail the count.
bool has_exactly(const Json &value, std::initializer_list<const char *> keys)
{
    if (!value.is_object() || value.size() != keys.size())
        return false;
    return std::all_of(keys.begin(), keys.end(), [&](const char *key) { return value.contains(key); });
}

// An empty optional becomes JSON null, so the key is still written.
Json optional_text(const std::optional<std::string> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

// A present range becomes a two-element array [first, second]; an absent one becomes null.
Json range_json(const std::optional<Range> &range)
{
    return range ? Json::array({ range->first, range->second }) : Json(nullptr);
}

// The canonical form of a stored identifier, or the text itself when it is not one.
std::string same_identity(const Json &value)
{
    // A missing or non-string value compares as the empty string.
    if (!value.is_string())
        return {};
    const std::string &raw = value.get_ref<const std::string &>();
    // Text that is not a UUID is returned unchanged, so it can still match an identical stored
    // value.
    return canonical_uuid(raw).value_or(raw);
}

} // namespace

// Built once on first use. Annotation::parse requires exactly these twelve keys, and to_json
// writes the same twelve.
const std::vector<std::string> &annotation_fields()
{
    static const std::vector<std::string> fields { "comment_id", "snapshot_id", "document_id", "reader_id",
        "selected_text", "start_offset", "end_offset", "text_before", "text_after", "comment", "created_at", "status" };
    return fields;
}

// Every key is always written; absent optionals appear as null.
Json PushPayload::to_json() const
{
    return Json { { "document_id", document_id }, { "title", title }, { "content", content },
        { "push_type", push_type }, { "source_version", source_version }, { "author_name", author_name },
        { "chapter_ids", chapter_ids }, { "scene_ids", scene_ids }, { "selection_range", range_json(selection_range) },
        { "project_id", optional_text(project_id) }, { "book_id", optional_text(book_id) } };
}

Json Change::to_json() const
{
    return Json { { "kind", kind }, { "before", before }, { "after", after }, { "start_offset", start_offset },
        { "end_offset", end_offset } };
}

// Changes are listed in their stored order.
Json Snapshot::to_json() const
{
    Json listed = Json::array();
    for (const Change &change : changes)
        listed.push_back(change.to_json());
    return Json { { "snapshot_id", snapshot_id }, { "document_id", document_id }, { "author_id", author_id },
        { "author_name", author_name }, { "reader_id", reader_id }, { "document_title", document_title },
        { "push_type", push_type }, { "created_at", created_at }, { "content", content },
        { "source_version", source_version }, { "source_digest", source_digest },
        { "previous_snapshot_id", optional_text(previous_snapshot_id) }, { "changes", std::move(listed) },
        { "selection_range", range_json(selection_range) }, { "project_id", optional_text(project_id) },
        { "book_id", optional_text(book_id) }, { "chapter_ids", chapter_ids }, { "scene_ids", scene_ids } };
}

Annotation Annotation::parse(const Json &value)
{
    // Same exact-key test as has_exactly, but against the shared field list; any missing or extra
    // key is refused before any value is read.
    if (!value.is_object() || value.size() != annotation_fields().size()
        || !std::all_of(annotation_fields().begin(), annotation_fields().end(),
            [&](const std::string &key) { return value.contains(key); }))
        throw UserError("Invalid annotation fields");
    Annotation annotation;
    // Each helper throws UserError on a bad value, so parsing stops at the first invalid field.
    annotation.comment_id = identifier(value["comment_id"]);
    annotation.snapshot_id = identifier(value["snapshot_id"]);
    annotation.document_id = identifier(value["document_id"]);
    annotation.reader_id = identifier(value["reader_id"]);
    // Passage texts use MAX_CONTENT or MAX_CONTEXT as their limit, and the comment uses
    // MAX_COMMENT.
    annotation.selected_text = text(value["selected_text"], MAX_CONTENT, true);
    annotation.text_before = text(value["text_before"], MAX_CONTEXT, true);
    annotation.text_after = text(value["text_after"], MAX_CONTEXT, true);
    annotation.comment = text(value["comment"], MAX_COMMENT, false);
    annotation.created_at = timestamp(value["created_at"]);
    const Json &status = value["status"];
    // The type is checked before get, so a non-string status becomes UserError rather than a
    // library exception.
    if (!status.is_string() || !one_of(FEEDBACK_STATUSES, status.get_ref<const std::string &>()))
        throw UserError("Unknown feedback status");
    annotation.status = status.get<std::string>();
    const Json &start = value["start_offset"];
    const Json &end = value["end_offset"];
    // is_number_integer accepts both signed and unsigned JSON integers; floats such as 3.0 are
    // refused.
    if (!start.is_number_integer() || !end.is_number_integer())
        throw UserError("Invalid offsets");
    // Unsigned values past the signed range cannot be offsets of any text.
    const auto read = [](const Json &offset) {
        // For example, 9223372036854775808 arrives as unsigned and is refused here instead of
        // being converted to int64.
        if (offset.is_number_unsigned() && offset.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            throw UserError("Invalid offsets");
        return offset.get<std::int64_t>();
    };
    annotation.start_offset = read(start);
    annotation.end_offset = read(end);
    // Offsets are half-open, [start, end). So 3 and 7 select four UTF-16 units, while 5 and 5, or
    // any negative start, are refused.
    if (annotation.start_offset < 0 || annotation.end_offset <= annotation.start_offset)
        throw UserError("Select a nonempty passage");
    return annotation;
}

void Annotation::validate_against(const Json &snapshot) const
{
    // The snapshot's stored identifiers are canonicalized before comparison with the annotation's.
    // A missing one compares as empty.
    if (same_identity(value_or(snapshot, "snapshot_id", Json())) != snapshot_id
        || same_identity(value_or(snapshot, "document_id", Json())) != document_id
        || same_identity(value_or(snapshot, "reader_id", Json())) != reader_id)
        throw UserError("Annotation identity does not match snapshot");
    const Json *content = member_or_null(snapshot, "content");
    if (!content || !content->is_string())
        throw UserError(SNAPSHOT_MISMATCH);
    const std::string_view whole = content->get_ref<const std::string &>();
    // Converts the UTF-16 offsets to a byte range in the UTF-8 content. An empty result means the
    // offsets do not map into this content.
    const auto bytes = utf16_bytes(whole, start_offset, end_offset);
    // The bytes between the two positions must equal the quoted passage exactly.
    if (!bytes || whole.substr(bytes->first, bytes->second - bytes->first) != selected_text)
        throw UserError(SNAPSHOT_MISMATCH);
    // Up to CONTEXT_CHARACTERS code points on each side of the passage must equal the stored
    // context. Near either end of the content, the context is correspondingly shorter.
    if (last_code_points(whole.substr(0, bytes->first), CONTEXT_CHARACTERS) != text_before
        || first_code_points(whole.substr(bytes->second), CONTEXT_CHARACTERS) != text_after)
        throw UserError(SNAPSHOT_MISMATCH);
}

Json Annotation::to_json() const
{
    return Json { { "comment_id", comment_id }, { "snapshot_id", snapshot_id }, { "document_id", document_id },
        { "reader_id", reader_id }, { "selected_text", selected_text }, { "start_offset", start_offset },
        { "end_offset", end_offset }, { "text_before", text_before }, { "text_after", text_after },
        { "comment", comment }, { "created_at", created_at }, { "status", status } };
}

// Requires exactly these ten keys, so reply_id and reply_text are present even for actions that
// are not replies.
CommentAction CommentAction::parse(const Json &value)
{
    if (!has_exactly(value, { "action_id", "comment_id", "snapshot_id", "document_id", "reader_id", "author_id",
            "action", "created_at", "reply_id", "reply_text" }))
        throw UserError("Invalid comment action fields");
    CommentAction action;
    action.action_id = identifier(value["action_id"]);
    action.comment_id = identifier(value["comment_id"]);
    action.snapshot_id = identifier(value["snapshot_id"]);
    action.document_id = identifier(value["document_id"]);
    action.reader_id = identifier(value["reader_id"]);
    action.author_id = identifier(value["author_id"]);
    const Json &verb = value["action"];
    if (!verb.is_string() || !one_of(COMMENT_ACTIONS, verb.get_ref<const std::string &>()))
        throw UserError("Unknown comment action");
    action.action = verb.get<std::string>();
    action.created_at = timestamp(value["created_at"]);
    // Only a reply carries a reply identifier and reply text; for every other action, reply_id
    // stays empty.
    if (action.action == "reply") {
        action.reply_id = identifier(value["reply_id"]);
        action.reply_text = text(value["reply_text"], MAX_COMMENT, false);
    } else {
        // For actions that are not replies, reply_id must be JSON null and reply_text must be
        // exactly the empty string. A null reply_text is refused.
        if (!value["reply_id"].is_null())
            throw UserError("Only reply actions may contain a reply ID");
        const Json &reply_text = value["reply_text"];
        if (!reply_text.is_string() || !reply_text.get_ref<const std::string &>().empty())
            throw UserError("Only reply actions may contain reply text");
    }
    return action;
}

// The result has the same ten keys that parse requires, with reply_id as null when absent.
Json CommentAction::to_json() const
{
    return Json { { "action_id", action_id }, { "comment_id", comment_id }, { "snapshot_id", snapshot_id },
        { "document_id", document_id }, { "reader_id", reader_id }, { "author_id", author_id }, { "action", action },
        { "created_at", created_at }, { "reply_id", optional_text(reply_id) }, { "reply_text", reply_text } };
}

ReplyEnvelope ReplyEnvelope::parse(const Json &value, const std::string &sender)
{
    if (!has_exactly(value, { "reply", "reader_id", "comment_id", "document_id", "snapshot_id" }))
        throw UserError("Invalid reply envelope");
    ReplyEnvelope envelope;
    envelope.reader_id = identifier(value["reader_id"]);
    envelope.comment_id = identifier(value["comment_id"]);
    envelope.document_id = identifier(value["document_id"]);
    envelope.snapshot_id = identifier(value["snapshot_id"]);
    // The device's sender is canonicalized the same way as stored identifiers. So a UUID written
    // in another accepted form still matches, and a sender that is not a UUID is compared as
    // written.
    const std::string canonical_sender = canonical_uuid(sender).value_or(sender);
    if (envelope.reader_id != canonical_sender)
        throw UserError(SENDER_MISMATCH);
    const Json &reply = value["reply"];
    if (!has_exactly(reply, { "text", "reply_id", "sender_id", "created_at", "sender_type", "delivery_status" }))
        throw UserError("Invalid reply fields");
    envelope.reply.reply_id = identifier(reply["reply_id"]);
    // Comparing the JSON value with "reader" is false for any non-string. The claimed sender_id
    // must canonicalize to the device's sender.
    if (reply["sender_type"] != "reader" || same_identity(reply["sender_id"]) != canonical_sender)
        throw UserError(SENDER_MISMATCH);
    // The canonical sender is stored rather than the raw field, so later comparisons see one form.
    envelope.reply.sender_id = canonical_sender;
    envelope.reply.text = text(reply["text"], MAX_COMMENT, false);
    envelope.reply.created_at = timestamp(reply["created_at"]);
    // The delivery status is checked as a string against REPLY_DELIVERY_STATUSES before it is
    // read.
    const Json &status = reply["delivery_status"];
    if (!status.is_string() || !one_of(REPLY_DELIVERY_STATUSES, status.get_ref<const std::string &>()))
        throw UserError("Invalid reply delivery status");
    envelope.reply.delivery_status = status.get<std::string>();
    return envelope;
}

AnchorBasis AnchorBasis::of(const Json &snapshot)
{
    AnchorBasis basis;
    const Json *range = member_or_null(snapshot, "selection_range");
    // The base is the first element of a two-element selection_range with an integer start.
    // Anything else leaves base at 0.
    if (range && range->is_array() && range->size() == 2 && (*range)[0].is_number_integer())
        basis.base = (*range)[0].get<std::int64_t>();
    basis.source_digest = string_member(snapshot, "source_digest");
    return basis;
}

// Each reply is written with sender_type "reader" and delivery_status "submitted", whatever the
// stored delivery_status is.
Json ThreadHistoryItem::record() const
{
    Json listed = Json::array();
    for (const ReaderReply &reply : replies)
        listed.push_back(Json { { "reply_id", reply.reply_id }, { "sender_type", "reader" },
            { "sender_id", reply.sender_id }, { "text", reply.text }, { "created_at", reply.created_at },
            { "delivery_status", "submitted" } });
    return Json { { "original", original }, { "replies", std::move(listed) } };
}

// Adds revision on top of record(), so the revision is never part of the JSON it describes.
Json ThreadHistoryItem::to_json() const
{
    Json item = record();
    item["revision"] = revision;
    return item;
}

} // namespace ombrine::reader
