/*
 * Checks the reader protocol's record parsers and validators with table-driven cases. These cover
 * Annotation, CommentAction and ReplyEnvelope parsing, timestamp, identifier and UTF-16 slice
 * validation, and strict JSON intake. Each table starts from a valid value, applies one change and
 * compares the message that failure_of captures, where an empty string means the call succeeded.
 * Annotations are also checked against fixed_snapshot. Its text puts an emoji before the quoted
 * passage, so UTF-16 units and code points differ there.
 */
#include "reader_integration/protocol.h"
#include "reader_integration/records.h"
#include "reader_integration/strict_json.h"

#include "reader_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ombrine;
using namespace ombrine::reader;
using ombrine::reader::test::failure_of;

namespace {

// Canonical lowercase UUIDs. The annotation, action and envelope all use these ids, so identity
// checks pass unless a case changes one of them.
const std::string SNAPSHOT = "11111111-2222-4333-8444-555555555555";
const std::string READER = "33333333-4444-4555-8666-777777777777";
const std::string AUTHOR = "44444444-5555-4666-8777-888888888888";
const std::string COMMENT = "0f1e2d3c-4b5a-4968-8776-655443322110";

// "there" follows an emoji, so it starts at UTF-16 offset 6 (code point 5).
const Json &fixed_snapshot()
{
    // Static, so the returned reference stays valid across calls.
    static const Json snapshot { { "snapshot_id", SNAPSHOT }, { "document_id", test::DOCUMENT }, { "reader_id", READER },
        { "content", "Hi 😀 there, friend. The end." }, { "selection_range", nullptr } };
    return snapshot;
}

Json valid_annotation()
{
    // Offsets 6 to 11 cover "there" in UTF-16 units. text_before holds everything before it, and
    // text_after runs to the end of the 29-unit content.
    return Json { { "comment_id", COMMENT }, { "snapshot_id", SNAPSHOT }, { "document_id", test::DOCUMENT },
        { "reader_id", READER }, { "selected_text", "there" }, { "start_offset", 6 }, { "end_offset", 11 },
        { "text_before", "Hi 😀 " }, { "text_after", ", friend. The end." }, { "comment", "Lovely." },
        { "created_at", "2026-01-01T10:00:00Z" }, { "status", "sending" } };
}

Json valid_action()
{
    // A resolve action, with a null reply_id and an empty reply_text.
    return Json { { "action_id", "99999999-8888-4777-8666-555555555555" }, { "comment_id", COMMENT },
        { "snapshot_id", SNAPSHOT }, { "document_id", test::DOCUMENT }, { "reader_id", READER }, { "author_id", AUTHOR },
        { "action", "resolve" }, { "created_at", "2026-01-01T10:00:00+00:00" }, { "reply_id", nullptr },
        { "reply_text", "" } };
}

Json valid_reply_action()
{
    // A reply action needs both a reply_id and reply text that is not blank.
    Json action = valid_action();
    action["action"] = "reply";
    action["reply_id"] = "77777777-8888-4999-8aaa-bbbbbbbbbbbb";
    action["reply_text"] = "Thank you!";
    return action;
}

Json valid_envelope()
{
    // The sender is READER with sender_type reader, matching the reader id passed to
    // ReplyEnvelope::parse.
    return Json { { "reader_id", READER }, { "comment_id", COMMENT }, { "document_id", test::DOCUMENT },
        { "snapshot_id", SNAPSHOT },
        { "reply", { { "text", "I meant the second line." }, { "reply_id", "77777777-8888-4999-8aaa-bbbbbbbbbbbb" },
                       { "sender_id", READER }, { "created_at", "2026-01-01T10:00:00-05:00" },
                       { "sender_type", "reader" }, { "delivery_status", "sending" } } } };
}

enum class Record { Annotation, Action, Reply };

struct MessageCase
{
    const char *name;
    Record record;
    std::function<void(Json &)> change;
    const char *message; // "" when accepted
};

class RecordMessages : public ::testing::TestWithParam<MessageCase>
{};

TEST_P(RecordMessages, EachInputGivesItsExactMessage)
{
    const MessageCase &c = GetParam();
    // Reply cases start from the envelope, not from an action.
    Json value = c.record == Record::Annotation ? valid_annotation()
        : c.record == Record::Action            ? valid_action()
                                                : valid_envelope();
    // A null change tests the record as it stands.
    if (c.change)
        c.change(value);
    const std::string message = failure_of([&] {
        switch (c.record) {
        case Record::Annotation:
            // Parsing checks fields and formats; validate_against produces the messages that
            // mention the snapshot.
            Annotation::parse(value).validate_against(fixed_snapshot());
            break;
        case Record::Action:
            CommentAction::parse(value);
            break;
        case Record::Reply:
            // READER is the reader the envelope is expected to come from.
            ReplyEnvelope::parse(value, READER);
            break;
        }
    });
    EXPECT_EQ(message, c.message);
}

// Lets a case's lambda modify the nested reply object in place.
Json &at(Json &value, const char *key)
{
    return value[key];
}

// Each name becomes the test name, and message is the exact text expected, empty when the record
// is accepted.
INSTANTIATE_TEST_SUITE_P(Records, RecordMessages,
    ::testing::Values(
        MessageCase { "annotation_after_emoji_counts_two_units", Record::Annotation, nullptr, "" },
        MessageCase { "annotation_offsets_in_code_points_miss", Record::Annotation,
            [](Json &v) {
                // 5 and 10 are the passage's offsets in code points, not in UTF-16 units, so they
                // miss it.
                v["start_offset"] = 5;
                v["end_offset"] = 10;
            },
            "Annotation does not match the authoritative snapshot" },
        MessageCase { "annotation_cutting_the_emoji", Record::Annotation,
            [](Json &v) {
                // Unit 4 is the second half of the emoji's surrogate pair, so a passage cannot
                // start there.
                v["start_offset"] = 4;
                v["selected_text"] = "😀 there";
            },
            "Annotation does not match the authoritative snapshot" },
        MessageCase { "annotation_ids_in_capitals_and_braces", Record::Annotation,
            [](Json &v) {
                // Braced capitals, and a urn:uuid prefix without hyphens, both still parse as the
                // same UUIDs.
                v["comment_id"] = "{0F1E2D3C-4B5A-4968-8776-655443322110}";
                v["reader_id"] = "urn:uuid:33333333444445558666777777777777";
            },
            "" },
        MessageCase { "annotation_extra_key", Record::Annotation, [](Json &v) { v["reader_name"] = "Ann"; },
            "Invalid annotation fields" },
        MessageCase { "annotation_missing_key", Record::Annotation, [](Json &v) { v.erase("status"); },
            "Invalid annotation fields" },
        MessageCase { "annotation_not_an_object", Record::Annotation, [](Json &v) { v = Json::array({ v }); },
            "Invalid annotation fields" },
        MessageCase { "annotation_id_not_text", Record::Annotation, [](Json &v) { v["snapshot_id"] = 7; },
            "Expected an identifier" },
        MessageCase { "annotation_id_not_uuid", Record::Annotation, [](Json &v) { v["document_id"] = "../../etc"; },
            "Invalid identifier" },
        MessageCase { "annotation_blank_comment", Record::Annotation, [](Json &v) { v["comment"] = " \n\t\u3000"; },
            "Invalid text or text length" },
        MessageCase { "annotation_comment_too_long", Record::Annotation,
            [](Json &v) { v["comment"] = std::string(20001, 'x'); }, "Invalid text or text length" },
        MessageCase { "annotation_comment_at_limit_in_code_points", Record::Annotation,
            [](Json &v) {
                // 20000 emoji are 20000 code points but 40000 UTF-16 units and are accepted, while
                // 20001 ASCII characters are refused, so the comment limit counts code points.
                std::string emoji;
                for (int i = 0; i < 20000; ++i)
                    emoji += "😀";
                v["comment"] = emoji;
            },
            "" },
        MessageCase { "annotation_context_too_long", Record::Annotation,
            [](Json &v) { v["text_before"] = std::string(65, 'x'); }, "Invalid text or text length" },
        MessageCase { "annotation_text_with_encoded_surrogate", Record::Annotation,
            [](Json &v) { v["comment"] = std::string("bad \xed\xa0\x80 half"); }, "Invalid text or text length" },
        MessageCase { "annotation_timestamp_without_offset", Record::Annotation,
            [](Json &v) { v["created_at"] = "2026-01-01T10:00:00"; }, "Timestamp must include timezone" },
        MessageCase { "annotation_timestamp_not_a_date", Record::Annotation,
            [](Json &v) { v["created_at"] = "yesterday at noon"; }, "Invalid timestamp" },
        MessageCase { "annotation_timestamp_too_long", Record::Annotation,
            [](Json &v) { v["created_at"] = "2026-01-01T10:00:00" + std::string(50, '0') + "Z"; },
            "Invalid text or text length" },
        MessageCase { "annotation_unknown_status", Record::Annotation, [](Json &v) { v["status"] = "read"; },
            "Unknown feedback status" },
        MessageCase { "annotation_offset_true", Record::Annotation, [](Json &v) { v["start_offset"] = true; },
            "Invalid offsets" },
        MessageCase { "annotation_offset_one_point_zero", Record::Annotation, [](Json &v) { v["end_offset"] = 11.0; },
            "Invalid offsets" },
        MessageCase { "annotation_offset_as_text", Record::Annotation, [](Json &v) { v["start_offset"] = "6"; },
            "Invalid offsets" },
        MessageCase { "annotation_empty_passage", Record::Annotation, [](Json &v) { v["end_offset"] = 6; },
            "Select a nonempty passage" },
        MessageCase { "annotation_negative_start", Record::Annotation, [](Json &v) { v["start_offset"] = -1; },
            "Select a nonempty passage" },
        MessageCase { "annotation_empty_quote_over_a_passage", Record::Annotation,
            [](Json &v) { v["selected_text"] = ""; }, "Annotation does not match the authoritative snapshot" },
        MessageCase { "annotation_wrong_context", Record::Annotation, [](Json &v) { v["text_after"] = ", enemy."; },
            "Annotation does not match the authoritative snapshot" },
        MessageCase { "annotation_past_the_end", Record::Annotation,
            [](Json &v) {
                // 40 to 45 lies past the end of the 29-unit content.
                v["start_offset"] = 40;
                v["end_offset"] = 45;
            },
            "Annotation does not match the authoritative snapshot" },
        MessageCase { "annotation_other_reader", Record::Annotation,
            [](Json &v) { v["reader_id"] = "55555555-6666-4777-8888-999999999999"; },
            "Annotation identity does not match snapshot" },

        MessageCase { "action_resolve", Record::Action, nullptr, "" },
        MessageCase { "action_reply", Record::Action, [](Json &v) { v = valid_reply_action(); }, "" },
        MessageCase { "action_resolve_with_reply_text", Record::Action, [](Json &v) { v["reply_text"] = " "; },
            "Only reply actions may contain reply text" },
        MessageCase { "action_resolve_with_reply_id", Record::Action,
            [](Json &v) { v["reply_id"] = "77777777-8888-4999-8aaa-bbbbbbbbbbbb"; },
            "Only reply actions may contain a reply ID" },
        MessageCase { "action_reply_without_reply_id", Record::Action,
            [](Json &v) {
                v = valid_reply_action();
                // A reply action with a null reply_id fails when the identifier is read.
                v["reply_id"] = nullptr;
            },
            "Expected an identifier" },
        MessageCase { "action_reply_blank_text", Record::Action,
            [](Json &v) {
                v = valid_reply_action();
                // Reply text made only of whitespace counts as blank.
                v["reply_text"] = "   ";
            },
            "Invalid text or text length" },
        MessageCase { "action_unknown_verb", Record::Action, [](Json &v) { v["action"] = "delete"; },
            "Unknown comment action" },
        MessageCase { "action_extra_key", Record::Action, [](Json &v) { v["note"] = ""; },
            "Invalid comment action fields" },
        MessageCase { "action_naive_time", Record::Action, [](Json &v) { v["created_at"] = "2026-01-01 10:00"; },
            "Timestamp must include timezone" },

        MessageCase { "reply_envelope", Record::Reply, nullptr, "" },
        MessageCase { "reply_envelope_extra_key", Record::Reply, [](Json &v) { v["protocol"] = 1; },
            "Invalid reply envelope" },
        MessageCase { "reply_extra_field", Record::Reply, [](Json &v) { at(v, "reply")["id"] = "x"; },
            "Invalid reply fields" },
        MessageCase { "reply_other_reader", Record::Reply,
            [](Json &v) { v["reader_id"] = "55555555-6666-4777-8888-999999999999"; }, "Reply sender mismatch" },
        MessageCase { "reply_sent_as_author", Record::Reply, [](Json &v) { at(v, "reply")["sender_type"] = "author"; },
            "Reply sender mismatch" },
        MessageCase { "reply_other_sender", Record::Reply,
            [](Json &v) { at(v, "reply")["sender_id"] = "55555555-6666-4777-8888-999999999999"; },
            "Reply sender mismatch" },
        MessageCase { "reply_sender_in_capitals", Record::Reply,
            [](Json &v) { at(v, "reply")["sender_id"] = "{33333333444445558666777777777777}"; }, "" },
        MessageCase { "reply_unknown_delivery_status", Record::Reply,
            [](Json &v) { at(v, "reply")["delivery_status"] = "read"; }, "Invalid reply delivery status" },
        MessageCase { "reply_blank_text", Record::Reply, [](Json &v) { at(v, "reply")["text"] = "\n"; },
            "Invalid text or text length" }),
    [](const auto &info) { return std::string(info.param.name); });

struct TimestampCase
{
    const char *name;
    const char *value;
    const char *message;
};

class Timestamps : public ::testing::TestWithParam<TimestampCase>
{};

TEST_P(Timestamps, RequireADateTimeWithAnOffset)
{
    // The string is passed to timestamp as Json; failure_of returns its message, or an empty
    // string on success.
    EXPECT_EQ(failure_of([&] { timestamp(Json(GetParam().value)); }), GetParam().message);
}

// The offset may be Z, may be written with or without a colon, or may give hours only, and a space
// may replace T. Impossible dates, hour 24 and a full-day offset are invalid, a date alone lacks a
// zone, and whitespace fails as blank text.
INSTANTIATE_TEST_SUITE_P(Validators, Timestamps,
    ::testing::Values(TimestampCase { "zulu", "2026-01-01T10:00:00Z", "" },
        TimestampCase { "offset_with_fraction", "2026-01-01T10:00:00.123456+05:30", "" },
        TimestampCase { "compact_offset", "2026-01-01T10:00-0800", "" },
        TimestampCase { "space_separator", "2026-01-01 10:00:00+00", "" },
        TimestampCase { "leap_day", "2024-02-29T00:00:00Z", "" },
        TimestampCase { "not_a_leap_year", "2026-02-29T00:00:00Z", "Invalid timestamp" },
        TimestampCase { "hour_24", "2026-01-01T24:00:00Z", "Invalid timestamp" },
        TimestampCase { "offset_of_a_day", "2026-01-01T10:00:00+24:00", "Invalid timestamp" },
        TimestampCase { "date_only", "2026-01-01", "Timestamp must include timezone" },
        TimestampCase { "trailing_text", "2026-01-01T10:00:00Zulu", "Invalid timestamp" },
        TimestampCase { "blank", "  ", "Invalid text or text length" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Identifiers, EverySpellingBecomesTheCanonicalForm)
{
    // Every accepted spelling maps to this lowercase, hyphenated form with no wrapping.
    const std::string canonical = "0f1e2d3c-4b5a-4968-8776-655443322110";
    for (const char *spelling : { "0f1e2d3c-4b5a-4968-8776-655443322110", "0F1E2D3C-4B5A-4968-8776-655443322110",
             "{0f1e2d3c-4b5a-4968-8776-655443322110}", "urn:uuid:0f1e2d3c-4b5a-4968-8776-655443322110",
             "0f1e2d3c4b5a49688776655443322110" })
        EXPECT_EQ(identifier(Json(spelling)), canonical) << spelling;
    // Annotation::parse also stores comment_id in canonical form, even when it arrives braced, in
    // capitals and without hyphens.
    EXPECT_EQ(Annotation::parse([] {
        Json v = valid_annotation();
        v["comment_id"] = "{0F1E2D3C4B5A49688776655443322110}";
        return v;
    }())
                  .comment_id,
        canonical);
}

struct SliceCase
{
    const char *name;
    Json start;
    Json end;
    const char *expected; // nullptr when refused
};

class Utf16Slices : public ::testing::TestWithParam<SliceCase>
{};

TEST_P(Utf16Slices, CountUnitsAndNeverCutAPair)
{
    const SliceCase &c = GetParam();
    // 'a' is 1 unit, the emoji 2, and 'b' and 'é' 1 each, giving 5 units.
    const std::string text = "a😀bé";
    ASSERT_EQ(utf16_length(text), 5);
    // A null expected value means the slice must be refused.
    if (c.expected) {
        EXPECT_EQ(utf16_slice(text, c.start, c.end), c.expected);
    } else {
        EXPECT_EQ(failure_of([&] { utf16_slice(text, c.start, c.end); }), "Invalid selection range");
    }
}

// Ranges that cut inside the emoji, run past 5, are reversed or negative, and offsets given as a
// boolean or a float are all refused; 5 to 5 gives an empty slice.
INSTANTIATE_TEST_SUITE_P(Validators, Utf16Slices,
    ::testing::Values(SliceCase { "emoji", Json(1), Json(3), "😀" }, SliceCase { "after_emoji", Json(3), Json(5), "bé" },
        SliceCase { "empty_at_end", Json(5), Json(5), "" }, SliceCase { "cut_pair_start", Json(2), Json(4), nullptr },
        SliceCase { "cut_pair_end", Json(0), Json(2), nullptr }, SliceCase { "past_end", Json(0), Json(6), nullptr },
        SliceCase { "reversed", Json(3), Json(1), nullptr }, SliceCase { "negative", Json(-1), Json(1), nullptr },
        SliceCase { "boolean", Json(true), Json(3), nullptr }, SliceCase { "float", Json(1.0), Json(3), nullptr }),
    [](const auto &info) { return std::string(info.param.name); });

struct IntakeCase
{
    const char *name;
    std::string bytes;
    bool accepted;
};

class StrictIntake : public ::testing::TestWithParam<IntakeCase>
{};

TEST_P(StrictIntake, RefusesWhatCouldMisleadOrExhaust)
{
    const IntakeCase &c = GetParam();
    // Every refusal must carry exactly the message the caller passed in.
    const std::string message = failure_of([&] { parse_strict_json(c.bytes, "Invalid Reader request"); });
    EXPECT_EQ(message, c.accepted ? "" : "Invalid Reader request");
}

std::string nested(int depth)
{
    // Builds `depth` nested empty arrays; for example, 2 gives [[]].
    return std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']');
}

// Duplicate keys are refused even when their values are equal or when they are nested. Depth 64
// passes and 65 fails, and integers must fit a signed 64-bit value. UTF-8 must be valid and not
// overlong, escaped surrogates must come in pairs, and trailing text, NaN and empty input are all
// refused.
INSTANTIATE_TEST_SUITE_P(Intake, StrictIntake,
    ::testing::Values(IntakeCase { "plain_object", R"({"a": [1, 2.5, true, null, "x"]})", true },
        IntakeCase { "duplicate_key", R"({"a": 1, "a": 1})", false },
        IntakeCase { "nested_duplicate_key", R"({"a": {"b": 1, "b": 2}})", false },
        IntakeCase { "depth_64", nested(64), true }, IntakeCase { "depth_65", nested(65), false },
        IntakeCase { "depth_a_million", nested(1000000), false },
        IntakeCase { "largest_integer", "9223372036854775807", true },
        IntakeCase { "integer_past_64_bits", "9223372036854775808", false },
        IntakeCase { "huge_integer", "123456789012345678901234567890", false },
        IntakeCase { "smallest_integer", "-9223372036854775808", true },
        IntakeCase { "float_overflow", "1e400", false }, IntakeCase { "invalid_utf8", "\"\xff\xfe\"", false },
        IntakeCase { "overlong_utf8", "\"\xc0\xaf\"", false },
        IntakeCase { "lone_high_surrogate", R"("\ud800")", false },
        IntakeCase { "lone_low_surrogate", R"("\udc00 x")", false },
        IntakeCase { "surrogate_pair", R"("\ud83d\ude00")", true }, IntakeCase { "trailing_text", "{} {}", false },
        IntakeCase { "nan", "NaN", false }, IntakeCase { "empty", "", false }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(StrictIntakeKinds, KeepsIntegersFloatsAndBooleansApart)
{
    // 18446744073 needs more than 32 bits but still stays an integer.
    const Json value = parse_strict_json(R"({"i": 1, "f": 1.0, "b": true, "big": 18446744073})", "bad");
    // 1 and 1.0 keep distinct kinds, so a float can be told apart from an integer of the same
    // value.
    EXPECT_TRUE(value["i"].is_number_integer());
    EXPECT_TRUE(value["f"].is_number_float());
    EXPECT_TRUE(value["b"].is_boolean());
    EXPECT_EQ(value["big"].get<std::int64_t>(), 18446744073LL);
}

} // namespace
