/*
 * Tests compact JSON encoding, JSON parsing errors, random UUID generation, UTC timestamp
 * formatting and UUID spelling checks. encoded must sort object keys, keep non-ASCII text
 * unescaped, and keep 1.0 distinct from 1. parse_json must turn every kind of bad input into a
 * UserError that names the file. The UUID cases form a parameterised table with two columns:
 * whether a text parses as a UUID at all, and whether it is the one spelling allowed as a file
 * name.
 */
#include "common/errors.h"
#include "common/ids.h"
#include "common/json.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

using namespace ombrine;

TEST(Encoded, IsCompactSortedAndKeepsNonAsciiAndNumberKinds)
{
    const Json value = Json::parse(R"({"z": [1, 2.5, true, null], "a": "Ærø “quoted”", "m": {"b": 1.0, "a": 0}})");
    // Keys come out sorted at every nesting level with no spaces. The float 1.0 keeps its decimal
    // point and the integer 0 stays an integer.
    EXPECT_EQ(encoded(value).toStdString(),
              R"({"a":"Ærø “quoted”","m":{"a":0,"b":1.0},"z":[1,2.5,true,null]})");
}

TEST(Encoded, EscapesOnlyWhatJsonRequires)
{
    EXPECT_EQ(encoded(Json("tab\tquote\"back\\")).toStdString(), R"("tab\tquote\"back\\")");
    EXPECT_EQ(encoded(Json(std::string("\x01", 1))).toStdString(), R"("\u0001")");
}

TEST(ParseJson, RejectsBrokenTextAndInvalidUtf8WithTheWritersMessage)
{
    // The three bad inputs are truncated JSON, bytes that are not valid UTF-8, and empty input.
    // The text in the second argument must reappear in each error message.
    for (const QByteArray &bad : {QByteArray("{\"a\":"), QByteArray("\"\xff\xfe\""), QByteArray("")}) {
        try {
            parse_json(bad, "\"settings.json\"");
            FAIL() << "accepted " << bad.toStdString();
        } catch (const UserError &error) {
            EXPECT_NE(std::string(error.what()).find("settings.json"), std::string::npos);
            EXPECT_NE(std::string(error.what()).find("Original file was not changed."), std::string::npos);
        }
    }
}

TEST(Ids, UidIsRandomVersion4InCanonicalForm)
{
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = uid();
        EXPECT_TRUE(form.match(QString::fromStdString(id)).hasMatch()) << id;
        EXPECT_TRUE(seen.insert(id).second);
    }
}

TEST(Ids, TimestampsAreUtcWithMicrosecondsLeftOutWhenZero)
{
    EXPECT_EQ(format_timestamp(0), "1970-01-01T00:00:00+00:00");
    EXPECT_EQ(format_timestamp(1765765904000000LL), "2025-12-15T02:31:44+00:00");
    EXPECT_EQ(format_timestamp(1765765904000042LL), "2025-12-15T02:31:44.000042+00:00");
    const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{6})?\+00:00$)"));
    EXPECT_TRUE(form.match(QString::fromStdString(now())).hasMatch());
}

struct UuidCase
{
    const char *name;
    const char *text;
    bool valid;
    // Defaults to false, so only rows that list true count as canonical.
    bool canonical = false; // safe to use as a file name
};

class UuidParsing : public ::testing::TestWithParam<UuidCase>
{};

TEST_P(UuidParsing, AcceptsTheUsualSpellingsOnly)
{
    EXPECT_EQ(parses_as_uuid(GetParam().text), GetParam().valid);
    EXPECT_EQ(is_canonical_uuid(GetParam().text), GetParam().canonical);
}

// Only the lowercase hyphenated form is canonical. Uppercase, braced, urn-prefixed and
// unhyphenated forms parse as UUIDs but are not canonical. The last row has the length of a
// canonical UUID but ends in a path, and it must be refused.
INSTANTIATE_TEST_SUITE_P(
    Spellings, UuidParsing,
    ::testing::Values(UuidCase{"canonical", "0f1e2d3c-4b5a-4968-8776-655443322110", true, true},
                      UuidCase{"upper", "0F1E2D3C-4B5A-4968-8776-655443322110", true},
                      UuidCase{"braces", "{0f1e2d3c-4b5a-4968-8776-655443322110}", true},
                      UuidCase{"urn", "urn:uuid:0f1e2d3c-4b5a-4968-8776-655443322110", true},
                      UuidCase{"no_hyphens", "0f1e2d3c4b5a49688776655443322110", true},
                      UuidCase{"too_short", "0f1e2d3c-4b5a-4968-8776-65544332211", false},
                      UuidCase{"not_hex", "0f1e2d3c-4b5a-4968-8776-65544332211g", false},
                      UuidCase{"empty", "", false},
                      UuidCase{"path", "../../etc/passwd", false},
                      UuidCase{"path_of_uuid_length", "0f1e2d3c-4b5a-4968-8776-6554433/../..", false}),
    [](const auto &info) { return std::string(info.param.name); });
