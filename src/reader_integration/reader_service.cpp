/*
 * Turns a writer's push into one snapshot per chosen reader. It takes comments, replies and
 * acknowledgements back from readers and prepares the writer's own comment actions, all over the
 * store's SQLite journal. Every read-modify-write runs inside an immediate transaction, so
 * concurrent requests cannot interleave between the read and the write. Incoming comments are
 * checked against a snapshot's key fields, and the last few of those are cached under a mutex.
 * Thread histories go to each device in row order until its stored revision matches, and note rows
 * for a document are rebuilt reusing rows whose payload is unchanged.
 */
#include "reader_integration/reader_service.h"

#include "reader_integration/change_report.h"
#include "reader_integration/protocol.h"
#include "reader_integration/spaced_json.h"
#include "reader_integration/strict_json.h"

#include "common/errors.h"
#include "common/ids.h"
#include "common/sqlite.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace ombrine::reader {

namespace {

using sql::Database;
using sql::Statement;
using sql::Transaction;

constexpr const char *UNKNOWN_COMMENT = "Unknown reader comment";
constexpr const char *UNKNOWN_RECIPIENT_COMMENT = "Unknown recipient comment";

// A stored identifier in canonical form, or empty when it is none.
std::string stored_id(const Json &record, const char *key)
{
    // Missing, non-text or malformed ids become empty, so comparing them with a canonical id
    // fails.
    return canonical_uuid(string_member(record, key)).value_or(std::string());
}

Json annotation_part(const Json &record)
{
    // Takes exactly the annotation fields, using null for any the record lacks, so the result
    // always has the same keys.
    Json original = Json::object();
    for (const std::string &key : annotation_fields())
        original[key] = value_or(record, key, Json());
    return original;
}

Json replies_of(const Json &record)
{
    const Json *replies = member_or_null(record, "replies");
    // A missing or non-array member gives an empty array.
    return replies && replies->is_array() ? *replies : Json::array();
}

std::optional<Json> load_comment(Database &database, const std::string &comment_id)
{
    Statement row = database.prepare("SELECT payload FROM comments WHERE id = ?");
    row.bind(1, comment_id);
    if (!row.step())
        return std::nullopt;
    // A stored payload that is not strict JSON throws with DAMAGED_RECORD.
    return parse_strict_json(row.view(0), DAMAGED_RECORD);
}

// An absent optional id stays absent. A present but malformed one throws.
std::optional<std::string> validated(const std::optional<std::string> &id)
{
    if (!id)
        return std::nullopt;
    return identifier(*id);
}

std::vector<std::string> validated(const std::vector<std::string> &ids)
{
    std::vector<std::string> out;
    out.reserve(ids.size());
    for (const std::string &id : ids)
        out.push_back(identifier(id));
    return out;
}

} // namespace

// With no repository, the store itself supplies the reader list.
ReaderService::ReaderService(ReaderStore &store, ReaderRepository *readers)
    : m_store(store)
    , m_readers(readers ? readers : &store)
{
}

std::vector<Snapshot> ReaderService::prepare(const PushPayload &payload, const std::vector<std::string> &recipients)
{
    // Every field is checked before recipients are looked at. The text() results are discarded,
    // since only their limits matter here.
    const std::string document_id = identifier(payload.document_id);
    const std::string source_version = identifier(payload.source_version);
    text(Json(payload.content), MAX_CONTENT, true);
    text(Json(payload.title), MAX_TITLE, true);
    text(Json(payload.author_name), MAX_NAME, true);
    const std::optional<std::string> project_id = validated(payload.project_id);
    const std::optional<std::string> book_id = validated(payload.book_id);
    const std::vector<std::string> chapter_ids = validated(payload.chapter_ids);
    const std::vector<std::string> scene_ids = validated(payload.scene_ids);
    if (!one_of(PUSH_TYPES, payload.push_type))
        throw UserError("Unknown push type");
    // These are known push types, but they are refused until document structure exists.
    if (payload.push_type == "chapters" || payload.push_type == "scenes")
        throw UserError("Chapter and scene selection will become available when document structure has been defined.");

    constexpr const char *NO_RECIPIENT = "Select at least one eligible reader from your reader list.";
    // Reader ids that are not UUIDs never become eligible.
    std::set<std::string> eligible;
    for (const ReaderEntry &reader : m_readers->readers())
        if (const std::optional<std::string> id = canonical_uuid(reader.id))
            eligible.insert(*id);
    std::vector<std::string> chosen;
    // One bad recipient rejects the whole push. The same reader in two spellings is kept once, in
    // first-seen order.
    for (const std::string &recipient : recipients) {
        const std::optional<std::string> id = canonical_uuid(recipient);
        if (!id || !eligible.count(*id))
            throw UserError(NO_RECIPIENT);
        if (std::find(chosen.begin(), chosen.end(), *id) == chosen.end())
            chosen.push_back(*id);
    }
    if (chosen.empty())
        throw UserError(NO_RECIPIENT);

    std::optional<Range> selection;
    std::string content;
    if (payload.push_type == "selection") {
        if (!payload.selection_range)
            throw UserError("Select text first");
        // The range is in UTF-16 offsets. An empty slice, for example when start equals end, is
        // refused like a missing selection.
        content = utf16_slice(payload.content, payload.selection_range->first, payload.selection_range->second);
        if (content.empty())
            throw UserError("Select text first");
        // Only a selection shifts the snapshot's offsets against the manuscript.
        selection = payload.selection_range;
    }
    const std::string &sent = selection ? content : payload.content;
    // The digest and the stored source cover the whole manuscript, not the selection, so both stay
    // comparable across push types.
    const std::string digest = sha256_hex(payload.content);

    std::vector<Snapshot> snapshots;
    std::vector<std::string> payloads;
    for (const std::string &reader : chosen) {
        Snapshot snapshot;
        snapshot.snapshot_id = uid();
        snapshot.document_id = document_id;
        snapshot.author_id = m_store.author_id();
        snapshot.author_name = payload.author_name;
        snapshot.reader_id = reader;
        snapshot.document_title = payload.title;
        snapshot.push_type = payload.push_type;
        snapshot.created_at = now();
        snapshot.content = sent;
        snapshot.source_version = source_version;
        snapshot.source_digest = digest;
        snapshot.selection_range = selection;
        snapshot.project_id = project_id;
        snapshot.book_id = book_id;
        snapshot.chapter_ids = chapter_ids;
        snapshot.scene_ids = scene_ids;
        // The diff base is the latest snapshot this reader has received for the document. With
        // none, change_report gets an empty prior text.
        const std::optional<SnapshotRow> previous = m_store.latest_received(reader, document_id);
        if (previous)
            snapshot.previous_snapshot_id = previous->id;
        if (payload.push_type == "recent")
            snapshot.changes = change_report(previous ? std::string_view(previous->source) : std::string_view(),
                payload.content);
        const Json json = snapshot.to_json();
        // The poll answer that carries it, measured around a placeholder
        // rather than copying the snapshot into it.
        static const std::size_t envelope
            = spaced_json_size(Json { { "protocol", PROTOCOL }, { "snapshots", Json::array({ nullptr }) } })
            - std::string_view("null").size();
        // Each reader's payload is measured before anything is written, so one oversized snapshot
        // stops the whole push.
        if (envelope + spaced_json_size(json) > MAX_MESSAGE)
            throw UserError(
                "This snapshot/change report exceeds the development delivery size limit. Send a smaller selection.");
        payloads.push_back(encoded(json).toStdString());
        snapshots.push_back(std::move(snapshot));
    }

    Database database = m_store.connect();
    // All snapshots and their pending deliveries are written in one transaction: every recipient
    // gets one, or none does.
    Transaction transaction(database, Transaction::Kind::Immediate);
    Statement insert = database.prepare(
        "INSERT INTO snapshots (id, author, reader, document, payload, source) VALUES (?, ?, ?, ?, ?, ?)");
    Statement deliver
        = database.prepare("INSERT INTO deliveries (snapshot, state, updated, error) VALUES (?, 'pending', ?, '')");
    const double updated = m_store.clock();
    for (std::size_t i = 0; i < snapshots.size(); ++i) {
        const Snapshot &snapshot = snapshots[i];
        insert.bind_all(snapshot.snapshot_id, snapshot.author_id, snapshot.reader_id, snapshot.document_id, payloads[i],
            payload.content);
        insert.run();
        deliver.bind_all(snapshot.snapshot_id, updated);
        deliver.run();
    }
    transaction.commit();
    return snapshots;
}

void ReaderService::acknowledge(const std::string &reader_id, const std::string &snapshot_id)
{
    const std::string reader = identifier(reader_id);
    const std::string snapshot = identifier(snapshot_id);
    Database database = m_store.connect();
    Transaction transaction(database, Transaction::Kind::Immediate);
    // A snapshot sent to a different reader is reported as unknown, so one reader cannot
    // acknowledge another's copy.
    if (!owned_by(database, "snapshots", "reader", snapshot, reader))
        throw UserError("Unknown recipient snapshot");
    // The upsert works whether or not a delivery row exists. Repeating an acknowledgement only
    // refreshes the time and clears the error.
    database
        .prepare("INSERT INTO deliveries (snapshot, state, updated, error) VALUES (?, 'received', ?, '') "
                 "ON CONFLICT(snapshot) DO UPDATE SET state = 'received', updated = excluded.updated, error = ''")
        .bind_all(snapshot, m_store.clock())
        .run();
    transaction.commit();
}

std::string ReaderService::receive_comment(const std::string &reader_id, const Json &value)
{
    const Annotation annotation = Annotation::parse(value);
    // The sender id may come in any UUID spelling. A non-UUID id is compared as it is and so never
    // matches.
    if (canonical_uuid(reader_id).value_or(reader_id) != annotation.reader_id)
        throw UserError("Feedback sender mismatch");
    const std::shared_ptr<const Json> snapshot = snapshot_fields(annotation.snapshot_id);
    if (!snapshot)
        throw UserError("Unknown snapshot");
    annotation.validate_against(*snapshot);

    std::string reader_name = "Reader";
    // The last matching entry's name wins. "Reader" stays when no reader matches.
    for (const ReaderEntry &reader : m_readers->readers())
        if (canonical_uuid(reader.id) == std::optional<std::string>(annotation.reader_id))
            reader_name = reader.name;
    Json record = annotation.to_json();
    record["status"] = "submitted";
    record["reader_name"] = reader_name;
    record["document_title"] = string_member(*snapshot, "document_title");
    record["source_version"] = string_member(*snapshot, "source_version");
    record["submitted_at"] = now();

    Database database = m_store.connect();
    Transaction transaction(database, Transaction::Kind::Immediate);
    // Resending the same comment is accepted and writes nothing. The same id with different
    // annotation fields, status aside, is refused.
    if (const std::optional<Json> stored = load_comment(database, annotation.comment_id)) {
        for (const std::string &key : annotation_fields())
            if (key != "status" && value_or(*stored, key, Json()) != record[key])
                throw UserError("Comment ID already belongs to different feedback");
        return annotation.comment_id;
    }
    database.prepare("INSERT INTO comments (id, document, payload) VALUES (?, ?, ?)")
        .bind_all(annotation.comment_id, annotation.document_id, encoded(record).toStdString())
        .run();
    transaction.commit();
    return annotation.comment_id;
}

std::shared_ptr<const Json> ReaderService::snapshot_fields(const std::string &snapshot_id) const
{
    // Up to KEPT snapshots are cached, most recently used first. A hit moves its entry to the
    // front, and an insert drops the oldest.
    constexpr std::size_t KEPT = 4;
    {
        std::lock_guard lock(m_snapshots_mutex);
        for (auto it = m_recent_snapshots.begin(); it != m_recent_snapshots.end(); ++it) {
            if (it->first == snapshot_id) {
                // splice moves the node without invalidating it, so it->second is still readable
                // after the move.
                m_recent_snapshots.splice(m_recent_snapshots.begin(), m_recent_snapshots, it);
                return it->second;
            }
        }
    }
    // SQLite reads the few fields in one pass over the payload instead of
    // building the whole record.
    auto fields = std::make_shared<Json>();
    {
        Database database = m_store.connect();
        Statement row = database.prepare(
            "SELECT j.key, j.value FROM snapshots s, json_each(s.payload) j WHERE s.id = ? AND j.type = 'text' "
            "AND j.key IN ('snapshot_id', 'document_id', 'reader_id', 'content', 'document_title', 'source_version')");
        row.bind(1, snapshot_id);
        while (row.step())
            (*fields)[row.string(0)] = row.string(1);
    }
    // An unknown snapshot yields null and is not cached, so a snapshot stored later is found on
    // the next call.
    if (fields->empty())
        return nullptr;
    std::lock_guard lock(m_snapshots_mutex);
    m_recent_snapshots.emplace_front(snapshot_id, fields);
    if (m_recent_snapshots.size() > KEPT)
        m_recent_snapshots.pop_back();
    return fields;
}

std::string ReaderService::receive_reply(const std::string &reader_id, const Json &value)
{
    const ReplyEnvelope envelope = ReplyEnvelope::parse(value, reader_id);
    Database database = m_store.connect();
    // Reads, changes and rewrites one record: nobody may write in between.
    Transaction transaction(database, Transaction::Kind::Immediate);
    std::optional<Json> stored = load_comment(database, envelope.comment_id);
    if (!stored)
        throw UserError(UNKNOWN_COMMENT);
    // All four ids must match the stored thread, so a reply cannot be attached to someone else's
    // comment.
    if (stored_id(*stored, "reader_id") != envelope.reader_id || stored_id(*stored, "comment_id") != envelope.comment_id
        || stored_id(*stored, "document_id") != envelope.document_id
        || stored_id(*stored, "snapshot_id") != envelope.snapshot_id)
        throw UserError("Reply thread mismatch");
    const Json reply { { "id", envelope.reply.reply_id }, { "role", "reader" }, { "text", envelope.reply.text },
        { "created", envelope.reply.created_at } };
    Json replies = replies_of(*stored);
    // Resending the same reply is accepted unchanged. The same reply id with any other differing
    // field is refused.
    for (const Json &existing : replies) {
        if (value_or(existing, "id", Json()) != reply["id"])
            continue;
        for (const char *key : { "id", "role", "text", "created" })
            if (value_or(existing, key, Json()) != reply[key])
                throw UserError("Reply ID already belongs to different content");
        return envelope.reply.reply_id;
    }
    replies.push_back(reply);
    (*stored)["replies"] = std::move(replies);
    // In place: the row keeps its position, which orders threads and read marks.
    database.prepare("UPDATE comments SET payload = ? WHERE id = ?")
        .bind_all(encoded(*stored).toStdString(), envelope.comment_id)
        .run();
    // Read marks for this comment are removed, so a new reply makes the thread unread again.
    database.prepare("DELETE FROM comment_reads WHERE comment = ?").bind(1, envelope.comment_id).run();
    transaction.commit();
    return envelope.reply.reply_id;
}

Json ReaderService::original_comment(const std::string &reader_id, const std::string &comment_id) const
{
    const std::string reader = identifier(reader_id);
    const std::optional<Json> stored = m_store.comment(comment_id);
    // A comment that belongs to another reader is reported exactly like a missing one.
    if (!stored || stored_id(*stored, "reader_id") != reader)
        throw UserError(UNKNOWN_RECIPIENT_COMMENT);
    Json original = annotation_part(*stored);
    original["author_id"] = m_store.author_id();
    return original;
}

std::optional<ThreadHistoryItem> ReaderService::next_reader_history(
    const std::string &device_id, const std::string &reader_id) const
{
    const std::string device = identifier(device_id);
    const std::string reader = identifier(reader_id);
    Database database = m_store.connect();
    Transaction transaction(database);
    // The LEFT JOIN gives a null revision for threads this device has never acknowledged. rowid
    // order hands out threads oldest first.
    Statement rows = database.prepare("SELECT c.payload, t.revision FROM comments c "
                                      "LEFT JOIN thread_receipts t ON t.comment = c.id AND t.device = ? "
                                      "ORDER BY c.rowid");
    rows.bind(1, device);
    while (rows.step()) {
        std::optional<Json> stored;
        try {
            stored = parse_strict_json(rows.view(0), DAMAGED_RECORD);
        } catch (const UserError &) {
            // A damaged row is skipped, so it cannot hold up later threads.
            continue;
        }
        if (stored_id(*stored, "reader_id") != reader)
            continue;
        ThreadHistoryItem item;
        item.original = annotation_part(*stored);
        item.original["author_id"] = m_store.author_id();
        for (const Json &reply : replies_of(*stored))
            item.replies.push_back({ string_member(reply, "id"), reader, string_member(reply, "text"),
                string_member(reply, "created"), "submitted" });
        item.revision = thread_revision(item);
        // The first thread whose current revision differs from the device's receipt is returned,
        // meaning one that is new or has changed since.
        if (rows.is_null(1) || rows.string(1) != item.revision)
            return item;
    }
    transaction.commit();
    return std::nullopt;
}

std::string ReaderService::acknowledge_reader_history(
    const std::string &device_id, const std::string &reader_id, const std::string &comment_id, const std::string &revision)
{
    const std::string comment = identifier(comment_id);
    // The result is unused. The call only checks that the comment exists and belongs to this
    // reader.
    original_comment(reader_id, comment);
    // Exactly 64 lower-case hex digits, the form sha256_hex produces for thread_revision.
    const bool well_formed = revision.size() == 64
        && std::all_of(revision.begin(), revision.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    if (!well_formed)
        throw UserError("Invalid thread revision");
    const std::string device = identifier(device_id);
    const std::string reader = identifier(reader_id);
    Database database = m_store.connect();
    Transaction transaction(database, Transaction::Kind::Immediate);
    // The device must be paired to this reader, or the receipt is refused.
    if (!owned_by(database, "devices", "reader_id", device, reader))
        throw UserError("Invalid thread device");
    // OR REPLACE lets a repeated acknowledgement overwrite the earlier row instead of failing on a
    // key conflict.
    database.prepare("INSERT OR REPLACE INTO thread_receipts (device, comment, revision) VALUES (?, ?, ?)")
        .bind_all(device, comment, revision)
        .run();
    transaction.commit();
    return revision;
}

CommentAction ReaderService::prepare_comment_action(const std::string &comment_id, const std::string &action,
    const std::optional<std::string> &text_payload, const std::optional<std::string> &reply_id,
    const std::optional<std::string> &action_id)
{
    const std::string comment = identifier(comment_id);
    if (!one_of(COMMENT_ACTIONS, action))
        throw UserError("Unknown comment action");
    const std::optional<Json> stored = m_store.comment(comment);
    if (!stored)
        throw UserError(UNKNOWN_COMMENT);
    // All four ids must be stored as valid UUIDs before they are compared with anything.
    for (const char *key : { "comment_id", "snapshot_id", "document_id", "reader_id" })
        if (stored_id(*stored, key).empty())
            throw UserError("Stored reader comment is missing required identity");
    if (stored_id(*stored, "comment_id") != comment)
        throw UserError("Reader comment identity mismatch");

    {
        // The comment's document, reader and author must all match the snapshot row it names, or
        // the action is refused.
        Database database = m_store.connect();
        Statement snapshot = database.prepare("SELECT author, reader, document FROM snapshots WHERE id = ?");
        snapshot.bind(1, stored_id(*stored, "snapshot_id"));
        if (!snapshot.step())
            throw UserError("Reader comment references an unknown snapshot");
        if (snapshot.string(2) != stored_id(*stored, "document_id"))
            throw UserError("Reader comment document does not match its snapshot");
        if (snapshot.string(1) != stored_id(*stored, "reader_id"))
            throw UserError("Reader comment reader does not match its snapshot");
        if (snapshot.string(0) != m_store.author_id())
            throw UserError("Reader comment belongs to another author identity");
    }

    CommentAction built;
    // A caller-supplied id lets the same action be built again under the same id.
    built.action_id = action_id ? identifier(*action_id) : uid();
    built.comment_id = comment;
    built.snapshot_id = stored_id(*stored, "snapshot_id");
    built.document_id = stored_id(*stored, "document_id");
    built.reader_id = stored_id(*stored, "reader_id");
    built.author_id = m_store.author_id();
    built.action = action;
    built.created_at = now();
    if (action == "reply") {
        if (!reply_id)
            throw UserError("Reply actions require the existing local reply ID");
        built.reply_id = identifier(*reply_id);
        if (!text_payload)
            throw UserError("Reply text is required");
        // The text is trimmed before validation, so a reply of white space only is refused as
        // blank.
        built.reply_text = text(Json(std::string(trimmed(*text_payload))), MAX_COMMENT, false);
    } else {
        if (reply_id)
            throw UserError("Only reply actions may contain a reply ID");
        // An empty text is allowed for non-reply actions and treated the same as none.
        if (text_payload && !text_payload->empty())
            throw UserError("This comment action does not accept a text payload");
    }
    m_store.queue_comment_action(built.to_json());
    return built;
}

void ReaderService::retry_comment_action(const std::string &action_id)
{
    m_store.retry_comment_action(identifier(action_id));
}

std::optional<QueuedAction> ReaderService::next_comment_action(const std::string &device_id, const std::string &reader_id)
{
    return m_store.next_comment_action(identifier(device_id), identifier(reader_id));
}

std::string ReaderService::acknowledge_comment_action(
    const std::string &device_id, const std::string &reader_id, const std::string &action_id)
{
    return m_store.acknowledge_comment_action(identifier(device_id), identifier(reader_id), identifier(action_id));
}

std::vector<ActionDelivery> ReaderService::comment_action_deliveries() const
{
    return m_store.comment_action_deliveries();
}

void ReaderService::expire_comment_actions(double age_seconds)
{
    m_store.expire_comment_actions(age_seconds);
}

namespace {

Json note_row(Json record)
{
    const Json *name = member_or_null(record, "reader_name");
    // A missing or non-text name shows as "Reader".
    const std::string reader_name = name && name->is_string() ? name->get<std::string>() : "Reader";
    Json replies = replies_of(record);
    // The id of the newest reply, or null when there are none.
    Json latest = replies.empty() ? Json(nullptr) : value_or(replies.back(), "id", Json());
    const bool replied = !replies.empty();
    // Any reply turns the status from open to reader_replied.
    Json row { { "id", value_or(record, "comment_id", Json()) }, { "type", "reader_comment" },
        { "text", "Reader Comment · " + reader_name + "\n" + string_member(record, "comment") },
        { "replies", std::move(replies) }, { "latestReaderReply", std::move(latest) },
        { "status", replied ? "reader_replied" : "open" } };
    row["annotation"] = std::move(record);
    return row;
}

} // namespace

std::vector<Json> ReaderService::note_rows(const std::string &document_id) const
{
    NoteRowCache cache;
    update_note_rows(document_id, cache);
    return std::move(cache.rows);
}

void ReaderService::update_note_rows(const std::string &document_id, NoteRowCache &cache) const
{
    // The keys are views into cache.stored's payload strings. They stay valid because cache is
    // only replaced at the end.
    std::unordered_map<std::string_view, std::size_t> known;
    for (std::size_t i = 0; i < cache.stored.size(); ++i)
        known.emplace(cache.stored[i].payload, i);
    NoteRowCache next;
    for (ReaderStore::StoredComment &stored : m_store.stored_comments(document_id)) {
        // A payload names its comment, so an unchanged payload is an unchanged row.
        const auto found = known.find(stored.payload);
        if (found != known.end()) {
            // The cached row is moved out and its key erased, so a second identical payload is
            // parsed again instead of reusing a moved-from row.
            next.rows.push_back(std::move(cache.rows[found->second]));
            known.erase(found);
        } else if (std::optional<Json> record = ReaderStore::parse_record(stored.payload)) {
            next.rows.push_back(note_row(std::move(*record)));
        } else {
            // An unparseable payload is neither shown nor remembered, so it is tried again on the
            // next update.
            continue;
        }
        next.stored.push_back(std::move(stored));
    }
    // Old rows that were not matched are dropped with the old cache.
    cache = std::move(next);
}

std::map<std::string, AnchorBasis> ReaderService::anchor_bases(const std::vector<std::string> &snapshot_ids) const
{
    std::map<std::string, AnchorBasis> bases;
    Database database = m_store.connect();
    Transaction transaction(database);
    // The content is most of a payload; SQLite reads the two fields without
    // building it.
    Statement row = database.prepare("SELECT json_extract(payload, '$.selection_range[0]'), "
                                     "json_extract(payload, '$.source_digest') FROM snapshots WHERE id = ?");
    for (const std::string &id : snapshot_ids) {
        const std::optional<std::string> canonical = canonical_uuid(id);
        // Ids that are not UUIDs, and ids already seen, are skipped. Results are keyed by the id
        // as it was passed in, not its canonical form.
        if (!canonical || bases.count(id))
            continue;
        row.bind(1, *canonical);
        if (row.step()) {
            AnchorBasis basis;
            // A snapshot with no selection has base 0, meaning its offsets are already manuscript
            // offsets.
            basis.base = row.is_null(0) ? 0 : row.int64(0);
            basis.source_digest = row.string(1);
            bases.emplace(id, basis);
        }
        // The statement is reset so it can be bound and stepped again for the next id.
        row.reset();
    }
    transaction.commit();
    return bases;
}

std::string ReaderService::thread_revision(const ThreadHistoryItem &item)
{
    // The revision is the SHA-256 of the item's record in spaced ASCII JSON, so any change to the
    // original or to a reply changes it.
    return sha256_hex(spaced_ascii_json(item.record()));
}

} // namespace ombrine::reader
