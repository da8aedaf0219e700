// The main of every benchmark that needs Qt's GUI classes: an application on
// the offscreen platform and the bundled fonts, so text measures as it prints.

#include "model/fonts.h"

#include <QApplication>

#include <benchmark/benchmark.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ombrine::load_fonts(QStringLiteral(OMBRINE_SOURCE_DIR "/assets/fonts"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
