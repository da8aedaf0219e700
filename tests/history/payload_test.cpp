/*
 * Tests the history payload format. pack turns a Project into a zlib-compressed canonical JSON
 * record. unpack checks a payload against a stored checksum and an expected project id before
 * rebuilding the Project, and throws a UserError with a fixed message for each kind of damage. The
 * local zlib helpers build payloads by hand, so damage can be placed after the checksum is taken,
 * or given a fresh checksum so that a later check must catch it. Further tests cover the
 * manuscript view, the fingerprint and the plain text view.
 */
#include "history_fixtures.h"

#include "history/views.h"
#include "../model/fixtures.h"

#include "common/errors.h"

#include <QRegularExpression>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace ombrine;
using namespace ombrine::history;
using ombrine::test::sample_project;

namespace {

std::string project_id(const Project &project)
{
    return project.manifest["projectId"].get<std::string>();
}

QByteArray deflate(const QByteArray &bytes)
{
    // compressBound gives the worst-case output size for this input. compress2 writes the real
    // size back into `size`, and the resize trims the buffer to it.
    uLongf size = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(bytes.constData()),
        uLong(bytes.size()), 6);
    out.resize(qsizetype(size));
    return out;
}

// A zlib stream of `size` zero bytes, made without holding them in memory.
QByteArray zeros_stream(qint64 size)
{
    z_stream stream {};
    // Level 1 is enough here, because long runs of zeros compress to very little even at the
    // fastest level.
    deflateInit(&stream, 1);
    const QByteArray chunk(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    // Feeds 1 MiB chunks, and the last one is sent with Z_FINISH; that last chunk may be shorter
    // than the others, or empty. For 2.5 MiB the takes are 1 MiB, 1 MiB and 0.5 MiB, and the third
    // finishes the stream. For size 0 the only take is empty and finishes at once.
    for (qint64 left = size; left >= 0;) {
        const qint64 take = std::min<qint64>(left, chunk.size());
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(chunk.constData()));
        stream.avail_in = uInt(take);
        left -= take;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled 64 KiB buffer means deflate may have more output waiting, so the
        // loop drains it until a pass leaves room.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH)
            break;
    }
    deflateEnd(&stream);
    return out;
}

QByteArray inflate_all(const QByteArray &payload)
{
    z_stream stream {};
    inflateInit(&stream);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(payload.constData()));
    stream.avail_in = uInt(payload.size());
    QByteArray out;
    char buffer[1 << 16];
    int code = Z_OK;
    // inflate returns Z_OK while it makes progress. The loop stops on Z_STREAM_END or on any error
    // code and keeps whatever was produced, so damaged input gives a partial result rather than a
    // throw.
    while (code == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        code = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    inflateEnd(&stream);
    return out;
}

TEST(Payload, RoundTripsTheRecordWithoutManualVersions)
{
    Project project = sample_project();
    // The author snapshot in extra must not reach the payload, and the unpacked project must equal
    // the original without it.
    project.extra["author-snapshots/one.json"] = "{}";
    const QByteArray payload = pack(project);
    EXPECT_EQ(payload.left(2), QByteArray("\x78\x9c", 2)); // zlib header, default-level family

    const Json record = Json::parse(inflate_all(payload).toStdString());
    EXPECT_EQ(record["extra"]["custom/unknown.bin"], "AAEC/w==");
    EXPECT_FALSE(record["extra"].contains("author-snapshots/one.json"));
    // Re-encoding the parsed record reproduces the inflated bytes exactly, so pack writes the one
    // form that encoded produces.
    EXPECT_EQ(encoded(record), inflate_all(payload)); // canonical JSON

    Project expected = project;
    expected.extra.erase("author-snapshots/one.json");
    EXPECT_EQ(unpack(payload, payload_checksum(payload), project_id(project)), expected);
}

struct Damage
{
    // Also used as the test-name suffix by the name generator at the end of the instantiation.
    const char *name;
    // Returns the damaged payload and the checksum stored beside it.
    std::pair<QByteArray, std::string> (*make)(const Project &project);
    // Expected text of the UserError that unpack throws.
    const char *message;
};

// Pairs a payload with its own checksum, so the checksum comparison passes and the damage must be
// caught by a later check.
std::pair<QByteArray, std::string> consistent(QByteArray payload)
{
    return { payload, payload_checksum(payload) };
}

Json record_of(const Project &project)
{
    return Json::parse(inflate_all(pack(project)).toStdString());
}

class DamagedPayload : public ::testing::TestWithParam<Damage>
{
};

TEST_P(DamagedPayload, IsRefusedWithItsMessage)
{
    const Project project = sample_project();
    const auto [payload, checksum] = GetParam().make(project);
    try {
        unpack(payload, checksum, project_id(project));
        FAIL() << "accepted a damaged payload";
    } catch (const UserError &error) {
        EXPECT_EQ(error.message().toStdString(), GetParam().message);
    }
}

// Each case damages a payload built from the sample project. Every case except flipped_byte passes
// the checksum, so the refusal comes from inflating, the size limit, JSON, base64, the record's
// shape or the project id. A stream chopped by 20 bytes and one of MAX_UNPACKED_BYTES + 1 zeros
// both expect TOO_LARGE.
INSTANTIATE_TEST_SUITE_P(History, DamagedPayload,
    ::testing::Values(Damage { "flipped_byte",
                          [](const Project &p) {
                              QByteArray payload = pack(p);
                              const std::string checksum = payload_checksum(payload);
                              // The checksum was taken before the flip, so the stored checksum no
                              // longer matches the payload.
                              payload[payload.size() / 2] = char(payload[payload.size() / 2] ^ 0x01);
                              return std::pair { payload, checksum };
                          },
                          INTEGRITY_FAILED },
        Damage { "flipped_byte_with_matching_checksum",
            [](const Project &p) {
                QByteArray payload = pack(p);
                // The checksum is recomputed after the flip, so the refusal must come from the
                // corrupt stream itself.
                payload[10] = char(payload[10] ^ 0xff);
                return consistent(payload);
            },
            INTEGRITY_FAILED },
        Damage { "truncated_stream", [](const Project &p) { return consistent(pack(p).chopped(20)); }, TOO_LARGE },
        Damage { "inflates_past_the_limit",
            [](const Project &) { return consistent(zeros_stream(MAX_UNPACKED_BYTES + 1)); }, TOO_LARGE },
        Damage { "not_json", [](const Project &) { return consistent(deflate("{\"manifest\":")); }, INTEGRITY_FAILED },
        Damage { "invalid_base64",
            [](const Project &p) {
                Json record = record_of(p);
                // '*' is outside the base64 alphabet, so decoding this extra entry fails even
                // though the JSON and the checksum are valid.
                record["extra"]["custom/unknown.bin"] = "AA*C/w==";
                return consistent(deflate(encoded(record)));
            },
            INTEGRITY_FAILED },
        Damage { "blocks_not_a_list",
            [](const Project &p) {
                Json record = record_of(p);
                // blocks as an object instead of an array is still valid JSON but is refused as an
                // integrity failure.
                record["blocks"] = Json::object();
                return consistent(deflate(encoded(record)));
            },
            INTEGRITY_FAILED },
        Damage { "another_project",
            [](const Project &p) {
                Project other = p;
                // A fresh projectId with a matching checksum isolates the comparison with the
                // expected id, which gives OTHER_DOCUMENT.
                other.manifest["projectId"] = uid();
                return consistent(pack(other));
            },
            OTHER_DOCUMENT }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Payload, RecordThatBreaksTheProjectRulesGivesTheRuleMessage)
{
    Project project = sample_project();
    Json record = record_of(project);
    // The payload itself is sound, so only the project rules reject the unknown block type, and
    // their message comes through unchanged.
    record["blocks"][0]["type"] = "hologram";
    const QByteArray payload = deflate(encoded(record));
    try {
        unpack(payload, payload_checksum(payload), project_id(project));
        FAIL();
    } catch (const UserError &error) {
        EXPECT_EQ(error.message(), "This document contains an unsupported block type; original preserved");
    }
}

TEST(Payload, StreamJustAtTheLimitIsNotRefusedForItsSize)
{
    // Exactly the limit inflates; it then fails as JSON, not as too large.
    const QByteArray payload = zeros_stream(MAX_UNPACKED_BYTES);
    try {
        // Together with inflates_past_the_limit this makes the limit inclusive: MAX_UNPACKED_BYTES
        // inflates, and one byte more gives TOO_LARGE.
        unpack(payload, payload_checksum(payload), uid());
        FAIL();
    } catch (const UserError &error) {
        EXPECT_EQ(error.message().toStdString(), INTEGRITY_FAILED);
    }
}

TEST(Views, ManuscriptLeavesOutIdsNotesAndRevisionFields)
{
    Project project = sample_project();
    project.settings["styles"] = { { "normal", { { "name", "Normal" } } } };
    project.blocks[0]["list"] = { { "kind", "bullet" } };
    project.blocks[0]["private"] = true;
    // The view drops the block id and the private field, keeps type, paragraph, runs and list, and
    // reduces a scene break to its type.
    const Json view = manuscript(project);

    EXPECT_EQ(view["blocks"][0],
        Json({ { "type", "paragraph" }, { "paragraph", Json::object() }, { "runs", project.blocks[0]["runs"] },
            { "list", { { "kind", "bullet" } } } }));
    EXPECT_EQ(view["blocks"][2], Json({ { "type", "sceneBreak" } }));
    // Settings hold exactly as many keys as LAYOUT; stylesVersion reads as null and layoutVersion
    // is absent.
    EXPECT_EQ(view["settings"].size(), LAYOUT.size());
    EXPECT_TRUE(view["settings"]["stylesVersion"].is_null());
    EXPECT_EQ(view["settings"]["styles"], project.settings["styles"]);
    EXPECT_FALSE(view["settings"].contains("layoutVersion"));
    EXPECT_EQ(view["mode"], "book");
    EXPECT_EQ(view["title"], "Untitled");

    Project renamed = project;
    renamed.blocks[0]["id"] = uid();
    renamed.notes.clear();
    renamed.tombstones.clear();
    renamed.manifest["revision"] = 7;
    renamed.manifest["revisionId"] = uid();
    renamed.settings["layoutVersion"] = "other";
    // Ids, notes, tombstones, revision, revisionId and layoutVersion leave the fingerprint
    // unchanged, while the author changes it.
    EXPECT_EQ(fingerprint(renamed), fingerprint(project));
    renamed.manifest["author"] = "Someone";
    EXPECT_NE(fingerprint(renamed), fingerprint(project));
    // The fingerprint is 64 lowercase hex digits.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(QString::fromStdString(fingerprint(project))).hasMatch());
}

TEST(Views, TextHasOneLinePerParagraphAndSkipsBreaksAndObjects)
{
    const Project project = sample_project(); // paragraph, paragraph with image and box, scene break
    // The second line holds only the text before the image and box, and the scene break adds no
    // line.
    EXPECT_EQ(text(project), QString::fromUtf8("It was a dark and stormy night; «Ærø».\nBefore "));
}

} // namespace
