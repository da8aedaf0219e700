#pragma once

#include "app/reader_comments.h"
#include "common/json.h"
#include "reader_integration/reader_service.h"
#include "reader_integration/reader_store.h"
#include "reader_integration/records.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QAction;
class QMenu;
class QToolBar;

namespace ombrine {

class MainWindow;
class PagedEditor;
class ReaderBell;
class ReaderInbox;
class ReaderSetup;
class SerialWorker;

namespace reader {
class AnchorResolver;
class ReaderService;
} // namespace reader
namespace sql {
class Database;
}

inline constexpr const char *RETAINED_REPLY = "Ombrine could not identify the local reply that was just created. The "
                                              "manuscript reply was retained.";
inline constexpr const char *BETA_READ_COMMANDS[]
    = { "Push to Reader", "Add Readers", "Reader Devices", "Reader Sync", "Reader Notifications" };

// Reader work inside one window: the "Beta Read" commands and their dialogs,
// the feedback bell and inbox, and the periodic refresh that brings reader
// comments into the notes panel. GUI thread only; snapshot preparation runs
// on the controller's worker. Without a journal it stays a placeholder whose
// commands explain why nothing can be done.
class ReaderController : public QObject, public ReaderComments
{
    Q_OBJECT
public:
    static constexpr int REFRESH_INTERVAL = 1500;

    ReaderController(MainWindow &window, ReaderSetup &setup);
    ~ReaderController() override;

    bool available() const;
    MainWindow &window() const { return m_window; }
    ReaderSetup &setup() const { return m_setup; }
    // The service for GUI-thread work: its journal gives up quickly when
    // locked, so the window never freezes behind a LAN request.
    reader::ReaderService &service() const;
    reader::ReaderStore &store() const;
    SerialWorker &worker();

    // "Sign in / Account & invitations…", then the reader commands.
    void install_menu(QMenu &beta_read);
    void install_notifications(QToolBar &toolbar);

    const std::vector<Json> &rows() override;
    std::optional<QTextCursor> anchor(const Json &row) override;
    bool navigate(const Json &row) override;
    CommentActionOutcome comment_action(const std::string &id, const std::string &action, const Json &payload) override;
    void open_comment_window(const Json &row) override;

    // Reads the journal only when it changed (or when `force`); feeds the
    // bell, the inbox and the notes panel.
    void refresh(bool force = false);
    // Forgets every located passage; the next look resolves them afresh.
    void drop_anchors();
    void close();

    void push_to_reader();
    void add_readers();
    void reader_devices();
    void reader_sync();
    void show_notifications();
    // Opens the comment in its manuscript; true when it was shown there.
    bool open_comment(const Json &comment, QWidget *parent);
    void mark_read(const std::string &comment_id);

    // Every comment, newest first; read from the journal after each change.
    const std::vector<reader::Notification> &notifications();
    int unread() const { return m_unread; }
    ReaderBell *bell() const { return m_bell; }
    ReaderInbox *inbox() const;
    // How many times the journal was read; what the change check saves.
    int journal_reads() const { return m_journal_reads; }

private:
    struct Anchors
    {
        int revision = -1;
        std::unordered_map<std::string, std::optional<QTextCursor>> cursors;
        std::unique_ptr<reader::AnchorResolver> resolver;
        QMetaObject::Connection gone;
    };

    bool journal_changed();
    void load_rows(const std::string &document);
    std::string active_document() const;
    void unavailable_message();
    Anchors &anchors_for(PagedEditor *editor);

    MainWindow &m_window;
    ReaderSetup &m_setup;
    std::unique_ptr<reader::ReaderStore> m_store;
    std::unique_ptr<reader::ReaderService> m_service;
    std::unique_ptr<SerialWorker> m_worker;
    std::unique_ptr<sql::Database> m_watch;
    std::optional<std::int64_t> m_data_version;
    QTimer m_timer;
    std::optional<std::vector<reader::Notification>> m_notifications;
    int m_unread = 0;
    bool m_enabled = false;
    std::string m_rows_document;
    reader::ReaderService::NoteRowCache m_note_rows;
    QByteArray m_identity;
    std::map<PagedEditor *, Anchors> m_anchors;
    std::map<std::string, reader::AnchorBasis> m_bases;
    ReaderBell *m_bell = nullptr;
    QAction *m_bell_action = nullptr;
    QPointer<ReaderInbox> m_inbox;
    int m_journal_reads = 0;
    bool m_closed = false;
};

} // namespace ombrine
