/*
 * Readies Qt for headless test runs, runs every registered test, and joins released serial workers
 * before returning the test result.
 */
#include "common/serial_worker.h"

#include <QCoreApplication>
#include <QStandardPaths>
#ifdef OMBRINE_TEST_GUI
#include <QApplication>
#endif

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Keeps any platform set in the environment; otherwise offscreen, so GUI tests need no
    // display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
#ifdef OMBRINE_TEST_GUI
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    const int code = RUN_ALL_TESTS();
    ombrine::SerialWorker::join_released();
    return code;
}
