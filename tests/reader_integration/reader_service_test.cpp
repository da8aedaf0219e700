/*
 * Integration tests drive ReaderService and ReaderStore through the JournalTest fixture along the
 * reader loop: prepare snapshots for recipients, acknowledge them, receive comments and replies,
 * hand threads to devices, journal author actions and build note rows. Most tests check results
 * against row counts and stored JSON read back from the store. Several open a raw connection to
 * plant or damage rows that the service would not write itself. Parameterized suites pair each
 * refusal with its exact user-facing message and confirm nothing was journaled afterwards.
 */
#include "reader_fixtures.h"

#include "reader_integration/spaced_json.h"

#include <QFile>

using namespace ombrine;
using namespace ombrine::reader;
using namespace ombrine::reader::test;

namespace {

// Two readers, Ann and Bob, are registered before every test; their ids are whatever add_reader
// returns.
class ReaderServiceTest : public JournalTest
{
protected:
    std::string ann;
    std::string bob;

    void SetUp() override
    {
        JournalTest::SetUp();
        ann = add_reader("ann@example.org", "Ann");
        bob = add_reader("bob@example.org", "Bob");
    }
};

TEST_F(ReaderServiceTest, PrepareCommitsOneSnapshotPerDistinctRecipient)
{
    // An upper-cased, braced spelling of Ann's id is sent as a second recipient. It must collapse
    // into Ann, so three recipients give two snapshots, in the order first seen.
    std::string shouted = ann;
    std::transform(shouted.begin(), shouted.end(), shouted.begin(), ::toupper);
    const std::vector<Snapshot> made = service->prepare(payload("Hello 😀 world.\n"), { ann, "{" + shouted + "}", bob });
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0].reader_id, ann);
    EXPECT_EQ(made[1].reader_id, bob);
    // The digest is taken over the content sent. A reader's first snapshot has no previous
    // snapshot and no change list.
    EXPECT_EQ(made[0].source_digest, sha256_hex("Hello 😀 world.\n"));
    EXPECT_EQ(made[0].author_id, store->author_id());
    EXPECT_FALSE(made[0].previous_snapshot_id);
    EXPECT_TRUE(made[0].changes.empty());
    EXPECT_EQ(count_rows(*store, "snapshots"), 2);
    EXPECT_EQ(count_rows(*store, "deliveries"), 2);
    // Comparing the stored JSON with to_json checks that the journaled payload reads back
    // unchanged.
    const Json stored = *store->snapshot(made[1].snapshot_id);
    EXPECT_EQ(stored, made[1].to_json());
    EXPECT_NE(encoded(stored).indexOf("😀"), -1); // non-ASCII written as itself
}

// One refusal case: change edits a valid payload or recipient list, and message is the exact
// UserError text expected.
struct PrepareCase
{
    const char *name;
    std::function<void(PushPayload &, std::vector<std::string> &)> change;
    const char *message;
};

class PrepareRefusals : public ReaderServiceTest, public ::testing::WithParamInterface<PrepareCase>
{};

TEST_P(PrepareRefusals, WriteNothing)
{
    PushPayload made = payload("Some words.");
    std::vector<std::string> recipients { ann, bob };
    GetParam().change(made, recipients);
    // Every case must fail and leave both tables empty, so all checks finish before any write. A
    // single bad recipient among valid ones rejects the whole push.
    EXPECT_EQ(failure_of([&] { service->prepare(made, recipients); }), GetParam().message);
    EXPECT_EQ(count_rows(*store, "snapshots"), 0);
    EXPECT_EQ(count_rows(*store, "deliveries"), 0);
}

// The last argument names each instantiation after its case's name field.
INSTANTIATE_TEST_SUITE_P(Push, PrepareRefusals,
    ::testing::Values(
        PrepareCase { "one_recipient_not_in_the_list", [](PushPayload &, std::vector<std::string> &r) { r.push_back(uid()); },
            "Select at least one eligible reader from your reader list." },
        PrepareCase { "no_recipients", [](PushPayload &, std::vector<std::string> &r) { r.clear(); },
            "Select at least one eligible reader from your reader list." },
        PrepareCase { "recipient_not_an_id", [](PushPayload &, std::vector<std::string> &r) { r.push_back("ann"); },
            "Select at least one eligible reader from your reader list." },
        PrepareCase { "unknown_type", [](PushPayload &p, std::vector<std::string> &) { p.push_type = "everything"; },
            "Unknown push type" },
        PrepareCase { "chapters", [](PushPayload &p, std::vector<std::string> &) { p.push_type = "chapters"; },
            "Chapter and scene selection will become available when document structure has been defined." },
        PrepareCase { "selection_without_range",
            [](PushPayload &p, std::vector<std::string> &) { p.push_type = "selection"; }, "Select text first" },
        PrepareCase { "empty_selection",
            [](PushPayload &p, std::vector<std::string> &) {
                p.push_type = "selection";
                // A range whose start equals its end counts as no selection and gets the same
                // message as a missing range.
                p.selection_range = Range { 3, 3 };
            },
            "Select text first" },
        PrepareCase { "selection_past_the_end",
            [](PushPayload &p, std::vector<std::string> &) {
                p.push_type = "selection";
                // An end past the content is refused with its own message, unlike an empty range.
                p.selection_range = Range { 3, 300 };
            },
            "Invalid selection range" },
        PrepareCase { "bad_document_id", [](PushPayload &p, std::vector<std::string> &) { p.document_id = "doc"; },
            "Invalid identifier" },
        PrepareCase { "bad_chapter_id", [](PushPayload &p, std::vector<std::string> &) { p.chapter_ids = { "1" }; },
            "Invalid identifier" },
        PrepareCase { "title_too_long",
            [](PushPayload &p, std::vector<std::string> &) { p.title = std::string(501, 't'); },
            "Invalid text or text length" },
        PrepareCase { "content_too_long",
            [](PushPayload &p, std::vector<std::string> &) { p.content = std::string(MAX_CONTENT + 1, 'c'); },
            "Invalid text or text length" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReaderServiceTest, SelectionSnapshotsCarryTheSliceAndItsRange)
{
    PushPayload made = payload("Before 😀 the chosen words after.");
    made.push_type = "selection";
    // Offsets are UTF-16 units. "Before " is 7, the emoji adds 2 and the space 1, so 10 is where
    // "the" starts, and 16 more units reach 26 at the end of "words".
    made.selection_range = Range { 10, 26 };
    const Snapshot snapshot = service->prepare(made, { ann }).at(0);
    EXPECT_EQ(snapshot.content, "the chosen words");
    EXPECT_EQ(snapshot.selection_range, (Range { 10, 26 }));
    // source_digest covers the whole source content, not the slice the reader receives.
    EXPECT_EQ(snapshot.source_digest, sha256_hex(made.content));

    // A range given with a whole push must not shift that snapshot's offsets.
    made.push_type = "whole";
    EXPECT_FALSE(service->prepare(made, { ann }).at(0).selection_range);
}

TEST_F(ReaderServiceTest, RecentChangesAreRelativeToTheReadersLastReceipt)
{
    const std::string first = "Chapter 1\n😀 A quiet start.\nThe river ran.\nThe end.\n";
    Snapshot snapshot = push(ann, first, "recent");
    ASSERT_EQ(snapshot.changes.size(), 1u);
    // A reader with no acknowledged snapshot gets one insert covering the whole text, from 0 to
    // its UTF-16 length.
    EXPECT_EQ(snapshot.changes[0], (Change { "insert", "", first, 0, utf16_length(first) }));

    // Not yet acknowledged: still measured from nothing.
    EXPECT_EQ(push(ann, first, "recent").changes.size(), 1u);
    // Only an acknowledgement moves the baseline. Bob never received this snapshot, so his
    // acknowledgement of it is refused.
    const std::string acknowledged = snapshot.snapshot_id;
    service->acknowledge(ann, acknowledged);
    EXPECT_EQ(failure_of([&] { service->acknowledge(bob, acknowledged); }), "Unknown recipient snapshot");

    const std::string second = "Chapter 1\n😀 A quiet start.\nThe river ran fast and cold.\nThe end.\n";
    snapshot = push(ann, second, "recent");
    // The previous snapshot is the acknowledged one, not the later unacknowledged push of the same
    // text.
    EXPECT_EQ(snapshot.previous_snapshot_id, std::optional<std::string>(acknowledged));
    ASSERT_EQ(snapshot.changes.size(), 1u);
    const Change &change = snapshot.changes[0];
    // Only the differing line is reported, as whole lines. "Chapter 1\n" is 10 units and the emoji
    // line is 18, so the replaced line starts at 28.
    EXPECT_EQ(change.kind, "replace");
    EXPECT_EQ(change.before, "The river ran.\n");
    EXPECT_EQ(change.after, "The river ran fast and cold.\n");
    EXPECT_EQ(change.start_offset, 28); // the emoji counts two units
    // The end is the start plus the 29 units of the new line, so the offsets refer to the new
    // text.
    EXPECT_EQ(change.end_offset, 28 + 29);
}

TEST_F(ReaderServiceTest, OversizedDeliveryIsRefusedBeforeAnythingIsWritten)
{
    // Control characters are written as six-byte escapes: content, old and new
    // lines together pass 31,000,000 bytes.
    // The reader's last receipt, journaled by hand to spare a 12 MB payload.
    {
        // The baseline row is planted with an empty payload and MAX_CONTENT control bytes as its
        // source. It is then marked received, so the next recent push diffs against it.
        const std::string id = uid();
        sql::Database database = store->connect();
        database.prepare("INSERT INTO snapshots (id, author, reader, document, payload, source) VALUES (?, ?, ?, ?, '{}', ?)")
            .bind_all(id, store->author_id(), ann, DOCUMENT, std::string(MAX_CONTENT, '\x01'))
            .run();
        database.prepare("INSERT INTO deliveries (snapshot, state, updated) VALUES (?, 'received', 0)").bind(1, id).run();
    }
    // This count includes the planted row; the refused push must add none.
    const std::int64_t before = count_rows(*store, "snapshots");
    EXPECT_EQ(failure_of([&] { push(ann, std::string(MAX_CONTENT, '\x02'), "recent"); }),
        "This snapshot/change report exceeds the development delivery size limit. Send a smaller selection.");
    EXPECT_EQ(count_rows(*store, "snapshots"), before);
}

TEST_F(ReaderServiceTest, CommentsAreStoredOnceWhateverTheSpellingOfTheirIds)
{
    const Snapshot snapshot = push(ann, "The river ran on into the night.");
    Json annotation = JournalTest::annotation(snapshot, 4, 9);
    const std::string id = service->receive_comment(ann, annotation);
    // The same id, upper-cased and braced, with a later status, is the same comment: the stored id
    // comes back, and no second row is made.
    Json shouted = annotation;
    std::string upper = "{" + id + "}";
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    shouted["comment_id"] = upper;
    shouted["status"] = "submitted";
    EXPECT_EQ(service->receive_comment(ann, shouted), id);
    EXPECT_EQ(service->receive_comment(ann, annotation), id);
    EXPECT_EQ(count_rows(*store, "comments"), 1);

    // The status stays submitted even after the original "sending" copy arrives again. The stored
    // record also gains the reader's name, the document title and the source version.
    const Json stored = *store->comment(id);
    EXPECT_EQ(stored["status"], "submitted");
    EXPECT_EQ(stored["reader_name"], "Ann");
    EXPECT_EQ(stored["document_title"], "The Quiet River");
    EXPECT_EQ(stored["source_version"], VERSION);
    EXPECT_EQ(stored["selected_text"], "river");
    EXPECT_TRUE(timestamp(stored["submitted_at"]).size() > 0);

    // Reusing an id with different text is a conflict, not a duplicate. The other refusals cover
    // the wrong sender, an unknown snapshot, and offsets that no longer match the snapshot text.
    Json changed = annotation;
    changed["comment"] = "Something else entirely.";
    EXPECT_EQ(failure_of([&] { service->receive_comment(ann, changed); }),
        "Comment ID already belongs to different feedback");
    EXPECT_EQ(failure_of([&] { service->receive_comment(bob, annotation); }), "Feedback sender mismatch");
    Json orphan = JournalTest::annotation(snapshot, 4, 9);
    orphan["snapshot_id"] = uid();
    EXPECT_EQ(failure_of([&] { service->receive_comment(ann, orphan); }), "Unknown snapshot");
    Json elsewhere = JournalTest::annotation(snapshot, 4, 9);
    elsewhere["start_offset"] = 5;
    EXPECT_EQ(failure_of([&] { service->receive_comment(ann, elsewhere); }),
        "Annotation does not match the authoritative snapshot");
    // None of the refused comments added a row.
    EXPECT_EQ(count_rows(*store, "comments"), 1);
}

TEST_F(ReaderServiceTest, RepliesUpdateTheThreadInPlaceAndReopenItOnce)
{
    const Snapshot snapshot = push(ann, "First line.\nSecond line.\nThird line.");
    const Json first = annotation(snapshot, 0, 5, "On the first.");
    const Json second = annotation(snapshot, 12, 18, "On the second.");
    service->receive_comment(ann, first);
    service->receive_comment(ann, second);
    const std::string first_id = first["comment_id"];
    store->mark_read(first_id);
    store->mark_read(first_id); // harmless twice

    const std::string reply_id = uid();
    // receive_reply returns the reply's own id and attaches the reply to the existing comment row.
    EXPECT_EQ(service->receive_reply(ann, reply_envelope(first, reply_id, "I mean the comma.")), reply_id);
    // Still the older comment: the row kept its place.
    const std::vector<Json> comments = store->comments(DOCUMENT);
    ASSERT_EQ(comments.size(), 2u);
    EXPECT_EQ(comments[0]["comment_id"], first_id);
    ASSERT_EQ(comments[0]["replies"].size(), 1u);
    EXPECT_EQ(comments[0]["replies"][0],
        (Json { { "id", reply_id }, { "role", "reader" }, { "text", "I mean the comma." },
            { "created", "2026-01-05T16:00:00+01:00" } }));
    // There is one notification per comment, and the reply left the first comment's notification
    // unread after it had been read.
    std::vector<Notification> inbox = store->notifications();
    ASSERT_EQ(inbox.size(), 2u);
    EXPECT_EQ(inbox[1].annotation["comment_id"], first_id); // newest first, by arrival
    EXPECT_TRUE(inbox[1].unread);

    // The same reply again is accepted and does not mark the comment unread again.
    store->mark_read(first_id);
    EXPECT_EQ(service->receive_reply(ann, reply_envelope(first, reply_id, "I mean the comma.")), reply_id);
    EXPECT_FALSE(store->notifications()[1].unread);
    // Reusing a reply id with different text is refused rather than treated as a repeat.
    EXPECT_EQ(failure_of([&] { service->receive_reply(ann, reply_envelope(first, reply_id, "Changed.")); }),
        "Reply ID already belongs to different content");

    // Each stray envelope breaks one link: a different snapshot, an unknown comment, or a sender
    // other than the comment's reader. None adds a reply, so the thread still holds one.
    Json stray = reply_envelope(first, uid(), "Hello?");
    stray["snapshot_id"] = uid();
    EXPECT_EQ(failure_of([&] { service->receive_reply(ann, stray); }), "Reply thread mismatch");
    Json unknown = reply_envelope(first, uid(), "Hello?");
    unknown["comment_id"] = uid();
    EXPECT_EQ(failure_of([&] { service->receive_reply(ann, unknown); }), "Unknown reader comment");
    EXPECT_EQ(failure_of([&] { service->receive_reply(bob, reply_envelope(first, uid(), "Hi")); }),
        "Reply sender mismatch");
    EXPECT_EQ(store->comment(first_id)->at("replies").size(), 1u);
}

TEST_F(ReaderServiceTest, DevicesReceiveEachThreadAgainAfterANewReply)
{
    const std::string phone = add_device(ann);
    const std::string bobs_phone = add_device(bob);
    const Snapshot snapshot = push(ann, "A line with words in it.");
    const Json comment = annotation(snapshot, 2, 6);
    const std::string comment_id = service->receive_comment(ann, comment);
    // Bob's device has nothing to receive, because the only comment is Ann's.
    EXPECT_FALSE(service->next_reader_history(bobs_phone, bob));

    std::optional<ThreadHistoryItem> thread = service->next_reader_history(phone, ann);
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->original["author_id"], store->author_id());
    EXPECT_EQ(thread->original["comment_id"], comment_id);
    // The original record carries exactly 13 fields; a change to that set changes every revision.
    EXPECT_EQ(thread->original.size(), 13u);
    // The revision is the SHA-256 hex of the record's spaced ASCII JSON, so any change to the
    // thread gives a new revision.
    EXPECT_EQ(thread->revision, sha256_hex(spaced_ascii_json(thread->record())));
    // Acknowledgement checks, each with its own message, that the revision is well formed, that
    // the device belongs to the named reader, and that the comment belongs to that reader.
    EXPECT_EQ(failure_of([&] { service->acknowledge_reader_history(phone, ann, comment_id, "ABC"); }),
        "Invalid thread revision");
    EXPECT_EQ(failure_of([&] { service->acknowledge_reader_history(bobs_phone, ann, comment_id, thread->revision); }),
        "Invalid thread device");
    EXPECT_EQ(failure_of([&] { service->acknowledge_reader_history(bobs_phone, bob, comment_id, thread->revision); }),
        "Unknown recipient comment");
    // A matching acknowledgement takes the thread off this device's queue until the thread
    // changes.
    service->acknowledge_reader_history(phone, ann, comment_id, thread->revision);
    EXPECT_FALSE(service->next_reader_history(phone, ann));

    // A new reply changes the record and so its revision, which puts the thread back in the queue;
    // the received reply is reported as submitted.
    service->receive_reply(ann, reply_envelope(comment, uid(), "Also this."));
    const std::optional<ThreadHistoryItem> again = service->next_reader_history(phone, ann);
    ASSERT_TRUE(again);
    EXPECT_NE(again->revision, thread->revision);
    ASSERT_EQ(again->replies.size(), 1u);
    EXPECT_EQ(again->to_json()["replies"][0]["delivery_status"], "submitted");
    EXPECT_EQ(service->original_comment(ann, comment_id), thread->original); // the base omits replies
}

// One author-action case: the verb, optional text, whether a reply id is supplied, and the
// expected refusal, or "" for success.
struct ActionCase
{
    const char *name;
    const char *action;
    std::optional<std::string> text;
    bool with_reply_id;
    const char *message;
};

class AuthorActions : public ReaderServiceTest, public ::testing::WithParamInterface<ActionCase>
{};

TEST_P(AuthorActions, AreCheckedBeforeTheyAreJournaled)
{
    const Snapshot snapshot = push(ann, "Words to comment on.");
    const std::string comment = service->receive_comment(ann, annotation(snapshot, 0, 5));
    const ActionCase &c = GetParam();
    const std::optional<std::string> reply_id = c.with_reply_id ? std::optional<std::string>(uid()) : std::nullopt;
    // The checks inside the lambda run only if prepare_comment_action returns. On success the
    // action is journaled with a pending delivery, and reply text arrives trimmed.
    const std::string message = failure_of([&] {
        const CommentAction action = service->prepare_comment_action(comment, c.action, c.text, reply_id);
        EXPECT_EQ(*store->comment_action(action.action_id), action.to_json());
        EXPECT_EQ(store->comment_action_delivery(action.action_id)->state, "pending");
        if (action.action == "reply") {
            EXPECT_EQ(action.reply_text, "Thanks, fixed.");
        }
    });
    EXPECT_EQ(message, c.message);
    // A success journals exactly one action row; a refusal journals none.
    EXPECT_EQ(count_rows(*store, "comment_actions"), message.empty() ? 1 : 0);
}

// Only reply takes text and a reply id. Empty text counts as none for the other verbs, a single
// space does not, and reply text made only of whitespace is refused after trimming.
INSTANTIATE_TEST_SUITE_P(Actions, AuthorActions,
    ::testing::Values(ActionCase { "reply_trimmed", "reply", "  Thanks, fixed.\n", true, "" },
        ActionCase { "resolve", "resolve", std::nullopt, false, "" },
        ActionCase { "dismiss_with_empty_text", "dismiss", "", false, "" },
        ActionCase { "resolve_with_text", "resolve", " ", false, "This comment action does not accept a text payload" },
        ActionCase { "reopen_with_reply_id", "reopen", std::nullopt, true, "Only reply actions may contain a reply ID" },
        ActionCase { "reply_without_reply_id", "reply", "Thanks", false,
            "Reply actions require the existing local reply ID" },
        ActionCase { "reply_without_text", "reply", std::nullopt, true, "Reply text is required" },
        ActionCase { "reply_blank", "reply", "  \n", true, "Invalid text or text length" },
        ActionCase { "unknown_verb", "accept", std::nullopt, false, "Unknown comment action" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ReaderServiceTest, ActionsOnUnknownOrForeignCommentsAreRefused)
{
    EXPECT_EQ(failure_of([&] { service->prepare_comment_action(uid(), "resolve"); }), "Unknown reader comment");
    // A malformed id fails its format check before any lookup, with a different message from a
    // well-formed but unknown id.
    EXPECT_EQ(failure_of([&] { service->prepare_comment_action("nope", "resolve"); }), "Invalid identifier");
    // A comment journaled by another installation's snapshot.
    const Snapshot snapshot = push(ann, "Words to comment on.");
    const std::string comment = service->receive_comment(ann, annotation(snapshot, 0, 5));
    {
        sql::Database database = store->connect();
        // Dropping immutable_snapshot first lets the UPDATE rewrite the author of every snapshot,
        // so the comment's snapshot now names a foreign author id.
        database.execute("DROP TRIGGER immutable_snapshot");
        database.prepare("UPDATE snapshots SET author = ?").bind(1, uid()).run();
    }
    EXPECT_EQ(failure_of([&] { service->prepare_comment_action(comment, "resolve"); }),
        "Reader comment belongs to another author identity");
}

TEST_F(ReaderServiceTest, NoteRowsListTheDocumentsCommentsOldestFirst)
{
    const Snapshot snapshot = push(ann, "Alpha beta gamma.");
    const Json first = annotation(snapshot, 0, 5, "First thought.");
    const Json second = annotation(snapshot, 6, 10, "Second thought.");
    service->receive_comment(ann, first);
    service->receive_comment(ann, second);
    const std::string reply = uid();
    service->receive_reply(ann, reply_envelope(second, reply, "More."));

    // Rows come oldest first. Text is a heading with the reader's name, then the comment. A reader
    // reply switches status from open to reader_replied and sets latestReaderReply to that reply's
    // id.
    const std::vector<Json> rows = service->note_rows(DOCUMENT);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["id"], first["comment_id"]);
    EXPECT_EQ(rows[0]["type"], "reader_comment");
    EXPECT_EQ(rows[0]["text"], "Reader Comment · Ann\nFirst thought.");
    EXPECT_EQ(rows[0]["status"], "open");
    EXPECT_TRUE(rows[0]["latestReaderReply"].is_null());
    EXPECT_EQ(rows[0]["replies"], Json::array());
    EXPECT_EQ(rows[1]["status"], "reader_replied");
    EXPECT_EQ(rows[1]["latestReaderReply"], reply);
    EXPECT_EQ(rows[1]["annotation"]["comment"], "Second thought.");
    // An unknown document yields no rows rather than an error.
    EXPECT_TRUE(service->note_rows(uid()).empty());
}

// The window keeps its rows between refreshes; a reply that changes a stored
// comment, a new comment and a damaged record must all show up in the update.
TEST_F(ReaderServiceTest, UpdatedNoteRowsFollowTheJournal)
{
    const Snapshot snapshot = push(ann, "Alpha beta gamma delta.");
    const Json first = annotation(snapshot, 0, 5, "First thought.");
    const Json second = annotation(snapshot, 6, 10, "Second thought.");
    service->receive_comment(ann, first);
    service->receive_comment(ann, second);
    // The cache lives across calls, and update_note_rows refreshes it in place.
    reader::ReaderService::NoteRowCache cache;
    service->update_note_rows(DOCUMENT, cache);
    ASSERT_EQ(cache.rows.size(), 2u);
    cache.rows[0]["marked"] = true; // stands for what the window adds to a kept row

    const std::string reply = uid();
    service->receive_reply(ann, reply_envelope(second, reply, "More."));
    const Json third = annotation(snapshot, 11, 16, "Third thought.");
    service->receive_comment(ann, third);
    service->update_note_rows(DOCUMENT, cache);
    ASSERT_EQ(cache.rows.size(), 3u);
    // Row 0 keeps its added flag because its comment did not change; the replied comment's row is
    // rebuilt, and the new comment is appended.
    EXPECT_EQ(cache.rows[0].value("marked", false), true) << "an unchanged comment keeps its row";
    EXPECT_EQ(cache.rows[1]["latestReaderReply"], reply);
    EXPECT_EQ(cache.rows[2]["id"], third["comment_id"]);
    // Apart from what the window added to kept rows, the updated cache equals a fresh note_rows
    // result.
    EXPECT_EQ(cache.rows, [&] {
        std::vector<Json> fresh = service->note_rows(DOCUMENT);
        fresh[0]["marked"] = true;
        return fresh;
    }());

    {
        sql::Database database = store->connect();
        // An unparseable payload for the first comment removes its row at the next update, while
        // the store still counts all three comments.
        database.prepare("UPDATE comments SET payload = '{' WHERE id = ?")
            .bind(1, first["comment_id"].get<std::string>())
            .run();
    }
    service->update_note_rows(DOCUMENT, cache);
    ASSERT_EQ(cache.rows.size(), 2u);
    EXPECT_EQ(cache.rows[0]["id"], second["comment_id"]);
    EXPECT_EQ(store->comment_counts().comments, 3);
}

TEST(ThreadRevision, MatchesTheIndependentSpellingByteForByte)
{
    // The golden file lists cases, each with a record, its expected spaced ASCII text and its
    // expected revision.
    QFile file(QStringLiteral(OMBRINE_TEST_DATA "/reader/thread_revision_golden.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json cases = Json::parse(file.readAll().toStdString());
    ASSERT_FALSE(cases.empty());
    for (const Json &c : cases) {
        SCOPED_TRACE(c["name"].get<std::string>());
        // The text is compared before the revision, so a failure shows whether formatting or
        // hashing differs.
        EXPECT_EQ(spaced_ascii_json(c["record"]), c["text"].get<std::string>());
        ThreadHistoryItem item;
        item.original = c["record"]["original"];
        for (const Json &reply : c["record"]["replies"])
            item.replies.push_back({ reply["reply_id"], reply["sender_id"], reply["text"], reply["created_at"],
                reply["delivery_status"] });
        EXPECT_EQ(ReaderService::thread_revision(item), c["revision"].get<std::string>());
    }
}

} // namespace
