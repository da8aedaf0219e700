// Loopback figures of the LAN bridge: a device's poll including its TLS
// handshake, and serving and pulling the reference novel.
#include "manuscript_generator.h"

#include "reader_integration/local_wifi_reader_transport.h"
#include "reader_integration/protocol.h"
#include "reader_integration/reader_service.h"
#include "reader_integration/reader_store.h"
#include "reader_integration/write_sync.h"

#include "common/ids.h"
#include "model/package.h"

#include <QFile>
#include <QSslSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace ombrine;
using namespace ombrine::reader;

namespace {

// Sent as the bearer token by poll_once; the device is registered with its SHA-256 hex, so the
// service can match the two.
const std::string CREDENTIAL(64, 'a');

// Returns the HTTP status code of one complete poll over a new TLS connection, or 0 if the
// handshake does not finish within 10 seconds.
int poll_once(quint16 port)
{
    QSslSocket socket;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Peer verification is off, so the handshake completes without any certificate check.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.setSslConfiguration(configuration);
    socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForEncrypted(10000))
        return 0;
    const QByteArray body = "{\"protocol\":1}";
    // The Content-Length of 14 is the exact byte length of the body.
    socket.write("POST /v1/poll HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 14\r\n"
                 "Authorization: Bearer "
        + QByteArray::fromStdString(CREDENTIAL) + "\r\n\r\n" + body);
    QByteArray received;
    // Reads until the server closes the connection or sends nothing for 10 seconds, so the whole
    // response is timed.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        received += socket.readAll();
    // Characters 9 to 11 of a status line such as "HTTP/1.1 200 OK" are the status code; a short
    // or empty reply parses to 0.
    return received.mid(9, 3).toInt();
}

void BM_WarmPollWithHandshake(benchmark::State &state)
{
    QTemporaryDir dir;
    ReaderStore store(dir.filePath("reader"));
    ReaderService service(store);
    const std::string reader = store.add_reader("ann@example.org", "Ann");
    store.add_device(uid(), reader, "Tablet", sha256_hex(CREDENTIAL));
    LocalWifiReaderTransport::Options options;
    // Port 0 lets the system choose a free port, which bridge.port() then reports.
    options.port = 0;
    options.discovery_port = -1;
    LocalWifiReaderTransport bridge(service, options);
    bridge.start();
    // This first poll is outside the loop, so one-time setup on either side is not counted.
    poll_once(bridge.port()); // warm
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (poll_once(bridge.port()) != 200)
            state.SkipWithError("poll failed");
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // With the 200 iterations set below, the median is sample 100 and the 99th percentile is
    // sample min(199, 198) = 198 of the sorted times.
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
}
BENCHMARK(BM_WarmPollWithHandshake)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_ServeNovel(benchmark::State &state)
{
    QTemporaryDir dir;
    ReaderStore store(dir.filePath("reader"));
    const Project &novel = bench::reference_novel();
    // The lambda hands the peer a copy of the novel each time it asks.
    WritePeer peer(uid(), "Desk", store, [&] { return std::optional<Project>(novel); });
    const std::string fingerprint(64, 'e');
    // The registered peer's fingerprint equals the request's token, so snapshot serves the novel
    // instead of refusing it.
    store.add_write_peer({ uid(), "Laptop", fingerprint, "puller", 0 });
    const Json request { { "protocol", 1 }, { "app", WRITE_APP }, { "token", fingerprint } };
    for (auto _ : state)
        benchmark::DoNotOptimize(peer.snapshot(request, fingerprint));
}
BENCHMARK(BM_ServeNovel)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

void BM_PullAndApplyNovel(benchmark::State &state)
{
    QTemporaryDir dir;
    ReaderStore source_store(dir.filePath("desk/reader"));
    ReaderService source_service(source_store);
    LocalWifiReaderTransport::Options options;
    options.port = 0;
    options.discovery_port = -1;
    LocalWifiReaderTransport source(source_service, options);
    const Project &novel = bench::reference_novel();
    // Held by shared_ptr because it is attached to the bridge, and it is also used below to pair.
    auto peer = std::make_shared<WritePeer>(uid(), "Desk", source_store, [&] { return std::optional<Project>(novel); });
    source.attach(peer);
    source.start();

    ReaderStore puller_store(dir.filePath("laptop/reader"));
    ReaderService puller_service(puller_store);
    LocalWifiReaderTransport puller_bridge(puller_service, options);
    WriteSyncClient client(uid(), "Laptop", puller_bridge.identity(), puller_store);
    const DiscoveredPeer desk { peer->device_id(), "Desk", QHostAddress::LocalHost, source.port(),
        source.fingerprint() };
    // Pairing happens once, before timing, so each iteration measures only a pull and its apply.
    client.pair(desk, peer->begin_pairing());
    const QString path = dir.filePath("laptop/novel.omd");
    for (auto _ : state) {
        // The output file is removed first, so every iteration applies into a fresh file rather
        // than over the previous result.
        QFile::remove(path);
        apply_project(path, client.pull(desk), nullptr, std::nullopt);
    }
}
BENCHMARK(BM_PullAndApplyNovel)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

} // namespace
