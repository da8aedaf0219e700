#pragma once

#include "common/serial_worker.h"
#include "model/project.h"
#include "reader_integration/write_sync.h"

#include <QDialog>
#include <QTimer>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;

namespace ombrine {

class SyncController;

inline constexpr const char *SYNC_SEARCHING = "Looking for Ombrine Write computers…";
inline constexpr const char *SYNC_FOUND = "Choose a source computer. Its current document will be copied here.";
inline constexpr const char *SYNC_NONE = "No other Ombrine Write devices were found on this network. Open Ombrine "
                                         "Write on the other computer and check that both use the same private Wi-Fi.";
inline constexpr const char *SYNC_RECEIVING = "Receiving document…";
inline constexpr const char *SYNC_CANCELLED = "Sync cancelled. Your document was not changed.";
inline constexpr const char *SYNC_FAILED = "Sync could not be completed. Your existing writing is retained. Check that "
                                           "the other computer is still running Ombrine Write, then try again.";
inline constexpr const char *SYNC_UNAVAILABLE = "Ombrine could not connect on this network. Connect both computers to "
                                                "the same private Wi-Fi and allow Ombrine through the firewall on "
                                                "private networks, then try again.";

// Fingerprints in groups of four, easier to compare by eye.
QString grouped_fingerprint(const std::string &fingerprint);

// "Sync Document": finds other installations, pairs with one by the code it
// shows, and pulls its document; also lets another computer copy from here.
class SyncDialog : public QDialog
{
public:
    SyncDialog(SyncController &controller, QWidget *parent);
    ~SyncDialog() override;

    QListWidget *sources = nullptr;
    QListWidget *paired = nullptr;
    QLabel *status = nullptr;
    QPushButton *sync_button = nullptr;
    QPushButton *again_button = nullptr;
    QPushButton *allow_button = nullptr;
    QPushButton *forget_button = nullptr;

    void look();
    void start_sync();
    // The code popup for letting another computer copy from this one.
    void allow_copying();
    const std::vector<reader::DiscoveredPeer> &found() const { return m_found; }

private:
    void poll();
    void fill_paired();
    // The code the source shows, or nothing when the writer cancelled.
    std::optional<std::string> ask_code(const reader::DiscoveredPeer &peer);
    void set_working(const QString &text);
    void finish_pairing();
    void pull(const reader::DiscoveredPeer &peer);
    void finish_pull();

    SyncController &m_controller;
    std::unique_ptr<SerialWorker> m_worker;
    QTimer m_poll;
    std::optional<Task<std::vector<reader::DiscoveredPeer>>> m_search;
    std::optional<Task<void>> m_pairing;
    std::optional<reader::DiscoveredPeer> m_pairing_with;
    std::optional<Task<Project>> m_pull;
    std::vector<reader::DiscoveredPeer> m_found;
    std::optional<reader::DiscoveredPeer> m_pulling;
};

} // namespace ombrine
