#pragma once

#include "model/project.h"

#include <QList>
#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QSplitter;
class QToolButton;
class QWidget;

namespace ombrine {

class DocumentSession;
class MainWindow;
namespace history {
struct VersionListing;
}

// Two documents side by side, each a full session; only the shared chrome
// follows the active pane. Activation never changes what either session does
// in the background. GUI thread only.
class SplitView : public QObject
{
    Q_OBJECT
public:
    static constexpr int MAX_PANES = 2;
    static constexpr int PANE_MIN_WIDTH = 280;

    struct Pane
    {
        QWidget *widget = nullptr;
        QFrame *header = nullptr;
        QLabel *title = nullptr;
        QToolButton *document_button = nullptr;
        QToolButton *close_button = nullptr;
        QAction *save = nullptr;
        QAction *save_as = nullptr;
        QAction *editable_copy = nullptr;
        std::optional<bool> shown_active; // the header style last applied
    };

    explicit SplitView(MainWindow &window);

    QSplitter *splitter = nullptr;
    // Left to right.
    std::vector<std::pair<DocumentSession *, Pane>> panes;
    bool linked = false;
    bool scrolling = false; // raised while one pane's scroll is copied to the other
    QList<int> ratio { 1, 1 };
    QMenu *menu = nullptr;
    QAction *link_action = nullptr;
    QAction *close_action = nullptr;

    bool split() const { return panes.size() == MAX_PANES; }
    const Pane *pane(const DocumentSession *session) const;

    // Adds the "Split View" submenu to `view`.
    void install_menu(QMenu *view);
    void add_pane(DocumentSession *session);
    void activate(DocumentSession *session);
    void refresh_headers();
    void sync_editability();
    void set_linked(bool on);
    void scroll_from(DocumentSession *session);
    void replace(DocumentSession *session);
    void open_another();
    DocumentSession *open_document(const QString &file_name);
    DocumentSession *prepare_secondary();
    // The previous different draft, or one the writer picks from the list.
    void open_version(bool previous);
    DocumentSession *show_history(const Project &project, const history::VersionListing &version);
    void editable_copy(DocumentSession *session);
    bool close_pane(DocumentSession *session);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Pane *find(const DocumentSession *session);
    DocumentSession *other(const DocumentSession *session) const;
    void apply_ratio();

    MainWindow &m_window;
    std::optional<bool> m_editable; // as last synchronised
    std::map<const QObject *, DocumentSession *> m_watched; // activation sources
};

// "2024-03-05 14:07": a version's local creation time for the pane header.
QString draft_label(const history::VersionListing &version);
// One entry of the version list: "<time> · <name> · <words> words · <n>".
QString version_entry(const history::VersionListing &version, int position);

} // namespace ombrine
