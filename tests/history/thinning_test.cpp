/*
 * Tests HistoryStore::consolidate, which thins a document's versions by age. As the mixed-history
 * test spells out, versions are walked newest first. The newest, the oldest, named ones and any
 * under a day old stay. The rest fall into buckets of an hour under 7 days, a day under 90 days or
 * when important, and a week beyond that, and the first version to reach a bucket keeps it.
 * Damaged versions are kept but never claim their bucket.
 */
#include "history_fixtures.h"

#include "history/history_store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

using namespace ombrine;
using namespace ombrine::history;
using ombrine::test::insert_version;
using ombrine::test::manuscript_of;

namespace {

constexpr double HOUR = 3600;
constexpr double DAY = 86400;
constexpr double NOW = 1.8e9; // a multiple of an hour, a day and a week is not needed

class Thinning : public ::testing::Test
{
protected:
    QTemporaryDir root;
    double clock = NOW;
    // The store asks this lambda for the time, so it reads clock, which is declared first and so
    // built first.
    HistoryStore store { root.filePath("history"), [this] { return clock; } };
    Project project = manuscript_of(2, 5);
    std::string document = project.manifest["projectId"].get<std::string>();

    std::string add(double created, const std::string &name = {}, bool important = false)
    {
        return insert_version(store, project, created, name, important);
    }
    void damage(const std::string &id)
    {
        sql::Database database = store.connect();
        // Sixty-four 'f' characters replace the checksum, so the version no longer matches its
        // payload and counts as damaged.
        database.prepare("UPDATE versions SET checksum = ? WHERE id = ?").bind_all(std::string(64, 'f'), id).run();
    }
    std::set<std::string> kept() const
    {
        std::set<std::string> ids;
        for (const auto &version : store.listing(document))
            ids.insert(version.id);
        return ids;
    }
    // Start of the hour that holds `t`, so that offsets inside it stay inside it.
    static double hour_of(double t) { return std::floor(t / HOUR) * HOUR; }
    // Start of the 86400-second day holding t, counted from time zero.
    static double day_of(double t) { return std::floor(t / DAY) * DAY; }
};

TEST_F(Thinning, KeepsTheLaterOfTwoVersionsInOneHourThreeDaysAgo)
{
    const std::string oldest = add(NOW - 30 * DAY);
    const double hour = hour_of(NOW - 3 * DAY);
    const std::string earlier = add(hour + 10 * 60);
    // Both versions fall in one hour bucket three days old. The later reaches it first in the
    // newest-first walk, so the earlier is dropped.
    const std::string later = add(hour + 20 * 60);
    const std::string newest = add(NOW - HOUR);

    store.consolidate(document, NOW);
    EXPECT_EQ(kept(), (std::set<std::string> { oldest, later, newest }));
}

TEST_F(Thinning, NeverTouchesNewestOldestNamedOrRecentVersions)
{
    const double hour = hour_of(NOW - 3 * DAY);
    const std::string oldest = add(hour + 1);
    const std::string beside_oldest = add(hour + 2); // same bucket: its only candidate
    const std::string named_a = add(hour + 3, "Chapter one done");
    const std::string named_b = add(hour + 4, "Chapter two done");
    const double recent = hour_of(NOW - 5 * HOUR);
    const std::string recent_a = add(recent + 60);
    const std::string recent_b = add(recent + 120);
    const std::string newest = add(recent + 180);

    store.consolidate(document, NOW);
    EXPECT_EQ(kept(), (std::set<std::string> { oldest, beside_oldest, named_a, named_b, recent_a, recent_b, newest }));
}

TEST_F(Thinning, NewestStaysEvenWhenItSharesABucket)
{
    const std::string oldest = add(NOW - 30 * DAY);
    const double hour = hour_of(NOW - 3 * DAY);
    const std::string earlier = add(hour + 60);
    // The newest is kept by rule without claiming its bucket, so earlier still represents that
    // bucket.
    const std::string newest = add(hour + 120);

    store.consolidate(document, NOW);
    EXPECT_EQ(kept(), (std::set<std::string> { oldest, earlier, newest }));
}

TEST_F(Thinning, BucketsWidenWithAge)
{
    const std::string oldest = add(NOW - 400 * DAY);
    // 7 to 90 days: one per day.
    const double day30 = day_of(NOW - 30 * DAY);
    const std::string day30_early = add(day30 + HOUR);
    const std::string day30_late = add(day30 + 5 * HOUR);
    // day30 - 2 hours lands in the previous day's bucket, so it does not compete with day30_early
    // and day30_late.
    const std::string day31 = add(day30 - 2 * HOUR);
    // Past 90 days: important ones one per day, the others one per week.
    const double week = std::floor((NOW - 200 * DAY) / (7 * DAY)) * 7 * DAY;
    const std::string plain_1 = add(week + 1 * DAY);
    const std::string plain_2 = add(week + 2 * DAY);
    const std::string plain_3 = add(week + 3 * DAY);
    // Important versions use day buckets, keyed apart from the week buckets, so they never compete
    // with plain ones. plain_3 wins the week, important_2 wins its day, and important_3 has a day
    // to itself.
    const std::string important_1 = add(week + 1 * DAY + HOUR, {}, true);
    const std::string important_2 = add(week + 1 * DAY + 2 * HOUR, {}, true);
    const std::string important_3 = add(week + 4 * DAY, {}, true);
    const std::string newest = add(NOW - 60);

    store.consolidate(document, NOW);
    EXPECT_EQ(kept(), (std::set<std::string> { oldest, day30_late, day31, plain_3, important_2, important_3, newest }));
}

TEST_F(Thinning, DamagedVersionsAreKeptAndDoNotRepresentTheirBucket)
{
    const std::string oldest = add(NOW - 30 * DAY);
    const double hour = hour_of(NOW - 2 * DAY);
    const std::string older_intact = add(hour + 60);
    const std::string intact = add(hour + 120);
    const std::string damaged_a = add(hour + 180);
    const std::string damaged_b = add(hour + 240);
    // In the hour two days old, walking newest first, damaged_b and damaged_a are kept without
    // claiming the bucket. intact then claims it, and older_intact is dropped.
    damage(damaged_a);
    damage(damaged_b);
    const double lone_hour = hour_of(NOW - 4 * DAY);
    const std::string lone_damaged = add(lone_hour + 60);
    const std::string lone_damaged_older = add(lone_hour + 30);
    damage(lone_damaged);
    // Both versions in the lone hour are damaged, so nothing claims it and both stay.
    damage(lone_damaged_older);
    const std::string newest = add(NOW - 60);

    store.consolidate(document, NOW);
    EXPECT_EQ(kept(),
        (std::set<std::string> { oldest, intact, damaged_a, damaged_b, lone_damaged, lone_damaged_older, newest }));
}

TEST_F(Thinning, VersionOfAnotherDocumentIsKeptAsDamaged)
{
    const std::string oldest = add(NOW - 30 * DAY);
    const double hour = hour_of(NOW - 2 * DAY);
    const std::string older = add(hour + 60);
    Project foreign = manuscript_of(1, 1);
    const std::string stray = insert_version(store, foreign, hour + 120);
    {
        sql::Database database = store.connect(); // filed under this document, holding another one
        // stray holds another project's data but is filed under this document. It is treated like
        // a damaged version, so older still keeps the bucket.
        database.prepare("UPDATE versions SET document = ? WHERE id = ?").bind_all(document, stray).run();
    }
    const std::string newest = add(NOW - 60);
    store.consolidate(document, NOW);
    EXPECT_EQ(kept(), (std::set<std::string> { oldest, older, stray, newest }));
}

// The walk as written down, independent of how the store arranges its reads and
// transactions, checked over a long mixed history.
TEST_F(Thinning, KeepsExactlyWhatTheRuleGivesOverAMixedHistory)
{
    struct Row
    {
        std::string id;
        double created;
        bool named, important, damaged;
    };
    // The fixed seed keeps the generated history the same on every run.
    std::mt19937 random(7);
    std::vector<Row> rows;
    {
        sql::Database database = store.connect();
        sql::Transaction transaction(database);
        double t = NOW - 200 * DAY;
        while (t < NOW) {
            // Gaps of 1 minute to 9 hours over 200 days give several hundred versions. Roughly 1
            // in 23 is named, 1 in 5 important and 1 in 13 damaged.
            t += std::uniform_real_distribution<double>(60, 9 * HOUR)(random);
            const bool named = random() % 23 == 0;
            const bool important = random() % 5 == 0;
            const bool damaged = random() % 13 == 0;
            rows.push_back({ insert_version(database, project, t, named ? "milestone" : "", important), t, named,
                important, damaged });
            if (damaged) {
                database.prepare("UPDATE versions SET checksum = ? WHERE id = ?")
                    .bind_all(std::string(64, 'f'), rows.back().id)
                    .run();
            }
        }
        transaction.commit();
    }
    ASSERT_GT(rows.size(), 500u);

    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.created > b.created; });
    std::set<std::string> expected;
    // A bucket is (period, index), so a day bucket and a week bucket with the same index stay
    // distinct.
    std::set<std::pair<double, double>> claimed;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        const double age = NOW - row.created;
        if (i == 0 || i + 1 == rows.size() || row.named || age < DAY) {
            expected.insert(row.id);
            continue;
        }
        const double period = age < 7 * DAY ? HOUR : (age < 90 * DAY || row.important) ? DAY : 7 * DAY;
        // A plain version 100 days old, for example, gets a period of 7 * DAY and an index of
        // floor(created / 604800).
        const std::pair bucket(period, std::floor(row.created / period));
        if (claimed.count(bucket))
            continue;
        expected.insert(row.id);
        if (!row.damaged)
            claimed.insert(bucket);
    }
    // Makes sure the rule drops something, so the comparison really exercises thinning.
    ASSERT_LT(expected.size(), rows.size());

    store.consolidate(document, NOW);
    EXPECT_EQ(kept(), expected);
    store.consolidate(document, NOW); // a second run finds nothing more to thin
    EXPECT_EQ(kept(), expected);
}

TEST_F(Thinning, AppendThinsAtMostOncePerHourOfVersionTime)
{
    const std::string oldest = add(NOW - 30 * DAY);
    const double hour = hour_of(NOW - 3 * DAY);
    add(hour + 60);
    add(hour + 120);
    // A second store on the same directory, without the injected clock; its first append thins.
    HistoryStore fresh(store.directory());

    Project edited = project;
    edited.blocks[0]["runs"][0]["text"] = "first edit";
    fresh.append(edited, {}, {}, false, NOW);
    // What remains is oldest, the version at hour + 120 and the new version; the one at hour + 60
    // is gone.
    EXPECT_EQ(kept().size(), 3u); // the first append of a new instance thins

    add(hour + 180);
    edited.blocks[0]["runs"][0]["text"] = "second edit";
    fresh.append(edited, {}, {}, false, NOW + 30 * 60);
    EXPECT_EQ(kept().size(), 5u); // within the hour: not yet

    edited.blocks[0]["runs"][0]["text"] = "third edit";
    fresh.append(edited, {}, {}, false, NOW + HOUR);
    // Another thinning pass runs: hour + 120 loses its bucket to hour + 180. Five remain: oldest,
    // hour + 180 and the three appends.
    EXPECT_EQ(kept().size(), 5u); // thinned one again, added one
}

} // namespace
