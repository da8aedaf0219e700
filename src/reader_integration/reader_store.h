#pragma once

#include "reader_integration/reader_repository.h"

#include "common/json.h"

#include <QString>

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ombrine {
namespace sql {
class Database;
}

namespace reader {

inline constexpr std::chrono::milliseconds JOURNAL_BUSY_TIMEOUT { 10000 };
inline constexpr double ACTION_TIMEOUT = 120;
inline constexpr const char *NO_RECEIPT = "No receipt acknowledgement. Retry when Reader is connected.";
inline constexpr const char *DAMAGED_RECORD = "The reader journal holds a damaged record.";

struct Notification
{
    Json annotation; // the stored comment record
    bool unread = false;
};

// A snapshot row with the manuscript it was made from.
struct SnapshotRow
{
    std::int64_t seq = 0;
    std::string id;
    std::string author;
    std::string reader;
    std::string document;
    std::string payload; // the snapshot's JSON text, parsed only by those who need it
    std::string source;
};

struct ActionDelivery
{
    std::string id;
    std::string comment;
    std::string reader;
    std::string document;
    Json payload;
    std::string state;
    double updated = 0;
    std::string error;
};

struct PairedDevice
{
    std::string id;
    std::string reader_id;
    std::string name;
    std::string token_hash;
    std::string reader_name;
};

struct SnapshotDelivery
{
    std::string id;
    std::string reader;
    std::string document;
    Json payload;
    std::string state;
    std::string error;
};

// Another installation this one copies from (`source`) or lets copy (`puller`).
struct WritePeerRecord
{
    std::string device;
    std::string name;
    std::string fingerprint; // SHA-256 hex of its bridge certificate
    std::string role;
    double paired = 0;
};

struct QueuedAction
{
    std::string id;
    Json action;
};

// True when row `id` of `table` has `owner` in `owner_column`; the names are
// constants of ours, never outside text.
bool owned_by(sql::Database &database, const char *table, const char *owner_column, const std::string &id,
    const std::string &owner);

// The durable journal of reader work: readers, paired devices, immutable
// snapshots and author actions with their delivery state, and reader comments
// with their threads and read marks. Every operation opens its own connection
// and runs as one transaction, so the GUI, the push worker and the bridge's
// request threads share the file through SQLite's locking alone; the object
// keeps nothing in memory beyond the installation's author id.
class ReaderStore : public ReaderRepository
{
public:
    using Clock = std::function<double()>; // seconds since the Unix epoch

    struct Options
    {
        std::chrono::milliseconds busy_timeout = JOURNAL_BUSY_TIMEOUT;
        Clock clock; // empty: the system clock
    };

    // Opens `folder`/reader.sqlite, creating the folder (0700), the file (0600)
    // and the schema when missing and bringing older files up to date. Throws
    // UserError when the journal cannot be opened; a failed open leaves the file
    // exactly as it was.
    explicit ReaderStore(const QString &folder);
    ReaderStore(const QString &folder, Options options);
    ~ReaderStore() override;

    const QString &folder() const { return m_folder; }
    const QString &database_path() const { return m_database_path; }
    const std::string &author_id() const { return m_author_id; }
    double clock() const { return m_options.clock(); }

    // A new connection with the busy time-out, foreign keys on and full
    // synchronous writes; the caller runs one transaction on it.
    sql::Database connect() const;

    std::vector<ReaderEntry> readers() const override;
    std::string add_reader(const std::string &email, const std::string &name = {}) override;
    // Pairs a device with a reader; the bridge's pairing and the tests use it.
    void add_device(const std::string &device_id, const std::string &reader_id, const std::string &name,
        const std::string &token_hash);

    std::optional<PairedDevice> device(const std::string &device_id) const;
    // The paired device of an eligible reader holding this credential hash.
    std::optional<PairedDevice> device_by_token_hash(const std::string &token_hash) const;
    std::vector<PairedDevice> devices() const;
    bool has_devices() const;
    // Its receipts stay, so a device paired anew is not sent the same again.
    void revoke_device(const std::string &device_id);

    // The reader's oldest live snapshot this device has no receipt of, marked
    // sent unless it was already received.
    std::optional<Json> next_device_snapshot(const std::string &device_id, const std::string &reader_id);
    void record_device_receipt(const std::string &device_id, const std::string &snapshot_id);
    void resend_snapshot(const std::string &snapshot_id);
    // True while some snapshot delivery is pending or sent.
    bool has_waiting_deliveries() const;
    // Fails deliveries left unacknowledged for `age_seconds`, then lists every
    // delivery, newest first.
    std::vector<SnapshotDelivery> delivery_status(double age_seconds = ACTION_TIMEOUT);

    std::vector<WritePeerRecord> write_peers() const;
    // Pairing again replaces the record.
    void add_write_peer(const WritePeerRecord &peer);
    void forget_write_peer(const std::string &device_id);

    std::vector<Json> comments(const std::string &document_id) const;
    struct StoredComment
    {
        std::string id;
        std::string payload; // the record as stored, not yet parsed
    };
    std::vector<StoredComment> stored_comments(const std::string &document_id) const;
    // A stored record, or nothing when it is damaged.
    static std::optional<Json> parse_record(std::string_view payload);
    std::optional<Json> comment(const std::string &comment_id) const;
    std::vector<Notification> notifications() const;
    // What the bell shows, without reading the comments themselves.
    struct CommentCounts
    {
        int comments = 0;
        int unread = 0;
    };
    CommentCounts comment_counts() const;
    void mark_read(const std::string &comment_id);
    bool notifications_enabled() const;

    std::optional<Json> snapshot(const std::string &snapshot_id) const;
    std::optional<SnapshotRow> latest_received(const std::string &reader_id, const std::string &document_id) const;

    std::string queue_comment_action(const Json &action);
    std::optional<Json> comment_action(const std::string &action_id) const;
    std::optional<ActionDelivery> comment_action_delivery(const std::string &action_id) const;
    std::vector<ActionDelivery> comment_action_deliveries() const;
    void set_comment_action_state(const std::string &action_id, const std::string &state, const std::string &error);
    void retry_comment_action(const std::string &action_id);
    std::optional<QueuedAction> next_comment_action(const std::string &device_id, const std::string &reader_id);
    std::string acknowledge_comment_action(
        const std::string &device_id, const std::string &reader_id, const std::string &action_id);
    void expire_comment_actions(double age_seconds = ACTION_TIMEOUT);
    // A boolean is no age, even where C++ would convert it.
    void expire_comment_actions(std::same_as<bool> auto) = delete;

private:
    void open();

    QString m_folder;
    QString m_database_path;
    Options m_options;
    std::string m_author_id;
};

} // namespace reader
} // namespace ombrine
