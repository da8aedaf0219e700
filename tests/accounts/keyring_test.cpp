/*
 * Runs the probe twice inside a private D-Bus session whose secret service is gnome-keyring,
 * against a FakeHttpsServer scripted with a verified account: first to sign in, then as a
 * restarted process to read the profile. The test checks that the first run reported a real secret
 * store and that the second restored the account by exchanging the token the first saved after
 * rotation. It also checks that no file under the temporary home holds a token in the clear. It is
 * skipped when the session tools are not on the search path.
 */
#include "fake_account_service.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::test;

namespace {

// A private desktop session: its own bus and a secret store unlocked with a
// password, as after a desktop login. Everything lives under `home`.
const char *const SESSION = R"(
set -e
printf '%s' "$KEYRING_PASSWORD" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring=$!
trap 'kill $keyring 2>/dev/null || true' EXIT
for i in $(seq 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; then
    break
  fi
  sleep 0.1
done
"$PROBE" "$DATA" sign-in writer@example.com 'Correct Horse 1'
"$PROBE" "$DATA" profile
)";

// QStandardPaths::findExecutable returns an empty string when the program is not found on the
// search path.
bool available(const char *program)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty();
}

TEST(SecretStore, ARestartedClientRestoresTheRotatedTokenAndNoFileHoldsIt)
{
    if (!available("dbus-run-session") || !available("gnome-keyring-daemon") || !available("dbus-send"))
        GTEST_SKIP() << "needs dbus-run-session and gnome-keyring (tools/install-deps.sh)";
    FakeHttpsServer server;
    // The file scan below searches for this prefix, so it also catches the rotated token that the
    // second exchange sends.
    const QString secret = QStringLiteral("refresh-secret-token-");
    script_signed_in_account(server, verified_account(), secret);
    QTemporaryDir home;
    write_account_settings(server, home.filePath("config"));

    QProcess session;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without the caller's bus address and display, the probe can only reach the bus that
    // dbus-run-session starts.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DISPLAY"));
    // Home and every XDG location point inside `home`, so the keyring's files and the vault land
    // where the final scan looks.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath("share"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath("xdg-config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath("cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath("run"));
    environment.insert(QStringLiteral("KEYRING_PASSWORD"), QStringLiteral("desktop login password"));
    // OMBRINE_VAULT_PROBE is a compile-time definition holding the probe's path.
    environment.insert(QStringLiteral("PROBE"), QStringLiteral(OMBRINE_VAULT_PROBE));
    environment.insert(QStringLiteral("DATA"), home.filePath("data"));
    environment.insert(QStringLiteral("OMBRINE_CONFIG_DIR"), home.filePath("config"));
    QDir().mkpath(home.filePath("run"));
    // The XDG base directory rules require the runtime directory to be owned by the user with mode
    // 0700.
    QFile::setPermissions(home.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    session.setProcessEnvironment(environment);
    // "--" ends dbus-run-session's own options; the shell script then runs with the new bus
    // address in its environment.
    session.start(QStringLiteral("dbus-run-session"),
        { QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), QString::fromLatin1(SESSION) });
    ASSERT_TRUE(session.waitForStarted());
    // The fake service answers on its own thread while this one waits.
    ASSERT_TRUE(session.waitForFinished(60000));
    const QByteArray output = session.readAllStandardOutput();
    const QByteArray errors = session.readAllStandardError();
    // Both streams are shown on failure because the probe prints its error to stderr.
    ASSERT_EQ(session.exitCode(), 0) << output.constData() << errors.constData();

    // The script runs the probe twice, and each run prints one JSON line.
    const QList<QByteArray> lines = output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << output.constData();
    const Json signed_in = Json::parse(lines[0].toStdString());
    const Json restored = Json::parse(lines[1].toStdString());
    EXPECT_EQ(signed_in["memoryOnly"], false) << "the secret store was used";
    EXPECT_EQ(restored["account"]["accountId"], "acct-1");
    // The second process exchanged the token the first one saved after rotating.
    const QList<FakeRequest> exchanges = [&] {
        QList<FakeRequest> out;
        for (const FakeRequest &request : server.requests())
            if (request.path == QStringLiteral("/v1/token"))
                out << request;
        return out;
    }();
    // One exchange per process: the sign-in, then the restart using the stored token.
    ASSERT_EQ(exchanges.size(), 2);
    // The restart sent the rotated secret, which shows the first process stored the rotated token
    // and not the original.
    EXPECT_EQ(exchanges[1].form().queryItemValue("refresh_token"), secret + QStringLiteral("1"));

    // No file under the private home holds a token in the clear.
    int files = 0;
    QDirIterator each(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (each.hasNext()) {
        QFile file(each.next());
        // Files that cannot be opened are skipped and not counted.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        ++files;
        EXPECT_FALSE(file.readAll().contains(secret.toUtf8())) << file.fileName().toStdString() << " holds a token";
    }
    // At least two readable files were found and checked.
    EXPECT_GE(files, 2) << "the vault and the keyring were written";
    // Exactly one file sits in the accounts folder under DATA.
    EXPECT_TRUE(QDir(home.filePath("data/accounts")).entryList(QDir::Files).size() == 1);
}

} // namespace
