#include "model/package.h"
#include "model/recovery.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace ombrine {
namespace {

// Kills a writing session at arbitrary moments during saves and checkpoints: the
// package and every recovery slot must load afterwards, each time.
TEST(CrashSafety, KillDuringSavesAndCheckpointsLeavesEverythingReadable)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("stress.omd"));
    QRandomGenerator random(20261215);
    int saves_seen = 0;
    for (int round = 0; round < 12; ++round) {
        QProcess helper;
        helper.start(QStringLiteral(OMBRINE_STRESS_HELPER), { dir.path() });
        ASSERT_TRUE(helper.waitForStarted());
        // Let it get going, then kill it somewhere inside its work.
        ASSERT_TRUE(helper.waitForReadyRead(20000)) << helper.readAllStandardError().toStdString();
        QThread::msleep(random.bounded(5, 400));
        ::kill(pid_t(helper.processId()), SIGKILL);
        ASSERT_TRUE(helper.waitForFinished(10000));
        ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit) << "exit code " << helper.exitCode();

        if (QFileInfo::exists(package)) {
            ++saves_seen;
            EXPECT_NO_THROW(load(package)) << "round " << round;
        }
        const RecoveryStore store(dir.filePath(QStringLiteral("recovery")));
        for (const RecoveryCandidate &candidate : store.candidates())
            EXPECT_FALSE(candidate.error.has_value()) << "round " << round << ": " << candidate.error->toStdString();
        for (const QFileInfo &slot : QDir(store.directory()).entryInfoList({ QStringLiteral("*.sqlite") }))
            EXPECT_NO_THROW(store.unresolved(slot.completeBaseName().toStdString())) << "round " << round;
    }
    EXPECT_GT(saves_seen, 0);
    // Whatever the kills left beside the book goes with the next save.
    if (QFileInfo::exists(package)) {
        safe_save(package, load(package));
        EXPECT_EQ(QDir(dir.path()).entryList({ QStringLiteral(".stress.omd.*") }, QDir::Files | QDir::Hidden),
            QStringList());
    }
}

} // namespace
} // namespace ombrine
