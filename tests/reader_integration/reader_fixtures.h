/*
 * Shared fixtures give each reader-integration test a fresh ReaderStore and ReaderService over a
 * temporary folder, with a clock the test can move through the clock member. SetUp builds the
 * store first and then the service from it. Helpers register readers and devices directly on the
 * store, push content through the service's prepare, and build annotation and reply JSON that
 * agree with a snapshot's text. failure_of turns a refusal into its message so tests can compare
 * failures as plain strings.
 */
#pragma once

#include "reader_integration/protocol.h"
#include "reader_integration/reader_service.h"
#include "reader_integration/reader_store.h"

#include "common/errors.h"
#include "common/ids.h"
#include "common/sqlite.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace ombrine::reader::test {

// Fixed identifiers used as the document and source version of every payload built here, so tests
// can look up comments and note rows by DOCUMENT.
inline const std::string DOCUMENT = "22222222-3333-4444-8555-666666666666";
inline const std::string VERSION = "66666666-7777-4888-8999-aaaaaaaaaaaa";

// The message a call fails with, or "" when it succeeds.
inline std::string failure_of(const std::function<void()> &call)
{
    // Only UserError is caught; any other exception escapes and fails the test rather than reading
    // as an empty message.
    try {
        call();
    } catch (const UserError &error) {
        return error.what();
    }
    return {};
}

// Each count opens its own connection from the store. The table name is pasted into the SQL text,
// so callers pass only fixed table names.
inline std::int64_t count_rows(ReaderStore &store, const std::string &table)
{
    sql::Database database = store.connect();
    sql::Statement row = database.prepare("SELECT count(*) FROM " + table);
    row.step();
    return row.int64(0);
}

// A journal on a private folder with a clock the test moves.
class JournalTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The value the store's clock reports; options() captures this fixture, so a test that changes
    // clock later changes what the store sees from then on.
    double clock = 1.8e9;
    std::unique_ptr<ReaderStore> store;
    std::unique_ptr<ReaderService> service;

    QString folder() const { return dir.filePath(QStringLiteral("reader")); }
    ReaderStore::Options options()
    {
        ReaderStore::Options options;
        // The lambda reads clock on each call rather than copying it, which is what lets a test
        // move time after SetUp.
        options.clock = [this] { return clock; };
        return options;
    }
    void SetUp() override
    {
        store = std::make_unique<ReaderStore>(folder(), options());
        service = std::make_unique<ReaderService>(*store);
    }

    std::string add_reader(const std::string &email, const std::string &name = {})
    {
        return store->add_reader(email, name);
    }
    std::string add_device(const std::string &reader)
    {
        // Each device gets a fresh id, and the store is given the SHA-256 hex of that same id as
        // its last argument.
        const std::string device = uid();
        store->add_device(device, reader, "Phone", sha256_hex(device));
        return device;
    }

    static PushPayload payload(const std::string &content, const std::string &type = "whole")
    {
        PushPayload made;
        made.document_id = DOCUMENT;
        made.title = "The Quiet River";
        made.content = content;
        made.push_type = type;
        made.source_version = VERSION;
        made.author_name = "A. Writer";
        return made;
    }
    Snapshot push(const std::string &reader, const std::string &content, const std::string &type = "whole")
    {
        // prepare returns one snapshot per distinct recipient; with a single reader, at(0) is that
        // reader's snapshot and throws if none came back.
        return service->prepare(payload(content, type), { reader }).at(0);
    }

    // A valid annotation on the passage [start, end) of the snapshot.
    static Json annotation(const Snapshot &snapshot, std::int64_t start, std::int64_t end,
        const std::string &comment = "Lovely line.", std::string comment_id = {})
    {
        // A fresh id on each call keeps separate annotations distinct unless a test passes one to
        // collide on purpose.
        if (comment_id.empty())
            comment_id = uid();
        // Offsets are UTF-16 units: before is the text up to start, and its byte length splits the
        // UTF-8 content. For "The river ran on into the night." with 4 to 9, before is "The ",
        // rest begins at "river", and selected is "river".
        const std::string before = utf16_slice(snapshot.content, 0, start);
        const std::string rest = snapshot.content.substr(before.size());
        const std::string selected = utf16_slice(rest, 0, end - start);
        // text_before and text_after hold up to CONTEXT_CHARACTERS code points on each side, taken
        // from the same split as selected_text so all three line up with the offsets.
        return Json { { "comment_id", comment_id }, { "snapshot_id", snapshot.snapshot_id },
            { "document_id", snapshot.document_id }, { "reader_id", snapshot.reader_id },
            { "selected_text", selected }, { "start_offset", start }, { "end_offset", end },
            { "text_before", std::string(last_code_points(before, CONTEXT_CHARACTERS)) },
            { "text_after", std::string(first_code_points(rest.substr(selected.size()), CONTEXT_CHARACTERS)) },
            { "comment", comment }, { "created_at", "2026-01-05T15:07:00Z" }, { "status", "sending" } };
    }
    static Json reply_envelope(const Json &annotation, const std::string &reply_id, const std::string &text)
    {
        // The envelope copies the thread's identifying fields from the annotation and sends the
        // reply as that same reader, so receive_reply accepts it unless a test alters one of those
        // fields.
        return Json { { "reader_id", annotation["reader_id"] }, { "comment_id", annotation["comment_id"] },
            { "document_id", annotation["document_id"] }, { "snapshot_id", annotation["snapshot_id"] },
            { "reply", { { "text", text }, { "reply_id", reply_id }, { "sender_id", annotation["reader_id"] },
                           { "created_at", "2026-01-05T16:00:00+01:00" }, { "sender_type", "reader" },
                           { "delivery_status", "sending" } } } };
    }
};

} // namespace ombrine::reader::test
