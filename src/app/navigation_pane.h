#pragma once

#include "common/json.h"

#include <QString>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

class QLabel;
class QTextDocument;
class QTreeWidget;
class QTreeWidgetItem;

namespace ombrine {

class DocumentSession;
class MainWindow;
class SidePanelTab;

// A heading of the outline: a paragraph with an outline level above 0 and
// some text.
struct OutlineHeading
{
    int position = 0;
    int level = 0;
    QString text;       // whitespace collapsed
    QString style_name; // display name, or "Heading <level>"
};

// The headings of a document in order; `settings` are the project settings
// with the document's registry copied in.
std::vector<OutlineHeading> outline_headings(const QTextDocument &document, const Json &settings);

// The document outline on the left of the workspace: a tree of headings that
// jumps to them and highlights the one holding the caret. Never changes the
// document. The window's navigation shell holds it beside its edge tab.
class NavigationPane : public QWidget
{
    Q_OBJECT
public:
    static constexpr int DEFAULT_WIDTH = 250;
    static constexpr int MIN_WIDTH = 180;
    static constexpr int MAX_WIDTH = 420;
    static constexpr int REBUILD_DELAY = 300;
    static constexpr int JUMP_OFFSET = 70; // caret's distance below the viewport top after a jump

    explicit NavigationPane(MainWindow &window, QWidget *parent = nullptr);

    int preferred_width() const { return m_preferred; }
    // Anything that is not a whole number means DEFAULT_WIDTH.
    void set_preferred_width(const QVariant &width);
    void remember_width();
    void session_changed(DocumentSession *session);
    void schedule_rebuild(bool force = false);
    void rebuild();
    void sync_current_heading();
    // The window's shell: the pane beside a rail holding the edge tab.
    QWidget *build_shell();
    void set_visible(bool visible);
    int rebuilds() const { return m_rebuilds; }

    QTreeWidget *tree = nullptr;
    QLabel *empty = nullptr;
    QWidget *shell = nullptr;
    SidePanelTab *edge_tab = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    using Key = std::tuple<const QTextDocument *, int, int, size_t>;

    Key key_of(const DocumentSession *session) const;
    void jump(QTreeWidgetItem *item);

    MainWindow &m_window;
    int m_preferred = DEFAULT_WIDTH;
    std::optional<Key> m_key;
    std::vector<std::pair<int, QTreeWidgetItem *>> m_headings;
    QTimer m_timer;
    int m_rebuilds = 0;
    bool m_applying = false;
};

} // namespace ombrine
