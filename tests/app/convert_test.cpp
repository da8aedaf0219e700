#include "../model/fixtures.h"

#include "common/atomic_file.h"
#include "common/zip_archive.h"
#include "model/package.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombrine;

namespace {

struct ProcessResult
{
    int code;
    QString err;
};

ProcessResult convert(const QString &in, const QString &out)
{
    QProcess process;
    process.start(QStringLiteral(OMBRINE_PROGRAM), {QStringLiteral("--convert"), in, out});
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

std::vector<std::string> entry_names(const QString &path)
{
    std::vector<std::string> names;
    const ZipReader reader = ZipReader::from_file(path, "package");
    for (const auto &entry : reader.entries())
        names.push_back(entry.name);
    return names;
}

} // namespace

TEST(Converter, RoundTripsAPackageWithItsEntriesAndUnknownComponents)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("in.tomex");
    const QString out = dir.filePath("out.omd");
    // Notes are stored in ascending order of their ids, so start from a saved form.
    const Project project = load_bytes(package_bytes(test::sample_project()));
    write_file_atomically(in, package_bytes(project));
    const ProcessResult run = convert(in, out);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(entry_names(in), entry_names(out));
    EXPECT_EQ(load(out), load(in));
    const ZipReader a = ZipReader::from_file(in, "package"), b = ZipReader::from_file(out, "package");
    for (size_t i = 0; i + 1 < a.entries().size(); ++i) // all but the checksums, which hold no time
        EXPECT_EQ(a.read(a.entries()[i]), b.read(b.entries()[i])) << a.entries()[i].name;
}

TEST(Converter, FailureReportsTheWritersMessageAndLeavesTheOutputAlone)
{
    QTemporaryDir dir;
    const QString in = dir.filePath("bad.omd");
    const QString out = dir.filePath("out.omd");
    Project project = test::sample_project();
    write_file_atomically(out, "previous bytes");
    Components parts = components(project);
    std::vector<ZipWriteEntry> entries;
    for (const auto &[name, bytes] : parts)
        entries.push_back({name, bytes, false});
    entries.push_back({"checksums.json", "{}", false});
    write_file_atomically(in, write_zip(entries));

    const ProcessResult run = convert(in, out);
    EXPECT_NE(run.code, 0);
    EXPECT_TRUE(run.err.contains("Integrity check failed: manifest.json. Original file preserved.")) << run.err.toStdString();
    EXPECT_EQ(read_whole_file(out), QByteArray("previous bytes"));

    const ProcessResult missing = convert(dir.filePath("absent.omd"), out);
    EXPECT_NE(missing.code, 0);
    EXPECT_FALSE(missing.err.isEmpty());
}
