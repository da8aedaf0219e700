#pragma once

#include <QString>

#include <memory>

namespace ombrine {

class MainWindow;

namespace reader {
class LocalWifiReaderTransport;
class ReaderService;
class ReaderStore;
} // namespace reader

// The reader journal and service of one window, opened once when the window
// is built. When the journal cannot be opened the window gets a "Reader" menu
// that says so, the file is left as it was, and editing goes on.
class ReaderSetup
{
public:
    explicit ReaderSetup(MainWindow &window);
    ~ReaderSetup();

    bool available() const { return bool(m_service); }
    // Null when unavailable.
    reader::ReaderStore *store() const { return m_store.get(); }
    reader::ReaderService *service() const { return m_service.get(); }
    reader::LocalWifiReaderTransport *bridge() const { return m_bridge.get(); }
    // Starts the bridge when something needs it or the writer enabled the
    // connection, stops it when nothing does; with nothing paired or waiting,
    // no port is bound. Never throws: returns why the bridge could not start.
    QString update_bridge();
    // The writer's own choice ("Enable Connection") keeps the bridge running.
    bool connection_enabled() const { return m_connection_enabled; }
    void set_connection_enabled(bool enabled) { m_connection_enabled = enabled; }
    const QString &error() const { return m_error; }

private:
    std::unique_ptr<reader::ReaderStore> m_store;
    std::unique_ptr<reader::ReaderService> m_service;
    std::unique_ptr<reader::LocalWifiReaderTransport> m_bridge;
    QString m_error;
    bool m_connection_enabled = false;
};

} // namespace ombrine
