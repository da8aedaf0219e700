/*
 * Feeds arbitrary bytes through strict JSON parsing and then into one reader record parser, chosen
 * at build time by READER_RECORD. Annotations are also checked against a fixed snapshot and
 * serialised again, comment actions are serialised again, and reply envelopes are checked against
 * the reader id shared with that snapshot. UserError is caught as an expected rejection, so any
 * other exception or crash reaches the fuzzer.
 */
#include "reader_integration/records.h"
#include "reader_integration/strict_json.h"

#include "common/errors.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace ombrine;
using namespace ombrine::reader;

namespace {

const std::string READER = "33333333-4444-4555-8666-777777777777";

const Json &fixed_snapshot()
{
    // Built once on first use. Its reader_id is READER, the same id passed to ReplyEnvelope::parse
    // below.
    static const Json snapshot { { "snapshot_id", "11111111-2222-4333-8444-555555555555" },
        { "document_id", "22222222-3333-4444-8555-666666666666" }, { "reader_id", READER },
        { "content", "Hi 😀 there, friend.\nThe end of a short passage, with é and 𝄞." },
        { "selection_range", nullptr } };
    return snapshot;
}

} // namespace

// Whatever a device sends, the record either parses or fails with a writer's
// error. READER_RECORD picks the record: one source, three targets.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    try {
        // Bytes that are not strict JSON end here with a UserError, before any record parser runs.
        const Json value = parse_strict_json(bytes, "Invalid Reader request");
        switch (READER_RECORD) {
        case 0: {
            const Annotation annotation = Annotation::parse(value);
            annotation.validate_against(fixed_snapshot());
            (void)annotation.to_json();
            break;
        }
        case 1:
            (void)CommentAction::parse(value).to_json();
            break;
        default:
            (void)ReplyEnvelope::parse(value, READER);
        }
    } catch (const UserError &) {
    }
    return 0;
}
