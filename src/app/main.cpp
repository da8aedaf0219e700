#include "app/convert.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>

#include <memory>

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--convert") == 0) {
            // No window and no display: a core application is enough.
            QCoreApplication app(argc, argv);
            return ombrine::run_convert(app.arguments().mid(1));
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Narvex"));
    QApplication::setOrganizationName(QStringLiteral("Narvex"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ombrine"));
    QMainWindow window;
    window.resize(1200, 800);
    window.show();
    return app.exec();
}
