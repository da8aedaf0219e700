/*
 * Runs a LocalWifiReaderTransport on loopback over a JournalTest store and talks to it as a device
 * would, through the exchange and post helpers or through raw sockets. BridgeTest starts one
 * bridge per test with a clock the test advances. It pairs devices with a code from begin_pairing
 * and then sends JSON posts that carry protocol 1 and a bearer credential. The tests cover
 * malformed requests, the pair, poll, ack and comment flow, and pairing limits. They also cover
 * connection slots and deadlines, UDP discovery, the stored certificate, stopping with a request
 * in flight, and clients that reset mid-answer.
 */
#include "bridge_client.h"
#include "reader_fixtures.h"

#include "reader_integration/local_wifi_reader_transport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ombrine::reader::test {
namespace {

// Both credentials are 64 characters long. The bridge answers a three-character bearer with 403,
// and also an unpaired bearer of the right length.
const std::string CREDENTIAL(64, 'a');
const std::string OTHER_CREDENTIAL(64, 'b');

// A started bridge on loopback with a pairing clock the test moves.
class BridgeTest : public JournalTest
{
protected:
    // The bridge reads this through options.clock; tests add to it to pass PAIRING_LIFETIME
    // without waiting.
    double monotonic = 5000;
    std::unique_ptr<LocalWifiReaderTransport> bridge;
    std::string reader;

    LocalWifiReaderTransport::Options bridge_options()
    {
        LocalWifiReaderTransport::Options options;
        // Port 0 leaves the choice to the system; tests connect to whatever port() reports.
        options.port = 0;
        // Every test but the discovery test keeps -1 here. The discovery test sets 0 and then
        // expects a positive discovery_port().
        options.discovery_port = -1;
        options.clock = [this] { return monotonic; };
        return options;
    }
    // Making an RSA key is the slow part of a start; one pair serves every test.
    void copy_certificate()
    {
        // Both statics live for the whole test run, so the identity is made once and each test's
        // folder receives a copy of its two PEM files.
        static QTemporaryDir made;
        static const BridgeIdentity once = load_or_create_identity(made.path());
        for (const char *name : { "lan-cert.pem", "lan-key.pem" })
            QFile::copy(QDir(made.path()).filePath(name), QDir(folder()).filePath(name));
    }
    void SetUp() override
    {
        JournalTest::SetUp();
        // The copy is made before the bridge is constructed, so the bridge finds the files already
        // in folder().
        copy_certificate();
        reader = add_reader("ann@example.org", "Ann");
        bridge = std::make_unique<LocalWifiReaderTransport>(*service, bridge_options());
        bridge->start();
    }
    void TearDown() override { bridge.reset(); }

    HttpReply send(const QByteArray &raw) { return exchange(bridge->port(), raw, bridge->fingerprint()); }
    HttpReply call(const std::string &path, Json body, const std::string &bearer = CREDENTIAL)
    {
        // Every body gets protocol 1, overwriting any value the caller gave, so a wrong protocol
        // can only be tested through send.
        body["protocol"] = 1;
        return send(post(path, body, bearer));
    }
    static Json pairing(const std::string &device, const std::string &code, const std::string &credential)
    {
        return { { "device_id", device }, { "device_name", "Ann's tablet" }, { "code", code },
            { "credential", credential } };
    }
    std::string pair_device(const std::string &credential = CREDENTIAL)
    {
        // The pair call is sent with an empty bearer, because the credential in its body is what
        // pairing registers.
        const std::string code = bridge->begin_pairing(reader).code;
        const std::string device = uid();
        EXPECT_EQ(call("/v1/pair", pairing(device, code, credential), {}).status, 200);
        return device;
    }
};

struct Malformed
{
    const char *name;
    QByteArray raw;
    int status;
};

// The default body is exactly 14 bytes, which is the Content-Length most cases declare.
QByteArray with_headers(const QByteArray &headers, const QByteArray &body = "{\"protocol\":1}")
{
    return "POST /v1/poll HTTP/1.1\r\n" + headers + "\r\n" + body;
}

class MalformedRequestTest : public BridgeTest, public ::testing::WithParamInterface<Malformed>
{
};

TEST_P(MalformedRequestTest, IsAnsweredWithTheFixedStatus)
{
    // Pairing first makes BEARER, 64 'a's, a known credential. Only the flaw under test then
    // decides the status, and the Fine case gets 200.
    pair_device();
    const HttpReply reply = send(GetParam().raw);
    EXPECT_EQ(reply.status, GetParam().status);
    // Every answer, whether an error or not, must forbid caching.
    EXPECT_NE(reply.headers.find("Cache-Control: no-store"), std::string::npos);
    if (reply.status == 400) {
        EXPECT_EQ(reply.body.value("error", ""), INVALID_ANSWER);
    }
}

const QByteArray JSON = "Content-Type: application/json\r\n";
const QByteArray BEARER = "Authorization: Bearer " + QByteArray(64, 'a') + "\r\n";

QByteArray nesting_bomb()
{
    // Content-Length is exact, so the request can only be refused for its 100000 levels of
    // nesting, far deeper than the 64 that parse_strict_json accepts.
    const QByteArray body = "{\"protocol\":1,\"x\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    return with_headers(JSON + BEARER + "Content-Length: " + QByteArray::number(body.size()) + "\r\n", body);
}

// Faults of framing, size, content type or body give 400; a missing, short or unknown credential
// gives 403; a GET gives 501. Fine sends the same headers with nothing wrong. OverLimit declares
// 9000001 bytes but sends none, so it must be refused on its header alone.
INSTANTIATE_TEST_SUITE_P(Bridge, MalformedRequestTest,
    ::testing::Values(Malformed { "Chunked",
                          with_headers(JSON + BEARER + "Transfer-Encoding: chunked\r\nContent-Length: 14\r\n"), 400 },
        Malformed { "NoLength", with_headers(JSON + BEARER), 400 },
        Malformed { "TwoLengths", with_headers(JSON + BEARER + "Content-Length: 14\r\nContent-Length: 14\r\n"), 400 },
        Malformed { "WordLength", with_headers(JSON + BEARER + "Content-Length: fourteen\r\n"), 400 },
        Malformed { "NegativeLength", with_headers(JSON + BEARER + "Content-Length: -14\r\n"), 400 },
        Malformed { "OverLimit", with_headers(JSON + BEARER + "Content-Length: 9000001\r\n", {}), 400 },
        Malformed {
            "PlainText", with_headers("Content-Type: text/plain\r\n" + BEARER + "Content-Length: 14\r\n"), 400 },
        Malformed {
            "ProtocolTrue", with_headers(JSON + BEARER + "Content-Length: 17\r\n", "{\"protocol\":true}"), 400 },
        Malformed {
            "ProtocolFloat", with_headers(JSON + BEARER + "Content-Length: 16\r\n", "{\"protocol\":1.0}"), 400 },
        Malformed { "NotAnObject", with_headers(JSON + BEARER + "Content-Length: 3\r\n", "[1]"), 400 },
        Malformed { "BrokenJson", with_headers(JSON + BEARER + "Content-Length: 13\r\n", "{\"protocol\":1"), 400 },
        Malformed { "NestingBomb", nesting_bomb(), 400 },
        Malformed { "UnknownPath",
            "POST /v1/nothing HTTP/1.1\r\n" + JSON + BEARER + "Content-Length: 14\r\n\r\n{\"protocol\":1}", 400 },
        Malformed { "NoCredential", with_headers(JSON + "Content-Length: 14\r\n"), 403 },
        Malformed {
            "ShortCredential", with_headers(JSON + "Authorization: Bearer abc\r\nContent-Length: 14\r\n"), 403 },
        Malformed { "UnknownCredential",
            with_headers(JSON + "Authorization: Bearer " + QByteArray(64, 'c') + "\r\nContent-Length: 14\r\n"), 403 },
        Malformed { "Get", "GET /v1/poll HTTP/1.1\r\nHost: bridge\r\n\r\n", 501 },
        Malformed { "HundredAndOneHeaderLines",
            with_headers(JSON + BEARER + "Content-Length: 14\r\n" + QByteArray("X-Pad: 1\r\n").repeated(101)), 400 },
        Malformed { "OversizedHeader",
            with_headers(JSON + BEARER + "X-Pad: " + QByteArray(17000, 'p') + "\r\nContent-Length: 14\r\n"), 400 },
        Malformed { "Fine", with_headers(JSON + BEARER + "Content-Length: 14\r\n"), 200 }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BridgeTest, DevicePairsPollsAcknowledgesAndComments)
{
    const std::string device = pair_device();
    const Snapshot snapshot = push(reader, "It was a dark and stormy night.");

    HttpReply polled = call("/v1/poll", {});
    ASSERT_EQ(polled.status, 200);
    ASSERT_EQ(polled.body["snapshots"].size(), 1u);
    EXPECT_EQ(polled.body["snapshots"][0]["snapshot_id"], snapshot.snapshot_id);
    EXPECT_EQ(polled.body["protocol"], 1);
    // Handing a snapshot out in a poll marks its delivery as sent. The ack below moves it to
    // received and drops it from later polls.
    EXPECT_EQ(bridge->delivery_status().at(0).state, "sent");

    EXPECT_EQ(call("/v1/ack", { { "snapshot_id", snapshot.snapshot_id } }).body["received"], snapshot.snapshot_id);
    EXPECT_EQ(bridge->delivery_status().at(0).state, "received");
    EXPECT_TRUE(call("/v1/poll", {}).body["snapshots"].empty());

    const Json comment = annotation(snapshot, 4, 8);
    // The same comment_id is sent twice; both sends get 200 and the same submitted id, yet only
    // one row is stored.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const HttpReply sent = call("/v1/comment", { { "annotation", comment } });
        EXPECT_EQ(sent.status, 200);
        EXPECT_EQ(sent.body["submitted"], comment["comment_id"]);
    }
    EXPECT_EQ(count_rows(*store, "comments"), 1);
    EXPECT_EQ(call("/v1/thread/poll", {}).body["threads"].size(), 1u);

    // Another reader's snapshot is not this device's to acknowledge.
    const Snapshot other = push(add_reader("bo@example.org"), "Elsewhere.");
    EXPECT_EQ(call("/v1/ack", { { "snapshot_id", other.snapshot_id } }).status, 400);

    // After the device is revoked its credential gets 403, but the receipt row written by the ack
    // remains.
    bridge->revoke(device);
    EXPECT_EQ(call("/v1/poll", {}).status, 403);
    EXPECT_EQ(count_rows(*store, "device_receipts"), 1);
}

TEST_F(BridgeTest, PairingCodesLapseAfterFiveSubmissionsOrFiveMinutes)
{
    std::string code = bridge->begin_pairing(reader).code;
    ASSERT_EQ(code.size(), 8u);
    // The wrong code is chosen so that it differs from the real one whatever the real one is.
    const std::string wrong = code == "00000000" ? "11111111" : "00000000";
    // Five wrong submissions use up the code, so the right code sent sixth is refused as well.
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_EQ(call("/v1/pair", pairing(uid(), wrong, CREDENTIAL), {}).status, 403);
    EXPECT_EQ(call("/v1/pair", pairing(uid(), code, CREDENTIAL), {}).status, 403) << "the sixth, right code";

    code = bridge->begin_pairing(reader).code;
    // Moving the test clock past PAIRING_LIFETIME expires the new code without any sleeping.
    monotonic += PAIRING_LIFETIME + 1;
    EXPECT_EQ(call("/v1/pair", pairing(uid(), code, CREDENTIAL), {}).status, 403) << "expired";
    EXPECT_EQ(count_rows(*store, "devices"), 0);

    code = bridge->begin_pairing(reader).code;
    const std::string device = uid();
    const HttpReply paired = call("/v1/pair", pairing(device, code, CREDENTIAL), {});
    ASSERT_EQ(paired.status, 200);
    EXPECT_EQ(paired.body["reader_id"], reader);
    EXPECT_EQ(paired.body["author_id"], store->author_id());
    // A used code refuses a second device. The paired device can repeat with any code and the same
    // credential and still get 200, but sending a new credential on a fresh code gives 400.
    EXPECT_EQ(call("/v1/pair", pairing(uid(), code, OTHER_CREDENTIAL), {}).status, 403) << "one device per code";
    EXPECT_EQ(call("/v1/pair", pairing(device, "1", CREDENTIAL), {}).status, 200) << "repeating is harmless";

    code = bridge->begin_pairing(reader).code;
    EXPECT_EQ(call("/v1/pair", pairing(device, code, OTHER_CREDENTIAL), {}).status, 400);
    // Pairing can only begin for a reader the store already knows, and a fresh uid is unknown.
    EXPECT_EQ(failure_of([&] { bridge->begin_pairing(uid()); }), "Add this reader to the reader list first");
}

TEST_F(BridgeTest, SeventeenthConnectionIsClosedAtOnceAndStalledOnesAreCut)
{
    bridge.reset();
    auto options = bridge_options();
    // A 1.5-second deadline keeps the wait for the stalled connections short.
    options.deadline = std::chrono::milliseconds(1500);
    bridge = std::make_unique<LocalWifiReaderTransport>(*service, options);
    bridge->start();

    std::vector<std::unique_ptr<QTcpSocket>> stalled;
    // Sixteen plain TCP connections never start a TLS handshake, so they hold every slot.
    for (int i = 0; i < 16; ++i) {
        stalled.push_back(std::make_unique<QTcpSocket>());
        stalled.back()->connectToHost(QHostAddress::LocalHost, bridge->port());
        ASSERT_TRUE(stalled.back()->waitForConnected(5000));
    }
    QTcpSocket extra;
    extra.connectToHost(QHostAddress::LocalHost, bridge->port());
    ASSERT_TRUE(extra.waitForConnected(5000));
    QElapsedTimer waited;
    waited.start();
    // The seventeenth connection must be closed within a second, well before the deadline, while
    // the first stalled one is still open.
    EXPECT_TRUE(extra.waitForDisconnected(1000) || extra.state() == QAbstractSocket::UnconnectedState);
    EXPECT_LT(waited.elapsed(), 1000);
    EXPECT_EQ(stalled.front()->state(), QAbstractSocket::ConnectedState);

    // The one deadline covers handshake and request together, however slowly bytes drip in.
    EXPECT_TRUE(stalled.front()->waitForDisconnected(5000));
    // Aborting the stalled sockets frees the slots. A 403 for the unpaired credential shows that a
    // request was read and answered again.
    for (auto &socket : stalled)
        socket->abort();
    EXPECT_EQ(call("/v1/poll", {}).status, 403) << "slots are free again";
}

TEST_F(BridgeTest, ReaderDiscoveryIsAnsweredOnlyWhilePairingMatters)
{
    bridge.reset();
    auto options = bridge_options();
    // Here 0 asks for a bound discovery port, which must come back positive.
    options.discovery_port = 0;
    bridge = std::make_unique<LocalWifiReaderTransport>(*service, options);
    bridge->start();
    ASSERT_GT(bridge->discovery_port(), 0);

    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    // Sends READER_DISCOVER and waits 700 ms for a reply; an empty result means no answer came.
    auto ask = [&]() -> QByteArray {
        probe.writeDatagram(READER_DISCOVER, QHostAddress::LocalHost, quint16(bridge->discovery_port()));
        if (!probe.waitForReadyRead(700))
            return {};
        return probe.receiveDatagram().data();
    };
    // With no device paired and no pairing open, the probe gets no answer.
    EXPECT_TRUE(ask().isEmpty()) << "nothing paired, no pairing open";
    bridge->begin_pairing(reader);
    const Json answer = parse_json(ask(), "answer");
    EXPECT_EQ(answer["port"], bridge->port());
    // exchange pins bridge->fingerprint() and returns status 0 on a mismatch. Any real status,
    // here 403 for the missing credential, proves that the served certificate has that
    // fingerprint.
    const HttpReply presented = send(with_headers(JSON + "Content-Length: 14\r\n"));
    EXPECT_EQ(presented.status, 403) << "the fingerprint in the answer is the one the server presents";
    EXPECT_EQ(answer["fingerprint"], bridge->fingerprint());
    EXPECT_EQ(answer.count("token"), 0u);
}

TEST_F(BridgeTest, CertificateIsKeptPrivateAndReused)
{
    bridge.reset();
    // With the certificate file removed, just constructing the bridge, without starting it, must
    // leave a key file closed to group and others and give a 64-character fingerprint.
    QFile::remove(QDir(folder()).filePath("lan-cert.pem"));
    bridge = std::make_unique<LocalWifiReaderTransport>(*service, bridge_options());
    const QString key = QDir(folder()).filePath("lan-key.pem");
    EXPECT_EQ(QFileInfo(key).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup), 0);
    const std::string fingerprint = bridge->fingerprint();
    EXPECT_EQ(fingerprint.size(), 64u);
    bridge.reset();
    // A second bridge over the same folder reports the same fingerprint, so it reuses the files
    // the first one wrote.
    LocalWifiReaderTransport again(*service, bridge_options());
    EXPECT_EQ(again.fingerprint(), fingerprint);
    EXPECT_FALSE(again.running()) << "nothing listens until started";
}

// Holds each snapshot request until the test lets it go.
class HeldSource : public WriteSyncEndpoint
{
public:
    // Both flags are written inside snapshot and read by the test thread, which is why they are
    // atomic.
    std::atomic<bool> entered { false };
    std::atomic<bool> finished { false };

    void release()
    {
        // The flag is set under the mutex before notifying, so a snapshot that has not reached its
        // wait yet still sees it.
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_wake.notify_all();
    }
    Json snapshot(const Json &, const std::string &) override
    {
        entered = true;
        std::unique_lock lock(m_mutex);
        // The predicate handles spurious wakeups and a release that came first. After 20 seconds
        // the wait returns anyway, so a failed test cannot hang.
        m_wake.wait_for(lock, std::chrono::seconds(20), [this] { return m_released; });
        finished = true;
        return { { "late", true } };
    }
    // Pairing through this endpoint is always refused with Forbidden.
    Json pair(const Json &, const std::string &) override { throw Forbidden(); }
    bool serving() const override { return true; }
    Json advertisement(int, const std::string &) const override { return Json::object(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
};

// Checks `done` every 10 ms until it holds or `milliseconds` have passed; false means it timed
// out.
bool eventually(const std::function<bool()> &done, int milliseconds = 10000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST_F(BridgeTest, StopReturnsWithoutWaitingForRequestsInFlight)
{
    auto held = std::make_shared<HeldSource>();
    bridge->attach(held);
    // Port and fingerprint are read here, so the client thread never touches `bridge`.
    const quint16 port = bridge->port();
    const std::string fingerprint = bridge->fingerprint();
    HttpReply late;
    std::thread client([&] { late = exchange(port, post("/v1/write/snapshot", { { "protocol", 1 } }), fingerprint); });
    // The test waits until the request is blocked inside snapshot before it stops the bridge.
    ASSERT_TRUE(eventually([&] { return held->entered.load(); }));

    bridge->stop();
    // stop must return while snapshot is still blocked, and the client must see its connection
    // closed without any HTTP status.
    EXPECT_FALSE(held->finished) << "stop waited for the request in flight";
    EXPECT_FALSE(bridge->running());
    client.join();
    EXPECT_EQ(late.status, 0) << "the client is cut off, not answered";

    // A new start serves at once while the old request still works.
    bridge->start();
    // A 403 shows that the restarted bridge answers while the old snapshot is still unfinished.
    EXPECT_EQ(call("/v1/poll", {}).status, 403);
    EXPECT_FALSE(held->finished);
    // Only after release can the blocked snapshot return.
    held->release();
    bridge.reset(); // waits for the late answer, which goes nowhere
    EXPECT_TRUE(held->finished);
}

// Sends a poll, takes the first bytes of the (large) answer and resets the
// connection while the bridge is still writing the rest.
void reset_mid_answer(quint16 port, const QByteArray &request)
{
    QSslSocket socket;
    if (!connect_to_bridge(socket, port))
        return;
    socket.write(request);
    socket.flush();
    // Waiting for the first bytes ensures the answer has begun before the reset.
    socket.waitForReadyRead(10000);
    // SO_LINGER on with a zero timeout makes the abort send a TCP reset instead of a normal
    // shutdown, so the bridge meets a reset while it is still writing.
    const linger reset { 1, 0 };
    ::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    socket.abort();
}

TEST_F(BridgeTest, ThousandClientsResettingMidAnswerLeaveItServing)
{
    pair_device();
    // A 200000-character snapshot makes the poll answer long enough to be cut mid-write.
    push(reader, std::string(200000, 'w'));
    const QByteArray request = post("/v1/poll", { { "protocol", 1 } }, CREDENTIAL);
    const quint16 port = bridge->port();
    // 1000 clients spread over 4 threads, 250 per thread.
    constexpr int CLIENTS = 1000;
    constexpr int THREADS = 4;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < CLIENTS / THREADS; ++i)
                reset_mid_answer(port, request);
        });
    for (std::thread &thread : threads)
        thread.join();

    ASSERT_TRUE(bridge->running());
    // Each reset connection must give its slot back, and a return to 0 shows that none leaked.
    EXPECT_TRUE(eventually([&] { return bridge->connections_in_progress() == 0; })) << "a slot leaked";
    const HttpReply polled = call("/v1/poll", {});
    EXPECT_EQ(polled.status, 200);
    EXPECT_EQ(polled.body["snapshots"].size(), 1u);

    // Every slot can be taken again.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    // Opening MAX_CONNECTIONS plain sockets must drive the counter to that number, which shows
    // every slot can be taken again.
    for (int i = 0; i < MAX_CONNECTIONS; ++i) {
        held.push_back(std::make_unique<QTcpSocket>());
        held.back()->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(held.back()->waitForConnected(5000));
    }
    EXPECT_TRUE(eventually([&] { return bridge->connections_in_progress() == MAX_CONNECTIONS; }));
}

} // namespace
} // namespace ombrine::reader::test
