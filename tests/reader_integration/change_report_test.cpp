/*
 * Compares change_report against expected change lists read from a JSON fixture, running one
 * parameterized test per named case, and checks split_lines on mixed line terminators.
 * golden_cases loads the fixture into GoldenCase values. ChangeReportGolden then runs each case
 * and compares the results change by change through to_json.
 */
#include "reader_integration/change_report.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::reader;

namespace {

struct GoldenCase
{
    std::string name;
    std::string old_text;
    std::string new_text;
    std::vector<Change> changes;
};

// Produced once by an independent implementation (tests/data/reader/make_golden.py).
std::vector<GoldenCase> golden_cases()
{
    QFile file(QStringLiteral(OMBRINE_TEST_DATA "/reader/change_report_golden.json"));
    // A missing or unreadable fixture yields no cases, and so no parameterized tests at all;
    // AreThere fails in that case.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<GoldenCase> cases;
    for (const Json &c : Json::parse(file.readAll().toStdString())) {
        GoldenCase golden { c["name"], c["old"], c["new"], {} };
        for (const Json &change : c["changes"])
            golden.changes.push_back(
                { change["kind"], change["before"], change["after"], change["start_offset"], change["end_offset"] });
        cases.push_back(std::move(golden));
    }
    return cases;
}

class ChangeReportGolden : public ::testing::TestWithParam<GoldenCase>
{};

TEST_P(ChangeReportGolden, MatchesTheIndependentMatcher)
{
    const GoldenCase &c = GetParam();
    const std::vector<Change> changes = change_report(c.old_text, c.new_text);
    ASSERT_EQ(changes.size(), c.changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i)
        EXPECT_EQ(changes[i].to_json(), c.changes[i].to_json()) << "change " << i;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ChangeReportGolden, ::testing::ValuesIn(golden_cases()),
    [](const auto &info) { return info.param.name; });

TEST(ChangeReportFixtures, AreThere)
{
    EXPECT_GE(golden_cases().size(), 20u);
}

TEST(LineSplitting, KeepsEveryTerminatorWithItsLine)
{
    // Carriage return plus line feed stays one terminator. A lone carriage return, U+0085 and
    // U+2029 each end a line as well, and the last line has no terminator.
    const std::vector<std::string_view> lines = split_lines("a\r\nb\rc\u0085d\u2029e");
    const std::vector<std::string_view> expected { "a\r\n", "b\r", "c\u0085", "d\u2029", "e" };
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(split_lines("").empty());
}

} // namespace
