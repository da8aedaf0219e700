/*
 * Tests write sync between two installations talking over loopback: pairing, pulling another
 * computer's open document, refusing unpaired, forged or mis-certified peers, discovery
 * advertisements, decoding of a source's answer, and apply_project keeping replaced text in
 * history. Each Installation wires a reader journal, a LocalWifiReaderTransport bridge, a
 * WritePeer that serves a capture of open_document, and a WriteSyncClient using the bridge's
 * identity. A pull needs a prior pair() call, in which the puller sends the code from the source's
 * begin_pairing. The captures counter lets tests prove a refused request never reached the
 * source's document.
 */
#include "bridge_client.h"
#include "reader_fixtures.h"

#include "reader_integration/local_wifi_reader_transport.h"
#include "reader_integration/write_sync.h"

#include "history/history_store.h"
#include "common/atomic_file.h"
#include "common/hashing.h"
#include "model/package.h"

#include <QDir>
#include <QFile>

#include <QFileInfo>

#include <atomic>
#include <map>
#include <memory>

namespace ombrine::reader::test {
namespace {

// A paragraph block with a fresh id and a single text run.
Json paragraph(const std::string &text)
{
    return { { "id", uid() }, { "type", "paragraph" }, { "paragraph", Json::object() },
        { "runs", Json::array({ { { "text", text } } }) } };
}

// A new project holding one paragraph with the given text.
Project manuscript(const std::string &text)
{
    Project project = new_project("book");
    project.blocks.push_back(paragraph(text));
    return project;
}

// One installation: its journal, its bridge on loopback and its write peer.
struct Installation
{
    QString root;
    std::unique_ptr<ReaderStore> store;
    std::unique_ptr<ReaderService> service;
    std::unique_ptr<LocalWifiReaderTransport> bridge;
    std::shared_ptr<WritePeer> peer;
    std::unique_ptr<WriteSyncClient> client;
    std::optional<Project> open_document;
    // Counts calls to the capture callback, i.e. how often the document was actually handed out.
    std::atomic<int> captures { 0 };

    // Ports are 0 so two installations in one test do not ask for the same fixed port; the real
    // ports are read back through port() and discovery_port().
    Installation(const QString &folder, const std::string &name)
        : root(folder)
    {
        store = std::make_unique<ReaderStore>(folder + "/reader");
        service = std::make_unique<ReaderService>(*store);
        LocalWifiReaderTransport::Options options;
        options.port = 0;
        options.discovery_port = 0;
        bridge = std::make_unique<LocalWifiReaderTransport>(*service, options);
        const std::string id = write_device_id(folder);
        // The callback captures this. Installation holds a std::atomic, so it can be neither
        // copied nor moved, and the pointer stays valid.
        peer = std::make_shared<WritePeer>(id, name, *store, [this]() -> std::optional<Project> {
            ++captures;
            return open_document;
        });
        bridge->attach(peer);
        bridge->start();
        client = std::make_unique<WriteSyncClient>(id, name, bridge->identity(), *store);
    }

    // Describes this installation as it would be discovered: loopback address, real bridge port
    // and certificate fingerprint.
    DiscoveredPeer as_peer() const
    {
        return { peer->device_id(), peer->name(), QHostAddress::LocalHost, bridge->port(), bridge->fingerprint() };
    }
};

class WriteSyncTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    std::unique_ptr<Installation> source;
    std::unique_ptr<Installation> puller;

    void SetUp() override
    {
        source = std::make_unique<Installation>(dir.filePath("desk"), "Desk");
        puller = std::make_unique<Installation>(dir.filePath("laptop"), "Laptop");
        // Only the source has an open document; the puller's stays empty.
        source->open_document = manuscript("Unsaved words on the desk.");
    }
    void pair() { puller->client->pair(source->as_peer(), source->peer->begin_pairing()); }
};

TEST_F(WriteSyncTest, OnlyAPairedInstallationPullsTheOpenDocument)
{
    // Recorded on the puller only: the source does not know it.
    puller->store->add_write_peer({ source->peer->device_id(), "Desk", source->bridge->fingerprint(), "source", 0 });
    EXPECT_EQ(failure_of([&] { puller->client->pull(source->as_peer()); }), SOURCE_UNAVAILABLE);
    EXPECT_EQ(source->captures, 0);
    puller->store->forget_write_peer(source->peer->device_id());
    // Once forgotten, the client refuses locally before contacting the source.
    EXPECT_EQ(failure_of([&] { puller->client->pull(source->as_peer()); }), "Pair with this computer first.");

    const std::string code = source->peer->begin_pairing();
    // Picks a code guaranteed to differ from the real one.
    const std::string wrong = code == "12345678" ? "87654321" : "12345678";
    EXPECT_NE(failure_of([&] { puller->client->pair(source->as_peer(), wrong); }), "");
    puller->client->pair(source->as_peer(), code);
    // A successful pairing closes the code.
    EXPECT_FALSE(source->peer->pairing_open()) << "one installation per code";
    ASSERT_EQ(source->store->write_peers().size(), 1u);
    // The source records the puller by its bridge certificate fingerprint with role "puller".
    EXPECT_EQ(source->store->write_peers()[0].fingerprint, puller->bridge->fingerprint());
    EXPECT_EQ(source->store->write_peers()[0].role, "puller");

    const Project pulled = puller->client->pull(source->as_peer());
    EXPECT_EQ(pulled, *source->open_document);
}

TEST_F(WriteSyncTest, AnotherCertificateWithTheSameTokenIsRefused)
{
    pair();
    const std::string token = puller->bridge->fingerprint();
    // The token is the paired puller's fingerprint, correct on its own.
    const Json body { { "protocol", 1 }, { "app", WRITE_APP }, { "token", token } };
    Installation stranger(dir.filePath("street"), "Street");
    const BridgeIdentity &own = stranger.bridge->identity();
    // Presenting another installation's certificate, or none at all, is refused with 403 despite
    // the right token.
    EXPECT_EQ(
        exchange(source->bridge->port(), post("/v1/write/snapshot", body), source->bridge->fingerprint(), &own).status,
        403);
    EXPECT_EQ(
        exchange(source->bridge->port(), post("/v1/write/snapshot", body), source->bridge->fingerprint()).status, 403)
        << "no client certificate at all";
    EXPECT_EQ(source->captures, 0);
    // With the right certificate but a wrong app name, the request is refused as malformed with
    // 400.
    const HttpReply wrong_app = exchange(source->bridge->port(),
        post("/v1/write/snapshot", { { "protocol", 1 }, { "app", "OTHER" }, { "token", token } }),
        source->bridge->fingerprint(), &puller->bridge->identity());
    EXPECT_EQ(wrong_app.status, 400);
}

TEST_F(WriteSyncTest, ForgedAdvertisementOfAPairedDeviceIsNeverPulledFrom)
{
    pair();
    Installation forger(dir.filePath("forger"), "Desk");
    forger.open_document = manuscript("Planted text.");
    // The forger's address, port and fingerprint carry the paired source's device id.
    DiscoveredPeer forged = forger.as_peer();
    forged.device_id = source->peer->device_id();
    // changed() flags the forged advertisement because its fingerprint differs from the recorded
    // one, while the real source is unchanged.
    EXPECT_TRUE(puller->client->changed(forged));
    EXPECT_FALSE(puller->client->changed(source->as_peer()));
    EXPECT_EQ(failure_of([&] { puller->client->pull(forged); }), IDENTITY_CHANGED);
    EXPECT_EQ(forger.captures, 0) << "refused before a single request byte";
}

TEST_F(WriteSyncTest, DiscoveryTellsNoSecretAndOnlyWhileServing)
{
    const QList<QHostAddress> loopback { QHostAddress::LocalHost };
    const auto port = quint16(source->bridge->discovery_port());
    // Nothing answers until a pairing opens on the source.
    EXPECT_TRUE(discover(puller->peer->device_id(), std::chrono::milliseconds(700), loopback, port).empty())
        << "not a source until a pairing opens";
    source->peer->begin_pairing();
    const auto found = discover(puller->peer->device_id(), std::chrono::milliseconds(700), loopback, port);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].device_id, source->peer->device_id());
    EXPECT_EQ(found[0].fingerprint, source->bridge->fingerprint());
    EXPECT_EQ(found[0].port, source->bridge->port());
    // A query with the source's own device id finds nothing, so an installation does not list
    // itself.
    EXPECT_TRUE(discover(source->peer->device_id(), std::chrono::milliseconds(700), loopback, port).empty())
        << "its own advertisement";

    const QByteArray advertisement = encoded(source->peer->advertisement(1234, std::string(64, 'f')));
    // The advertisement carries no token.
    EXPECT_EQ(parse_json(advertisement, "ad").count("token"), 0u);
    // Peers advertised from a non-local address are refused, while an IPv4-mapped private address
    // is accepted.
    EXPECT_EQ(failure_of([&] { parse_peer(advertisement, QHostAddress("8.8.8.8"), "x"); }), "Not a local address");
    EXPECT_TRUE(parse_peer(advertisement, QHostAddress("::ffff:192.168.1.20"), "x").has_value());
}

// name is the suffix, spoil damages one field of a valid answer, and error is the message
// decode_response must throw.
struct BadAnswer
{
    const char *name;
    std::function<void(Json &)> spoil;
    const char *error;
};

class BadAnswerTest : public ::testing::TestWithParam<BadAnswer>
{
};

TEST_P(BadAnswerTest, IsRefused)
{
    const Project project = manuscript("Words.");
    const QByteArray package = package_bytes(project);
    // A valid answer for the peer's device id: size and sha256 describe the exact package bytes
    // sent as base64.
    Json answer { { "protocol", 1 }, { "app", WRITE_APP }, { "device_id", "11111111-2222-4333-8444-555555555555" },
        { "project", describe(project) }, { "size", package.size() },
        { "sha256", reader::sha256_hex(std::string_view(package.constData(), package.size())) },
        { "payload", package.toBase64().toStdString() } };
    DiscoveredPeer peer { "11111111-2222-4333-8444-555555555555", "Desk", QHostAddress::LocalHost, 1, {} };
    // The unspoiled answer must decode to the same project, so each failure comes from the spoiled
    // field alone.
    EXPECT_EQ(decode_response(answer, peer), project);
    GetParam().spoil(answer);
    EXPECT_EQ(failure_of([&] { decode_response(answer, peer); }), GetParam().error);
}

// The cases are a payload one byte short, a wrong checksum, base64 with a leading '!', zero or
// textual size, another device id, and a changed revisionId.
INSTANTIATE_TEST_SUITE_P(WriteSync, BadAnswerTest,
    ::testing::Values(BadAnswer { "ShortPayload",
                          [](Json &a) {
                              QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(a["payload"]));
                              bytes.chop(1);
                              a["payload"] = bytes.toBase64().toStdString();
                          },
                          "Incomplete transfer" },
        BadAnswer { "OtherChecksum", [](Json &a) { a["sha256"] = std::string(64, '0'); }, "Incomplete transfer" },
        BadAnswer { "LooseBase64",
            [](Json &a) { a["payload"] = std::string("!").append(a["payload"].get<std::string>()); },
            "Invalid payload" },
        BadAnswer { "ZeroSize", [](Json &a) { a["size"] = 0; }, "Invalid size" },
        BadAnswer { "SizeAsText", [](Json &a) { a["size"] = "12"; }, "Invalid size" },
        BadAnswer { "OtherDevice", [](Json &a) { a["device_id"] = uid(); }, "Unexpected source" },
        BadAnswer { "OtherRevision", [](Json &a) { a["project"]["revisionId"] = uid(); }, "Project identity changed" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(WriteSyncTest, ApplyKeepsWhatItReplacesInHistory)
{
    pair();
    const Project pulled = puller->client->pull(source->as_peer());
    history::HistoryStore history(dir.filePath("laptop/history"));
    const QString path = dir.filePath("laptop/novel.omd");
    const std::string document = pulled.manifest["projectId"];

    // The local copy shares the project id but has its own revision and older text. unsaved adds a
    // paragraph typed after that save.
    Project local = pulled;
    local.blocks = { paragraph("An older draft on the laptop.") };
    local.manifest["revisionId"] = uid();
    safe_save(path, local);
    const QByteArray before = read_whole_file(path);
    Project unsaved = local;
    unsaved.blocks.push_back(paragraph("Typed after the last save, before a crash."));

    // Refusals: a wrong expected revision, no history store, and a project with another id.
    EXPECT_EQ(
        failure_of([&] { apply_project(path, pulled, &history, std::string(uid()), unsaved); }), "Destination changed");
    EXPECT_EQ(
        failure_of([&] { apply_project(path, pulled, nullptr, local.manifest["revisionId"]); }), "History unavailable");
    Project stranger = manuscript("Another book.");
    EXPECT_EQ(failure_of([&] { apply_project(path, stranger, &history, local.manifest["revisionId"]); }),
        "Different project");
    // None of the refusals changes the file, adds history or leaves a temporary file.
    EXPECT_EQ(read_whole_file(path), before) << "a refused sync leaves the file";
    EXPECT_TRUE(history.listing(document).empty()) << "and adds nothing to its history";
    EXPECT_EQ(QDir(dir.filePath("laptop")).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary left";

    // Success replaces the file with the pulled project and keeps both the saved copy and the
    // unsaved text under separate history names.
    apply_project(path, pulled, &history, local.manifest["revisionId"].get<std::string>(), unsaved);
    EXPECT_EQ(load(path), pulled);
    std::map<QString, Project> kept;
    for (const history::VersionListing &version : history.listing(document))
        kept.emplace(version.name, history.read(document, version.id));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.at(QStringLiteral("Before device sync")).blocks, local.blocks);
    EXPECT_EQ(kept.at(QStringLiteral("Recovery before device sync")).blocks, unsaved.blocks);

    // Unsaved writing of a document never saved here still needs a history to go to.
    const QString fresh = dir.filePath("laptop/fresh.omd");
    // Unsaved text for a path never saved still needs history, and nothing is created there.
    EXPECT_EQ(failure_of([&] { apply_project(fresh, pulled, nullptr, std::nullopt, unsaved); }), "History unavailable");
    EXPECT_FALSE(QFileInfo::exists(fresh));

    // Expecting a revision at a path with no file is refused.
    EXPECT_EQ(failure_of([&] { apply_project(dir.filePath("laptop/gone.omd"), pulled, &history, std::string(uid())); }),
        "Destination disappeared");
}

} // namespace
} // namespace ombrine::reader::test
