/*
 * Tests manual::create, listing and restore, which keep saved versions inside a project's extra
 * map: each as a package at "author-snapshots/<id>.tomex", named by an index stored under
 * MANUAL_VERSIONS_INDEX. create returns a new project and leaves its argument as it was; restore
 * loads a saved package yet keeps the current list of versions. An index that cannot be read makes
 * all three fail with one message.
 */
#include "history_fixtures.h"

#include "history/manual_versions.h"

#include "common/errors.h"

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::history;
using ombrine::test::manuscript_of;
using ombrine::test::text_block;

namespace {

// Returns an empty string when no UserError is thrown, so an expected message never matches by
// accident.
QString failure_of(const std::function<void()> &action)
{
    try {
        action();
    } catch (const UserError &error) {
        return error.message();
    }
    return {};
}

// Key in the extra map under which the version with this id keeps its package.
std::string component(const std::string &id)
{
    return "author-snapshots/" + id + ".tomex";
}

// Blank name and description become UNTITLED_SNAPSHOT and empty text; the id is a canonical UUID
// and the timestamp ends in a UTC offset. New versions append to the list, their package holds no
// version components, and earlier packages are carried byte for byte.
TEST(ManualVersions, CreateAddsOneCompletePackageWithoutEarlierVersions)
{
    const Project original = manuscript_of(3, 20);
    EXPECT_TRUE(manual::listing(original).empty());

    const Project first = manual::create(original, QStringLiteral("  "), QStringLiteral("  "));
    EXPECT_EQ(original.extra.size(), 0u) << "the given record changed";
    const auto listed = manual::listing(first);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, QLatin1String(UNTITLED_SNAPSHOT));
    EXPECT_EQ(listed[0].description, QString());
    EXPECT_EQ(listed[0].revision_id, original.manifest["revisionId"].get<std::string>());
    EXPECT_TRUE(is_canonical_uuid(listed[0].id));
    EXPECT_EQ(listed[0].timestamp.substr(listed[0].timestamp.size() - 6), "+00:00");

    Project edited = first;
    edited.blocks.push_back(text_block("Written after the first version."));
    const Project second = manual::create(edited, QStringLiteral(" Draft two "), QStringLiteral(" notes "));
    const auto both = manual::listing(second);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].name, QStringLiteral("Draft two"));
    EXPECT_EQ(both[1].description, QStringLiteral("notes"));
    const Project inner = load_bytes(second.extra.at(component(both[1].id)));
    for (const auto &[name, bytes] : inner.extra)
        EXPECT_FALSE(is_manual_version_component(name)) << name;
    EXPECT_EQ(inner.blocks, edited.blocks);
    EXPECT_EQ(second.extra.at(component(both[0].id)), first.extra.at(component(both[0].id)));
}

// Restoring gives the saved blocks but keeps both listed versions and the project id; the revision
// advances from the current one (5 to 6) with the current revisionId as its parent.
TEST(ManualVersions, RestoreReturnsTheVersionWithTheCurrentList)
{
    const Project original = manuscript_of(2, 10);
    const Project with_version = manual::create(original, QStringLiteral("A"));
    const std::string id = manual::listing(with_version)[0].id;
    Project current = manual::create(with_version, QStringLiteral("B"));
    current.blocks.push_back(text_block("Later writing."));
    current.manifest["revision"] = 5;

    const Project restored = manual::restore(current, id);
    EXPECT_EQ(restored.blocks, original.blocks);
    EXPECT_EQ(manual::listing(restored).size(), 2u);
    EXPECT_EQ(restored.manifest["parentRevisionId"], current.manifest["revisionId"]);
    EXPECT_EQ(restored.manifest["revision"], 6);
    EXPECT_EQ(restored.manifest["projectId"], current.manifest["projectId"]);
}

// An unknown id and an indexed id without its package both give SNAPSHOT_NOT_FOUND. A flipped
// middle byte (XOR with a nonzero mask always changes it) yields the package reader's own message,
// and another project's package gives SNAPSHOT_OTHER_PROJECT.
TEST(ManualVersions, RestoreRefusesWhatItCannotTrust)
{
    const Project original = manuscript_of(2, 10);
    Project project = manual::create(original, QStringLiteral("A"));
    const std::string id = manual::listing(project)[0].id;

    EXPECT_EQ(failure_of([&] { manual::restore(project, ombrine::uid()); }), QLatin1String(SNAPSHOT_NOT_FOUND));

    Project missing = project;
    missing.extra.erase(component(id));
    EXPECT_EQ(failure_of([&] { manual::restore(missing, id); }), QLatin1String(SNAPSHOT_NOT_FOUND));

    Project damaged = project;
    QByteArray &bytes = damaged.extra.at(component(id));
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5a);
    const QString reader = failure_of([&] { load_bytes(bytes); });
    ASSERT_FALSE(reader.isEmpty());
    EXPECT_EQ(failure_of([&] { manual::restore(damaged, id); }), reader);

    Project stranger = project;
    stranger.extra.at(component(id)) = package_bytes(manuscript_of(1, 3));
    EXPECT_EQ(failure_of([&] { manual::restore(stranger, id); }), QLatin1String(SNAPSHOT_OTHER_PROJECT));
}

// A package the index does not name survives both create and restore.
TEST(ManualVersions, ComponentsTheIndexDoesNotNameAreKept)
{
    Project project = manuscript_of(1, 5);
    project.extra["author-snapshots/0f1e2d3c-4b5a-4968-8776-655443322110.tomex"] = "from an older program";
    const Project created = manual::create(project, QStringLiteral("A"));
    EXPECT_EQ(created.extra.count("author-snapshots/0f1e2d3c-4b5a-4968-8776-655443322110.tomex"), 1u);
    const Project restored = manual::restore(created, manual::listing(created)[0].id);
    EXPECT_EQ(restored.extra.count("author-snapshots/0f1e2d3c-4b5a-4968-8776-655443322110.tomex"), 1u);
}

// The picture alone is 3 MiB (3,145,728 bytes), so refusing at 5 MiB and accepting at 7 MiB shows
// the measured size is more than one copy of it. The refused call must leave the project equal to
// its copy.
TEST(ManualVersions, SizeLimitRefusesAndLeavesTheProjectAlone)
{
    Project project = manuscript_of(1, 5);
    // Incompressible, so the version's package is as large as the picture.
    QByteArray picture(3 << 20, Qt::Uninitialized);
    // Fixed-seed generator, so the picture's bytes are the same on every run; each byte takes the
    // state's top eight bits.
    quint32 state = 12345;
    for (char &byte : picture) {
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    const std::string image = "0f1e2d3c-4b5a-4968-8776-655443322110";
    project.extra["images/" + image] = picture;
    project.blocks[0]["runs"].push_back({ { "image", { { "id", image } } } });
    const Project before = project;
    EXPECT_EQ(failure_of([&] { manual::create(project, {}, {}, 5 << 20); }), QLatin1String(SNAPSHOTS_TOO_LARGE));
    EXPECT_EQ(project, before);
    EXPECT_NO_THROW(manual::create(project, {}, {}, 7 << 20));
}

struct DamagedIndex
{
    const char *name;
    QByteArray index;
};

class UnreadableIndex : public ::testing::TestWithParam<DamagedIndex>
{
};

// A fresh index would orphan every version the damaged one names.
TEST_P(UnreadableIndex, IsNeverReplaced)
{
    // Each damaged index makes listing fail with a "Cannot read saved versions: " message, and
    // create and restore must fail with that same message instead of writing a new index.
    Project project = manuscript_of(1, 5);
    project.extra[MANUAL_VERSIONS_INDEX] = GetParam().index;
    project.extra[component("0f1e2d3c-4b5a-4968-8776-655443322110")] = package_bytes(project);
    const QString listing_failure = failure_of([&] { manual::listing(project); });
    EXPECT_TRUE(listing_failure.startsWith(QStringLiteral("Cannot read saved versions: ")))
        << listing_failure.toStdString();
    EXPECT_EQ(failure_of([&] { manual::create(project, QStringLiteral("New")); }), listing_failure);
    EXPECT_EQ(failure_of([&] { manual::restore(project, "0f1e2d3c-4b5a-4968-8776-655443322110"); }), listing_failure);
}

// Each case breaks one rule the index must keep: valid JSON, a list of records, each with a
// lowercase, unbraced UUID id found only once and, where present, a text name.
INSTANTIATE_TEST_SUITE_P(Indexes, UnreadableIndex,
    ::testing::Values(DamagedIndex { "NotJson", "[{\"id\":" }, DamagedIndex { "NotAList", "{\"id\":\"x\"}" },
        DamagedIndex { "EntryNotARecord", "[\"0f1e2d3c-4b5a-4968-8776-655443322110\"]" },
        DamagedIndex { "UpperCaseId", "[{\"id\":\"0F1E2D3C-4B5A-4968-8776-655443322110\"}]" },
        DamagedIndex { "PathInId", "[{\"id\":\"../../manifest\"}]" },
        DamagedIndex { "BracedId", "[{\"id\":\"{0f1e2d3c-4b5a-4968-8776-655443322110}\"}]" },
        DamagedIndex { "MissingId", "[{\"name\":\"A\"}]" },
        DamagedIndex { "RepeatedId",
            "[{\"id\":\"0f1e2d3c-4b5a-4968-8776-655443322110\"},{\"id\":\"0f1e2d3c-4b5a-4968-8776-655443322110\"}]" },
        DamagedIndex { "NameNotText", "[{\"id\":\"0f1e2d3c-4b5a-4968-8776-655443322110\",\"name\":3}]" }),
    [](const ::testing::TestParamInfo<DamagedIndex> &info) { return std::string(info.param.name); });

} // namespace
