/*
 * Opens one window's reader journal, service and local Wi-Fi bridge. If that fails, it installs a
 * Reader menu and a status message that report the failure instead. The store, service and bridge
 * are built in that order because each constructor takes the previous object by reference, and the
 * destructor drops the bridge first. update_bridge is the one place that starts or stops the
 * bridge, based on the writer's choice and the bridge's own need.
 */
#include "app/reader_setup.h"

#include "app/main_window.h"
#include "app/prompter.h"
#include "reader_integration/local_wifi_reader_transport.h"
#include "reader_integration/reader_service.h"
#include "reader_integration/reader_store.h"

#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

namespace ombrine {

ReaderSetup::ReaderSetup(MainWindow &window)
{
    try {
        m_store = std::make_unique<reader::ReaderStore>(window.location + QStringLiteral("/reader"));
        m_service = std::make_unique<reader::ReaderService>(*m_store);
        reader::LocalWifiReaderTransport::Options options;
        // Two installations on one computer need ports of their own.
        bool given = false;
        // given becomes true only when the variable holds a number. Otherwise the transport's
        // default port is kept.
        if (const int port = qEnvironmentVariableIntValue("OMBRINE_BRIDGE_PORT", &given); given)
            options.port = quint16(port);
        if (const int port = qEnvironmentVariableIntValue("OMBRINE_DISCOVERY_PORT", &given); given)
            options.discovery_port = port;
        m_bridge = std::make_unique<reader::LocalWifiReaderTransport>(*m_service, options);
        // Deferred to the event loop, so the first start happens after construction has returned.
        QTimer::singleShot(0, &window, [this] { update_bridge(); });
        return;
    } catch (const std::exception &failure) {
        m_store.reset();
        m_error = error_text(failure);
    }
    // Inserted before the Help menu. When no menu is titled "&Help", help stays null and
    // insertMenu appends the menu at the end.
    auto *menu = new QMenu(QStringLiteral("&Reader"), &window);
    QAction *help = nullptr;
    for (QAction *top : window.menuBar()->actions())
        if (top->text() == QStringLiteral("&Help"))
            help = top;
    window.menuBar()->insertMenu(help, menu);
    const QString text = QStringLiteral("Reader storage could not be opened. Existing data is retained.\n") + m_error;
    window.action(menu, QStringLiteral("Reader unavailable"),
        [&window, text] { window.prompter().warning(&window, QStringLiteral("Reader unavailable"), text); });
    // Once the window shows: a message posted earlier would share the bar with
    // the word count instead of standing in for it.
    QTimer::singleShot(0, &window, [&window] {
        window.statusBar()->showMessage(
            QStringLiteral("Reader unavailable; manuscript editing remains available."), 10000);
    });
}

ReaderSetup::~ReaderSetup()
{
    m_bridge.reset();
}

QString ReaderSetup::update_bridge()
{
    // There is no bridge when setup failed, so there is nothing to start and nothing to report.
    if (!m_bridge)
        return {};
    try {
        // This runs on every update whatever the bridge's current state, so start and stop are
        // called repeatedly.
        if (m_connection_enabled || m_bridge->needed())
            m_bridge->start();
        else
            m_bridge->stop();
    } catch (const std::exception &failure) {
        // Reported where the writer asks for a connection; editing goes on.
        return error_text(failure);
    }
    return {};
}

} // namespace ombrine
