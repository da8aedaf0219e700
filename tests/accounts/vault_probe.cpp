// Runs the account client with the platform's secure store, one step per
// process, so that a test can check what survives a restart inside a private
// desktop session. Settings come from OMBRINE_CONFIG_DIR.
//   vault_probe <data-location> sign-in <email> <password>
//   vault_probe <data-location> profile

#include "accounts/account_client.h"
#include "accounts/account_vault.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 3)
        return 2;
    try {
        auto client = ombrine::make_account_client(QStringLiteral("/nonexistent"), arguments[1]);
        ombrine::Json result;
        if (arguments[2] == QStringLiteral("sign-in") && arguments.size() == 5)
            result = client->sign_in(arguments[3], arguments[4], false);
        else if (arguments[2] == QStringLiteral("profile"))
            result = client->profile();
        else
            return 2;
        result["memoryOnly"] = client->vault().memory_only();
        std::puts(ombrine::encoded(result).constData());
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
