// Installing puts the program where a desktop finds it: a file manager then
// shows .omd files with the program's icon and opens them with it.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A code of -1 means the process did not finish in time or did not exit normally.
struct ProcessRun
{
    int code = -1;
    QString output;
};

// Stdout and stderr are merged into one output. An empty environment means the child inherits the
// current one. On timeout the default result comes back, with code -1 and no output.
ProcessRun run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = {})
{
    QProcess process;
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return {};
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAll()) };
}

// Returns an empty string when the file cannot be opened, so a missing file shows up as failed
// contains checks.
QString read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Installs the built tree into a temporary prefix with cmake --install and checks the installed
// files: the program, its desktop entry, its icons, the document type and the refreshed type
// database.
TEST(DesktopInstall, PutsProgramEntryIconsAndDocumentTypeInTheirPlaces)
{
    const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    if (cmake.isEmpty())
        GTEST_SKIP() << "cmake is not installed";
    QTemporaryDir prefix;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // cmake --install honours DESTDIR from the environment. Removing it keeps every file directly
    // under the temporary prefix.
    environment.remove(QStringLiteral("DESTDIR"));
    const ProcessRun install = run(cmake,
        { QStringLiteral("--install"), QStringLiteral(OMBRINE_BUILD_DIR), QStringLiteral("--prefix"), prefix.path() },
        environment);
    ASSERT_EQ(install.code, 0) << install.output.toStdString();

    const QDir root(prefix.path());
    const QString entry = root.filePath(QStringLiteral("share/applications/ombrine-write.desktop"));
    const QString types = root.filePath(QStringLiteral("share/mime/packages/ombrine-write.xml"));
    // The executable, desktop entry, type definition, application icon and document icon must each
    // exist at these paths.
    for (const QString &path : { root.filePath(QStringLiteral("bin/ombrine-write")), entry, types,
             root.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/ombrine-write.svg")),
             root.filePath(QStringLiteral("share/icons/hicolor/scalable/mimetypes/application-x-ombrine-document.svg")) })
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(QDir(root.filePath(QStringLiteral("share/ombrine-write/assets/fonts"))).exists());
    // The fonts are installed with the program's assets, but the desktop assets directory is not
    // copied under share/ombrine-write.
    EXPECT_FALSE(QDir(root.filePath(QStringLiteral("share/ombrine-write/assets/desktop"))).exists());

    const QString text = read(entry);
    // Surrounding newlines make these whole-line matches: the program opens one file (%f) and the
    // icon is named by theme name.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=ombrine-write %f\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=ombrine-write\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("MimeType=application/x-ombrine-document;")));

    // Running the installed binary with --version confirms it starts from the prefix and names
    // itself.
    const ProcessRun version = run(root.filePath(QStringLiteral("bin/ombrine-write")), { QStringLiteral("--version") });
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(version.output.startsWith(QStringLiteral("Ombrine Write "))) << version.output.toStdString();

    const QString validate = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    const QString mime_update = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    // The remaining checks need three external tools. If any is missing, the rest of the test is
    // skipped.
    if (validate.isEmpty() || xmllint.isEmpty() || mime_update.isEmpty())
        GTEST_SKIP() << "desktop-file-validate, xmllint or update-mime-database is not installed";
    const ProcessRun valid_entry = run(validate, { entry });
    EXPECT_EQ(valid_entry.code, 0);
    // desktop-file-validate prints nothing for a clean entry, so any warning text fails this
    // check.
    EXPECT_TRUE(valid_entry.output.trimmed().isEmpty()) << valid_entry.output.toStdString();
    const ProcessRun valid_types = run(xmllint, { QStringLiteral("--noout"), types });
    EXPECT_EQ(valid_types.code, 0) << valid_types.output.toStdString();

    // The install refreshed the type database of its prefix: glob and magic are registered.
    const QString globs = read(root.filePath(QStringLiteral("share/mime/globs2")));
    EXPECT_TRUE(globs.contains(QStringLiteral("application/x-ombrine-document:*.omd"))) << globs.toStdString();
    EXPECT_TRUE(globs.contains(QStringLiteral("application/x-ombrine-document:*.tomex")));
    QFile magic(root.filePath(QStringLiteral("share/mime/magic")));
    ASSERT_TRUE(magic.open(QIODevice::ReadOnly));
    const QByteArray rules = magic.readAll();
    // Sections in a shared-mime-info magic file start with [priority:type], so this rule is
    // registered at priority 60. It must also look for the manifest.json name.
    EXPECT_TRUE(rules.contains("[60:application/x-ombrine-document]"));
    EXPECT_TRUE(rules.contains("manifest.json"));
}

} // namespace
