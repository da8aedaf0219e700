#pragma once

#include "reader_integration/reader_store.h"
#include "reader_integration/records.h"

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ombrine::reader {

inline constexpr std::size_t MAX_MESSAGE = 31'000'000;

// Builds and checks protocol records over the journal: snapshots for readers,
// reader comments and replies (each safe to retry), thread histories for
// devices, author actions, and note rows for the margin notes. It keeps no
// state of its own beyond a few immutable snapshots, so the push worker, the bridge's request threads and the
// GUI may call it at once. Every failure is a UserError with the writer's (or
// the protocol's) message and leaves the journal unchanged.
class ReaderService
{
public:
    // `readers` defaults to the store itself.
    explicit ReaderService(ReaderStore &store, ReaderRepository *readers = nullptr);

    ReaderStore &store() const { return m_store; }
    ReaderRepository &reader_list() const { return *m_readers; }

    // One committed snapshot per distinct recipient, each with a pending
    // delivery; nothing is written unless every recipient passes.
    std::vector<Snapshot> prepare(const PushPayload &payload, const std::vector<std::string> &recipients);
    void acknowledge(const std::string &reader_id, const std::string &snapshot_id);

    // The comment's id; the same comment sent again is stored once.
    std::string receive_comment(const std::string &reader_id, const Json &annotation);
    // The reply's id; the same reply sent again is stored once.
    std::string receive_reply(const std::string &reader_id, const Json &envelope);
    // The comment as first submitted, with this installation's author id.
    Json original_comment(const std::string &reader_id, const std::string &comment_id) const;

    // The first thread of this reader whose revision the device has not acknowledged.
    std::optional<ThreadHistoryItem> next_reader_history(const std::string &device_id, const std::string &reader_id) const;
    std::string acknowledge_reader_history(const std::string &device_id, const std::string &reader_id,
        const std::string &comment_id, const std::string &revision);

    // Journals an author action (nothing is sent here). `text` and `reply_id`
    // belong to replies only; `action_id` defaults to a new one.
    CommentAction prepare_comment_action(const std::string &comment_id, const std::string &action,
        const std::optional<std::string> &text = std::nullopt, const std::optional<std::string> &reply_id = std::nullopt,
        const std::optional<std::string> &action_id = std::nullopt);
    void retry_comment_action(const std::string &action_id);
    std::optional<QueuedAction> next_comment_action(const std::string &device_id, const std::string &reader_id);
    std::string acknowledge_comment_action(
        const std::string &device_id, const std::string &reader_id, const std::string &action_id);
    std::vector<ActionDelivery> comment_action_deliveries() const;
    void expire_comment_actions(double age_seconds = ACTION_TIMEOUT);
    // A boolean is no age, even where C++ would convert it.
    void expire_comment_actions(std::same_as<bool> auto) = delete;

    // The document's reader comments as rows of the notes panel, oldest first.
    std::vector<Json> note_rows(const std::string &document_id) const;
    // The same rows kept up to date: only comments whose stored record changed
    // since the last call are read again, so a refresh after one new comment
    // does not parse the whole journal.
    struct NoteRowCache
    {
        std::vector<Json> rows;
        std::vector<ReaderStore::StoredComment> stored; // what each row was made from
    };
    void update_note_rows(const std::string &document_id, NoteRowCache &cache) const;
    // What anchor resolution needs of each snapshot, without reading its content.
    std::map<std::string, AnchorBasis> anchor_bases(const std::vector<std::string> &snapshot_ids) const;

    // SHA-256 of the thread record in the devices' JSON spelling.
    static std::string thread_revision(const ThreadHistoryItem &item);

private:
    // The snapshot fields a comment is checked against, or null when unknown.
    std::shared_ptr<const Json> snapshot_fields(const std::string &snapshot_id) const;

    ReaderStore &m_store;
    ReaderRepository *m_readers;
    // Snapshots never change once journaled, so the few that readers are
    // commenting on are kept rather than read for every comment.
    mutable std::mutex m_snapshots_mutex;
    mutable std::list<std::pair<std::string, std::shared_ptr<const Json>>> m_recent_snapshots;
};

} // namespace ombrine::reader
