// How late the writer's window answers while connections hammer its bridge:
// the bridge's sockets and request work live on threads of their own, so the
// GUI thread should only feel the shared processor.
#include "latency.h"
#include "manuscript_generator.h"
#include "window_fixture.h"

#include "app/reader_setup.h"
#include "common/ids.h"
#include "reader_integration/local_wifi_reader_transport.h"
#include "reader_integration/protocol.h"
#include "reader_integration/reader_store.h"

#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace ombrine;
using Clock = std::chrono::steady_clock;

// The device is registered with this value's SHA-256 hex digest, and the clients send the same
// value as their bearer token.
const std::string CREDENTIAL(64, 'a');
// Each iteration runs the GUI event loop this long. The per-second counters divide by its count of
// seconds.
constexpr auto MEASURED = std::chrono::seconds(4);
// A probe is posted about this often. The sleep does not include the time spent posting, so the
// real spacing is slightly longer.
constexpr auto PROBE_INTERVAL = std::chrono::milliseconds(5);

// Clients that poll the bridge over and over, each reconnecting as soon as
// its connection ends, whether answered or turned away at the door.
class Hammer : public QObject
{
public:
    Hammer(quint16 port, int connections)
        : m_port(port)
        , m_connections(connections)
    {
        // The request is built once and reused by every socket; Content-Length is taken from the
        // body, 14 bytes here.
        const QByteArray body = "{\"protocol\":1}";
        m_request = "POST /v1/poll HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nAuthorization: Bearer " + QByteArray::fromStdString(CREDENTIAL)
            + "\r\n\r\n" + body;
    }

    std::atomic<long> answered { 0 };
    std::atomic<long> attempts { 0 };

    void begin()
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        for (int i = 0; i < m_connections; ++i) {
            auto *socket = new QSslSocket(this);
            socket->setSslConfiguration(configuration);
            // The request is sent only after the handshake completes. A read that starts with a
            // 200 status counts as answered; any other reply only ends in a reconnect.
            connect(socket, &QSslSocket::encrypted, socket, [this, socket] { socket->write(m_request); });
            connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
                if (socket->readAll().startsWith("HTTP/1.1 200"))
                    ++answered;
            });
            // Disconnection and errors both go through again(). The queued property makes sure a
            // socket that reports both is relaunched only once.
            connect(socket, &QSslSocket::disconnected, socket, [this, socket] { again(socket); });
            connect(socket, &QSslSocket::errorOccurred, socket, [this, socket] { again(socket); });
            launch(socket);
        }
    }
    void end()
    {
        m_stopping = true;
        for (QSslSocket *socket : findChildren<QSslSocket *>())
            socket->abort();
    }

private:
    void launch(QSslSocket *socket)
    {
        ++attempts;
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
    }
    void again(QSslSocket *socket)
    {
        // The queued property blocks a second relaunch while one is pending, and m_stopping blocks
        // any relaunch after end().
        if (m_stopping || socket->property("queued").toBool())
            return;
        socket->setProperty("queued", true);
        // The relaunch is deferred through a zero-delay timer with the socket as context, so the
        // abort and reconnect run on a later turn of the clients' thread rather than inside the
        // signal that triggered them. The flag is cleared first so a later failure can queue
        // again.
        QTimer::singleShot(0, socket, [this, socket] {
            socket->setProperty("queued", false);
            socket->abort();
            if (!m_stopping)
                launch(socket);
        });
    }

    quint16 m_port;
    int m_connections;
    QByteArray m_request;
    // A plain bool, because end(), again() and the deferred lambda all run on the thread the
    // Hammer lives on.
    bool m_stopping = false;
};

// The time from posting a call to the window until the GUI thread runs it,
// sampled every few milliseconds from another thread, as input would arrive.
void BM_GuiLatencyWhileBridgeIsHammered(benchmark::State &state)
{
    // Set before the fixture builds the window and cleared at the end of the benchmark.
    qputenv("OMBRINE_BRIDGE_PORT", "0");
    qputenv("OMBRINE_DISCOVERY_PORT", "-1");
    bench::WindowFixture fixture(bench::generate_manuscript(10000));
    MainWindow &window = *fixture.window;
    reader::ReaderStore &store = *window.reader->store();
    const std::string reader = store.add_reader("ann@example.org", "Ann");
    store.add_device(uid(), reader, "Tablet", reader::sha256_hex(CREDENTIAL));
    // The device is added before update_bridge() is called. If the bridge is not running
    // afterwards, the benchmark is skipped with an error instead of measuring nothing.
    window.reader->update_bridge();
    reader::LocalWifiReaderTransport &bridge = *window.reader->bridge();
    if (!bridge.running()) {
        state.SkipWithError("the bridge did not start");
        return;
    }

    std::mutex mutex;
    std::vector<double> samples;
    long answered = 0;
    long attempts = 0;
    for (auto _ : state) {
        QThread clients;
        // range(0) is the number of concurrent connections: 0 gives the baseline with an idle
        // bridge, and 200 gives the hammered case.
        Hammer hammer(bridge.port(), int(state.range(0)));
        // The Hammer is moved before its thread starts, and begin() is invoked through that
        // thread's queue, so the sockets are created and driven there.
        hammer.moveToThread(&clients);
        clients.start();
        QMetaObject::invokeMethod(&hammer, [&hammer] { hammer.begin(); });

        std::atomic<bool> probing { true };
        std::thread prober([&] {
            while (probing) {
                const Clock::time_point posted = Clock::now();
                // The queued lambda runs on the GUI thread when the thread's event loop reaches
                // it. The time since posted is how long the call waited, which becomes one latency
                // sample.
                QMetaObject::invokeMethod(
                    &window,
                    [&, posted] {
                        const double waited = std::chrono::duration<double, std::milli>(Clock::now() - posted).count();
                        std::lock_guard lock(mutex);
                        samples.push_back(waited);
                    },
                    Qt::QueuedConnection);
                std::this_thread::sleep_for(PROBE_INTERVAL);
            }
        });
        // The GUI thread runs its own event loop for MEASURED, so the probes and the window's work
        // are served while the clients hammer the bridge.
        QEventLoop loop;
        QTimer::singleShot(MEASURED, &loop, &QEventLoop::quit);
        loop.exec();
        probing = false;
        prober.join();
        // Probes posted just before the join may still be queued; this turn runs them so they are
        // recorded.
        QCoreApplication::processEvents(); // the last probes

        // Blocking, so the sockets are aborted on their own thread before the counters are read
        // and the thread is told to quit.
        QMetaObject::invokeMethod(
            &hammer, [&hammer] { hammer.end(); }, Qt::BlockingQueuedConnection);
        answered += hammer.answered;
        attempts += hammer.attempts;
        clients.quit();
        clients.wait();
    }
    bench::report_latencies(state, samples);
    // For example, one iteration with 800 answered polls gives 800 / 1 / 4 = 200 per second.
    state.counters["answered_per_s"] = double(answered) / double(state.iterations()) / MEASURED.count();
    state.counters["connections_per_s"] = double(attempts) / double(state.iterations()) / MEASURED.count();
    qunsetenv("OMBRINE_BRIDGE_PORT");
    qunsetenv("OMBRINE_DISCOVERY_PORT");
}
BENCHMARK(BM_GuiLatencyWhileBridgeIsHammered)
    ->Arg(0)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(false);

} // namespace
