#include "app/convert.h"
#include "app/startup.h"

#include <QGuiApplication>

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--convert") == 0) {
            // No window: PDF output needs fonts and painting, which work without a display.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            QGuiApplication app(argc, argv);
            return ombrine::run_convert(app.arguments().mid(1));
        }
    }
    return ombrine::run_application(argc, argv);
}
