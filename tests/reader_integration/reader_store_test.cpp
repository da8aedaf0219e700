/*
 * Integration tests for ReaderStore, the SQLite reader journal, and the ReaderService calls that
 * sit on top of it. The tests cover several areas: the exact schema and file modes of a new
 * journal, migration of an older layout, refusal to open damaged files while leaving their bytes
 * alone, and email trimming, validation and case-insensitive duplicates. They also cover the
 * update triggers that keep snapshots and actions immutable, the shared
 * pending/sent/received/failed state of queued comment actions against per-device receipts,
 * busy-timeout failure under a held write lock, and exact row counts after concurrent retries.
 * Most tests use the JournalTest fixture for store, service, clock and helpers such as add_reader,
 * add_device, push and failure_of. The migration and damaged-file cases build their own reader
 * folder inside a temporary directory.
 */
#include "reader_fixtures.h"

#include "common/atomic_file.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <atomic>
#include <set>
#include <thread>

using namespace ombrine;
using namespace ombrine::reader;
using namespace ombrine::reader::test;

namespace {

using ReaderStoreTest = JournalTest;

// Returns every sqlite_master entry as "type name ON table: sql", ordered by type then name, so
// one vector comparison covers the whole schema. The database is opened read-only so that listing
// cannot change it. coalesce turns the NULL sql of automatic indexes into an empty string, which
// is why the expected autoindex entries end right after the colon.
std::vector<std::string> schema_of(const QString &path)
{
    sql::Database database(path, sql::Database::Mode::ReadOnly);
    sql::Statement rows = database.prepare("SELECT type || ' ' || name || ' ON ' || tbl_name || ': ' || "
                                           "coalesce(sql, '') FROM sqlite_master ORDER BY type, name");
    std::vector<std::string> listed;
    while (rows.step())
        listed.push_back(rows.string(0));
    return listed;
}

// Masks st_mode with 0777 so only the permission bits remain, making 0700 and 0600 comparisons
// exact. The stat return value is not checked. On failure the zero-initialised struct yields 0, so
// a missing path fails the expectation instead of reading garbage.
unsigned permissions(const QString &path)
{
    struct stat status
    {
    };
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 0777;
}

// Comparing against the complete list catches any extra table, index or trigger as well as a
// missing one.
TEST_F(ReaderStoreTest, FreshJournalHasExactlyTheSchema)
{
    const std::vector<std::string> expected {
        "index comment_actions_document_seq ON comment_actions: CREATE INDEX comment_actions_document_seq ON "
        "comment_actions(document, seq)",
        "index comment_actions_reader_seq ON comment_actions: CREATE INDEX comment_actions_reader_seq ON "
        "comment_actions(reader, seq)",
        "index readers_email_unique ON readers: CREATE UNIQUE INDEX readers_email_unique ON readers(lower(email)) "
        "WHERE email IS NOT NULL",
        "index sqlite_autoindex_action_receipts_1 ON action_receipts: ",
        "index sqlite_autoindex_comment_actions_1 ON comment_actions: ",
        "index sqlite_autoindex_comment_reads_1 ON comment_reads: ",
        "index sqlite_autoindex_comments_1 ON comments: ",
        "index sqlite_autoindex_deliveries_1 ON deliveries: ",
        "index sqlite_autoindex_devices_1 ON devices: ",
        "index sqlite_autoindex_devices_2 ON devices: ",
        "index sqlite_autoindex_device_receipts_1 ON device_receipts: ",
        "index sqlite_autoindex_metadata_1 ON metadata: ",
        "index sqlite_autoindex_readers_1 ON readers: ",
        "index sqlite_autoindex_snapshots_1 ON snapshots: ",
        "index sqlite_autoindex_thread_receipts_1 ON thread_receipts: ",
        "index sqlite_autoindex_action_deliveries_1 ON action_deliveries: ",
        "index sqlite_autoindex_write_peers_1 ON write_peers: ",
        "table action_deliveries ON action_deliveries: CREATE TABLE action_deliveries (action TEXT PRIMARY KEY "
        "REFERENCES comment_actions(id), state TEXT NOT NULL, updated REAL NOT NULL, error TEXT NOT NULL DEFAULT '')",
        "table action_receipts ON action_receipts: CREATE TABLE action_receipts (device TEXT NOT NULL, action TEXT NOT "
        "NULL, PRIMARY KEY (device, action))",
        "table comment_actions ON comment_actions: CREATE TABLE comment_actions (seq INTEGER PRIMARY KEY "
        "AUTOINCREMENT, id TEXT UNIQUE NOT NULL, comment TEXT NOT NULL, reader TEXT NOT NULL, document TEXT NOT NULL, "
        "payload TEXT NOT NULL)",
        "table comment_reads ON comment_reads: CREATE TABLE comment_reads (comment TEXT PRIMARY KEY REFERENCES "
        "comments(id))",
        "table comments ON comments: CREATE TABLE comments (id TEXT PRIMARY KEY, document TEXT NOT NULL, payload TEXT "
        "NOT NULL)",
        "table deliveries ON deliveries: CREATE TABLE deliveries (snapshot TEXT PRIMARY KEY REFERENCES snapshots(id), "
        "state TEXT NOT NULL, updated REAL NOT NULL, error TEXT NOT NULL DEFAULT '')",
        "table device_receipts ON device_receipts: CREATE TABLE device_receipts (device TEXT NOT NULL, snapshot TEXT NOT "
        "NULL, PRIMARY KEY (device, snapshot))",
        "table devices ON devices: CREATE TABLE devices (id TEXT PRIMARY KEY, reader_id TEXT NOT NULL REFERENCES "
        "readers(id), name TEXT NOT NULL, token_hash TEXT UNIQUE NOT NULL)",
        "table metadata ON metadata: CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "table readers ON readers: CREATE TABLE readers (id TEXT PRIMARY KEY, name TEXT NOT NULL, eligible INTEGER NOT "
        "NULL DEFAULT 1, email TEXT)",
        "table snapshots ON snapshots: CREATE TABLE snapshots (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT UNIQUE "
        "NOT NULL, author TEXT NOT NULL, reader TEXT NOT NULL, document TEXT NOT NULL, payload TEXT NOT NULL, source "
        "TEXT NOT NULL)",
        "table sqlite_sequence ON sqlite_sequence: CREATE TABLE sqlite_sequence(name,seq)",
        "table thread_receipts ON thread_receipts: CREATE TABLE thread_receipts (device TEXT NOT NULL, comment TEXT NOT "
        "NULL, revision TEXT NOT NULL, PRIMARY KEY (device, comment))",
        "table write_peers ON write_peers: CREATE TABLE write_peers (device TEXT PRIMARY KEY, name TEXT NOT NULL, "
        "fingerprint TEXT NOT NULL, role TEXT NOT NULL, paired REAL NOT NULL)",
        "trigger immutable_comment_action ON comment_actions: CREATE TRIGGER immutable_comment_action BEFORE UPDATE ON "
        "comment_actions BEGIN SELECT RAISE(ABORT, 'immutable comment action'); END",
        "trigger immutable_snapshot ON snapshots: CREATE TRIGGER immutable_snapshot BEFORE UPDATE ON snapshots BEGIN "
        "SELECT RAISE(ABORT, 'immutable snapshot'); END",
    };
    // The expected list is sorted the same byte-wise way SQLite's default collation orders the
    // query, so it can be written in any order. For example, "sqlite_autoindex_devices_2" sorts
    // after "sqlite_autoindex_device_receipts_1" because '_' is below 's'.
    std::vector<std::string> sorted_expected = expected;
    std::sort(sorted_expected.begin(), sorted_expected.end());
    EXPECT_EQ(schema_of(store->database_path()), sorted_expected);
    // The reader folder must be owner-only (0700) and the database file owner read/write only
    // (0600).
    EXPECT_EQ(permissions(folder()), 0700u);
    EXPECT_EQ(permissions(store->database_path()), 0600u);
}

// Resetting the store closes the journal, and a new ReaderStore on the same folder must report the
// same id, so the author id is stored rather than made anew at each opening.
TEST_F(ReaderStoreTest, AuthorIdentityIsKeptAcrossOpenings)
{
    ASSERT_TRUE(canonical_uuid(store->author_id()));
    const std::string first = store->author_id();
    store.reset();
    EXPECT_EQ(ReaderStore(folder()).author_id(), first);
}

// Builds a journal by hand whose readers table has no email column, then opens it with ReaderStore
// to migrate it.
TEST(ReaderStoreMigration, OlderJournalGainsEmailAndKeepsItsRows)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("reader"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/reader.sqlite");
    {
        sql::Database database(path);
        database.execute("CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
        database.execute("INSERT INTO metadata VALUES ('author_id', '44444444-5555-4666-8777-888888888888')");
        database.execute("CREATE TABLE readers (id TEXT PRIMARY KEY, name TEXT NOT NULL, eligible INTEGER NOT NULL "
                         "DEFAULT 1)");
        database.execute("INSERT INTO readers VALUES ('33333333-4444-4555-8666-777777777777', 'Ann', 1), "
                         "('55555555-6666-4777-8888-999999999999', 'Bob', 0)");
    }
    // The stored author_id must survive, and both rows stay (count 2). readers() lists only Ann
    // because Bob has eligible 0.
    ReaderStore store(folder);
    EXPECT_EQ(store.author_id(), "44444444-5555-4666-8777-888888888888");
    const std::vector<ReaderEntry> readers = store.readers();
    ASSERT_EQ(readers.size(), 1u);
    EXPECT_EQ(readers[0].name, "Ann");
    EXPECT_EQ(count_rows(store, "readers"), 2);
    // The migrated journal enforces the case-insensitive email uniqueness, so the upper-case
    // variant is refused.
    store.add_reader("ann@example.org");
    EXPECT_EQ(failure_of([&] { store.add_reader("ANN@example.org"); }),
        "A reader with this email address is already in your reader list");
}

// Each parameter is a suffix name plus the raw bytes to place at reader.sqlite. Empty bytes select
// the foreign-layout case built inside the test.
class DamagedJournal : public ::testing::TestWithParam<std::pair<const char *, QByteArray>>
{};

TEST_P(DamagedJournal, FailsToOpenAndLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("reader"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/reader.sqlite");
    QByteArray bytes = GetParam().second;
    if (bytes.isEmpty()) {
        // A database of someone else's making whose readers table lacks our columns.
        {
            sql::Database database(path);
            database.execute("CREATE TABLE readers (id TEXT PRIMARY KEY, nickname TEXT)");
            database.execute("INSERT INTO readers VALUES ('x', 'y')");
        }
        // The foreign database is read back only after its connection closes, so the later
        // comparison uses the file as it really sits on disk.
        bytes = read_whole_file(path);
    } else {
        write_file_atomically(path, bytes);
    }
    // Opening must throw UserError and leave the bytes identical. A -wal file may exist only if it
    // is empty, so any write during the failed open would show.
    EXPECT_THROW(ReaderStore store(folder), UserError);
    EXPECT_EQ(read_whole_file(path), bytes);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")) && QFileInfo(path + QStringLiteral("-wal")).size() > 0);
}

// Three inputs are used. The first is a 35-byte line of text repeated 200 times (7000 bytes). The
// second is a 19-byte prefix starting with the SQLite header text followed by 4000 filler bytes.
// The third is the foreign layout. The lambda names each instance after the pair's first element.
INSTANTIATE_TEST_SUITE_P(Files, DamagedJournal,
    ::testing::Values(std::make_pair("garbage", QByteArray("this is not a database, just words\n").repeated(200)),
        std::make_pair("truncated_header", QByteArray("SQLite format 3\0\x10\0", 19) + QByteArray(4000, '\x7f')),
        std::make_pair("foreign_layout", QByteArray())),
    [](const auto &info) { return std::string(info.param.first); });

TEST_F(ReaderStoreTest, SnapshotsAndActionsAreImmutableWhileDeliveriesChange)
{
    const std::string reader = add_reader("ann@example.org", "Ann");
    const Snapshot snapshot = push(reader, "Text.");
    // A raw connection bypasses the store's API, so the triggers themselves are what refuse the
    // updates.
    sql::Database database = store->connect();
    // The RAISE text only has to appear somewhere in the error, since the database layer may wrap
    // it.
    EXPECT_NE(failure_of([&] {
        database.prepare("UPDATE snapshots SET payload = '{}' WHERE id = ?").bind(1, snapshot.snapshot_id).run();
    }).find("immutable snapshot"),
        std::string::npos);
    // Deliveries carry no trigger, so changing their state must succeed.
    database.prepare("UPDATE deliveries SET state = 'sent' WHERE snapshot = ?").bind(1, snapshot.snapshot_id).run();

    const std::string comment = service->receive_comment(reader, annotation(snapshot, 0, 4));
    const CommentAction action = service->prepare_comment_action(comment, "resolve");
    EXPECT_NE(failure_of([&] {
        database.prepare("UPDATE comment_actions SET payload = '{}' WHERE id = ?").bind(1, action.action_id).run();
    }).find("immutable comment action"),
        std::string::npos);
}

// name is the test suffix, email the input, and message the expected failure text, where an empty
// message means the address is accepted.
struct EmailCase
{
    const char *name;
    const char *email;
    const char *message;
};

class ReaderEmails : public JournalTest, public ::testing::WithParamInterface<EmailCase>
{};

TEST_P(ReaderEmails, AreTrimmedLowerCasedAndChecked)
{
    // failure_of yields an empty string when nothing throws, which the accepted cases expect.
    const std::string message = failure_of([&] { store->add_reader(GetParam().email); });
    EXPECT_EQ(message, GetParam().message);
    // Exactly one reader row exists on acceptance and none on rejection, so a refused address is
    // never half stored.
    EXPECT_EQ(count_rows(*store, "readers"), message.empty() ? 1 : 0);
}

// Surrounding spaces and a tab are trimmed and accepted. A missing '@', no dot after '@', two '@',
// an inner space and an all-blank input all get the same message.
INSTANTIATE_TEST_SUITE_P(Readers, ReaderEmails,
    ::testing::Values(EmailCase { "plain", "ann@example.org", "" },
        EmailCase { "two_dots_in_domain", "ann@mail.example.org", "" },
        EmailCase { "padded", "  ann@example.org\t", "" }, EmailCase { "no_at", "ann.example.org", "Enter a valid reader email address" },
        EmailCase { "no_dot_after_at", "ann@example", "Enter a valid reader email address" },
        EmailCase { "two_ats", "ann@x@example.org", "Enter a valid reader email address" },
        EmailCase { "inner_space", "ann smith@example.org", "Enter a valid reader email address" },
        EmailCase { "blank", "   ", "Enter a valid reader email address" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReaderStoreTest, ReadersAreStoredLowerCasedAndListedByName)
{
    // Email and name are trimmed, and the email is lower-cased. A later address differing only in
    // case is refused even with another name.
    const std::string ann = store->add_reader(" Ann@Example.ORG ", "  Ann  ");
    store->add_reader("zed@example.org");
    EXPECT_EQ(failure_of([&] { store->add_reader("ANN@example.org", "Other"); }),
        "A reader with this email address is already in your reader list");
    const std::vector<ReaderEntry> readers = store->readers();
    ASSERT_EQ(readers.size(), 2u);
    EXPECT_EQ(readers[0].id, ann);
    EXPECT_EQ(readers[0].name, "Ann");
    EXPECT_EQ(readers[0].email, "ann@example.org");
    EXPECT_EQ(readers[1].name, "zed@example.org"); // no name: the address stands for it
}

// Two devices of one reader, three actions on one comment.
class ActionQueueTest : public JournalTest
{
protected:
    // Id of the one reader that owns both devices.
    std::string reader;
    // First device of the reader; its receipts are tracked apart from the tablet's.
    std::string phone;
    std::string tablet;
    // Id of the comment every action in these tests targets.
    std::string comment;

    // The base SetUp runs first so store and service exist. It is followed by two devices of one
    // reader, one snapshot and one received comment for the actions to target.
    void SetUp() override
    {
        JournalTest::SetUp();
        reader = add_reader("ann@example.org", "Ann");
        phone = add_device(reader);
        tablet = add_device(reader);
        const Snapshot snapshot = push(reader, "The river ran on.");
        comment = service->receive_comment(reader, annotation(snapshot, 4, 9));
    }
    // Dereferences the optional delivery unchecked, so it is only called with ids of actions
    // already queued.
    std::string state_of(const std::string &action) { return store->comment_action_delivery(action)->state; }
};

// Delivery state is one value per action, shared by all devices, while receipts are kept per
// device. The first fetch moves pending to sent, and acknowledging moves it to received.
TEST_F(ActionQueueTest, EveryDeviceReceivesEachActionInJournalOrder)
{
    const std::string first = service->prepare_comment_action(comment, "resolve").action_id;
    const std::string second = service->prepare_comment_action(comment, "reopen").action_id;
    EXPECT_EQ(state_of(first), "pending");

    auto next = service->next_comment_action(phone, reader);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->id, first);
    EXPECT_EQ(state_of(first), "sent");
    EXPECT_EQ(service->next_comment_action(phone, reader)->id, first); // until acknowledged
    service->acknowledge_comment_action(phone, reader, first);
    EXPECT_EQ(state_of(first), "received");

    // The tablet still gets the first action; its state stays received.
    next = service->next_comment_action(tablet, reader);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->id, first);
    EXPECT_EQ(state_of(first), "received");
    // Once the phone acknowledged the first action, its next one is the second.
    EXPECT_EQ(service->next_comment_action(phone, reader)->id, second);
    service->acknowledge_comment_action(phone, reader, second);
    service->acknowledge_comment_action(phone, reader, second); // repeats are harmless
    service->acknowledge_comment_action(tablet, reader, first);
    service->acknowledge_comment_action(tablet, reader, second);
    EXPECT_FALSE(service->next_comment_action(phone, reader));
    EXPECT_FALSE(service->next_comment_action(tablet, reader));
    // 2 devices × 2 actions give 4 receipts; the repeated acknowledgement adds no row.
    EXPECT_EQ(count_rows(*store, "action_receipts"), 4);
}

TEST_F(ActionQueueTest, AFailedHeadBlocksLaterActionsUntilRetried)
{
    const std::string first = service->prepare_comment_action(comment, "dismiss").action_id;
    service->prepare_comment_action(comment, "reopen");
    // The first action stays pending and is never fetched. After 121 clock units it has outlived
    // the default timeout, so expiry applies to unsent actions too.
    clock += 121;
    // Zero, negative and NaN timeouts are rejected.
    EXPECT_EQ(failure_of([&] { service->expire_comment_actions(0); }), "Invalid comment action timeout");
    EXPECT_EQ(failure_of([&] { service->expire_comment_actions(-5); }), "Invalid comment action timeout");
    EXPECT_EQ(failure_of([&] { service->expire_comment_actions(std::nan("")); }), "Invalid comment action timeout");
    service->expire_comment_actions();
    const ActionDelivery failed = *store->comment_action_delivery(first);
    EXPECT_EQ(failed.state, "failed");
    EXPECT_EQ(failed.error, NO_RECEIPT);
    // The failure time recorded is the current fixture clock.
    EXPECT_EQ(failed.updated, clock);

    // A failed head blocks both devices: the second action is not handed out past it.
    EXPECT_FALSE(service->next_comment_action(phone, reader));
    EXPECT_FALSE(service->next_comment_action(tablet, reader));
    // Retry returns the action to pending and clears its error.
    service->retry_comment_action(first);
    EXPECT_EQ(state_of(first), "pending");
    EXPECT_EQ(store->comment_action_delivery(first)->error, "");
    EXPECT_EQ(service->next_comment_action(phone, reader)->id, first);

    // Fresh deliveries are not expired.
    clock += 60;
    service->expire_comment_actions();
    EXPECT_EQ(state_of(first), "sent");
}

TEST_F(ActionQueueTest, QueueingIsIdempotentByActionId)
{
    const CommentAction action = service->prepare_comment_action(comment, "resolve");
    Json same = action.to_json();
    // The braced id is the same action, so queueing returns the canonical id instead of adding a
    // row.
    same["action_id"] = "{" + action.action_id + "}"; // another spelling of the same id
    EXPECT_EQ(store->queue_comment_action(same), action.action_id);
    Json other = action.to_json();
    // Same id with a different action must be refused rather than overwrite the stored one.
    other["action"] = "dismiss";
    EXPECT_EQ(failure_of([&] { store->queue_comment_action(other); }),
        "Comment action ID already belongs to a different action");
    // Only one action and one delivery row exist after all three queue attempts.
    EXPECT_EQ(count_rows(*store, "comment_actions"), 1);
    EXPECT_EQ(count_rows(*store, "action_deliveries"), 1);

    Json foreign = action.to_json();
    // Each following case gets a fresh action_id so the duplicate-id check does not fire before
    // the field under test.
    foreign["action_id"] = uid();
    foreign["author_id"] = uid();
    EXPECT_EQ(failure_of([&] { store->queue_comment_action(foreign); }),
        "Comment action author identity does not match this Ombrine installation");
    Json unknown = action.to_json();
    unknown["action_id"] = uid();
    unknown["comment_id"] = uid();
    EXPECT_EQ(failure_of([&] { store->queue_comment_action(unknown); }), "Unknown reader comment");
    Json elsewhere = action.to_json();
    elsewhere["action_id"] = uid();
    elsewhere["snapshot_id"] = uid();
    EXPECT_EQ(failure_of([&] { store->queue_comment_action(elsewhere); }),
        "Comment action snapshot does not match reader feedback");
}

TEST_F(ActionQueueTest, StateChangesAndAcknowledgementsCheckTheirParties)
{
    const std::string action = service->prepare_comment_action(comment, "resolve").action_id;
    // States outside the known set are refused, such as "lost".
    EXPECT_EQ(failure_of([&] { store->set_comment_action_state(action, "lost", ""); }),
        "Unknown comment action delivery state");
    // A 2001-character error is refused, while a short one like "Network down" is stored.
    EXPECT_EQ(failure_of([&] { store->set_comment_action_state(action, "failed", std::string(2001, 'x')); }),
        "Invalid comment action delivery error");
    // Unknown action ids are refused by both state change and retry.
    EXPECT_EQ(failure_of([&] { store->set_comment_action_state(uid(), "failed", ""); }), "Unknown comment action");
    EXPECT_EQ(failure_of([&] { store->retry_comment_action(uid()); }), "Unknown comment action");
    store->set_comment_action_state(action, "failed", "Network down");
    EXPECT_EQ(store->comment_action_delivery(action)->error, "Network down");

    // A second reader with its own device lets both mismatches be tested: a wrong reader for the
    // action, and a device owned by another reader.
    const std::string stranger = add_reader("bob@example.org");
    const std::string strangers_phone = add_device(stranger);
    EXPECT_EQ(failure_of([&] { service->acknowledge_comment_action(phone, stranger, action); }),
        "Unknown recipient comment action");
    EXPECT_EQ(failure_of([&] { service->acknowledge_comment_action(strangers_phone, reader, action); }),
        "Device does not belong to this reader");
    store->set_comment_action_state(action, "received", "");
    // Retry only acts on undelivered states; a received action keeps its state.
    service->retry_comment_action(action); // a received action stays received
    EXPECT_EQ(state_of(action), "received");
}

TEST_F(ReaderStoreTest, ALockedJournalFailsAfterTheBusyTimeoutAndWritesNothing)
{
    // The second store waits only 200 ms for a lock, keeping the test short.
    ReaderStore::Options impatient = options();
    impatient.busy_timeout = std::chrono::milliseconds(200);
    ReaderStore waiting(folder(), impatient);
    sql::Database holder = store->connect();
    // BEGIN IMMEDIATE takes the write lock on the holder's connection until the ROLLBACK below.
    holder.execute("BEGIN IMMEDIATE");
    try {
        waiting.add_reader("ann@example.org");
        // Reached only if add_reader returned while the lock was held.
        FAIL() << "wrote through a lock";
    } catch (const sql::DatabaseError &error) {
        EXPECT_TRUE(error.busy());
        // The error names the journal file.
        EXPECT_NE(std::string(error.what()).find("reader.sqlite"), std::string::npos);
    }
    holder.execute("ROLLBACK");
    // The timed-out attempt left no reader behind, and after the lock is released the same call
    // succeeds.
    EXPECT_TRUE(store->readers().empty());
    waiting.add_reader("ann@example.org");
    EXPECT_EQ(store->readers().size(), 1u);
}

// Several request threads retrying the same comments, replies, thread
// acknowledgements and actions at once.
TEST_F(ReaderStoreTest, ConcurrentRetriesEndWithExactCounts)
{
    const std::string reader = add_reader("ann@example.org", "Ann");
    const std::string device = add_device(reader);
    const Snapshot snapshot = push(reader, "One line of the manuscript that readers comment on.");
    // Comment count; each comment is submitted by all four threads.
    constexpr int COMMENTS = 12;
    std::vector<Json> annotations;
    std::vector<std::string> reply_ids;
    for (int i = 0; i < COMMENTS; ++i) {
        annotations.push_back(annotation(snapshot, i, i + 5, "Comment " + std::to_string(i)));
        // One reply id per comment, reused by every thread, so repeats are retries of the same
        // reply.
        reply_ids.push_back(uid());
    }
    std::vector<Json> actions;
    // Actions are built by hand with one fixed action_id per comment, so each thread queues the
    // identical action.
    for (const Json &each : annotations)
        actions.push_back(Json { { "action_id", uid() }, { "comment_id", each["comment_id"] },
            { "snapshot_id", snapshot.snapshot_id }, { "document_id", DOCUMENT }, { "reader_id", reader },
            { "author_id", store->author_id() }, { "action", "resolve" }, { "created_at", "2026-01-05T17:00:00Z" },
            { "reply_id", nullptr }, { "reply_text", "" } });

    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    // Four threads, each with its own ReaderStore and ReaderService, so they contend through the
    // database rather than sharing one connection.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            try {
                ReaderStore own(folder(), options());
                ReaderService requests(own);
                for (int i = 0; i < COMMENTS; ++i) {
                    // Staggers starting points: thread 0 starts at comment 0, thread 1 at 3,
                    // thread 2 at 6, thread 3 at 9, wrapping modulo 12.
                    const auto k = std::size_t((i + t * 3) % COMMENTS);
                    requests.receive_comment(reader, annotations[k]);
                    requests.receive_reply(reader, reply_envelope(annotations[k], reply_ids[k], "Reply"));
                    // Acknowledges whatever history item is next for the device, which may belong
                    // to another comment.
                    if (auto thread = requests.next_reader_history(device, reader))
                        requests.acknowledge_reader_history(
                            device, reader, thread->original["comment_id"].get<std::string>(), thread->revision);
                    own.queue_comment_action(actions[k]);
                }
            } catch (const std::exception &) {
                ++failures;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Each count stays 12 though every item was sent four times, and each comment has one reply
    // because the reply ids repeat.
    EXPECT_EQ(count_rows(*store, "comments"), COMMENTS);
    EXPECT_EQ(count_rows(*store, "comment_actions"), COMMENTS);
    EXPECT_EQ(count_rows(*store, "action_deliveries"), COMMENTS);
    for (const Json &record : store->comments(DOCUMENT))
        EXPECT_EQ(record["replies"].size(), 1u);
    // Drains the remaining history so the device ends with exactly one thread receipt per comment.
    while (auto thread = service->next_reader_history(device, reader))
        service->acknowledge_reader_history(device, reader, thread->original["comment_id"].get<std::string>(), thread->revision);
    EXPECT_EQ(count_rows(*store, "thread_receipts"), COMMENTS);
}

} // namespace
