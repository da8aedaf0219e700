#pragma once

#include <QByteArray>
#include <QObject>
#include <QTextCursor>

#include <map>
#include <optional>

class QToolButton;
class QWidget;

namespace ombrine {

class DocumentSession;
class MainWindow;

// A full-screen writing surface: the window's chrome hides, a small floating
// bar keeps the essential formatting, and leaving puts back exactly what was
// shown, with every pane's caret and scroll positions. Never changes the
// document or its pagination.
class FocusMode : public QObject
{
    Q_OBJECT
public:
    static constexpr int BAR_MARGIN = 12;
    static constexpr int BAR_TOP = 8;

    struct Previous
    {
        Qt::WindowStates state;
        QByteArray geometry;
        bool menu = true;
        bool file = true;
        bool format = true;
        bool status = true;
        bool notes = true;
        bool navigation = false;
        std::optional<bool> toolbar_panel; // none when there is no panel
        std::map<const DocumentSession *, bool> rulers;
    };

    explicit FocusMode(MainWindow &window);

    bool active() const { return m_active; }
    const Previous &previous() const { return m_previous; }
    void enter();
    void leave();
    void toggle();

    QWidget *controls = nullptr; // the floating bar, "focusControls"
    QToolButton *notes = nullptr;
    QToolButton *exit_button = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct ViewState
    {
        QTextCursor cursor;
        int vertical = 0;
        int horizontal = 0;
    };
    using ViewStates = std::map<DocumentSession *, ViewState>;

    void build_controls();
    void place_controls();
    void relayout();
    ViewStates view_states() const;
    void restore(const ViewStates &states);
    // Esc belongs to focus mode only when nothing modal or popped up is open
    // and the key is meant for the main window.
    bool claims(QObject *receiver) const;

    MainWindow &m_window;
    bool m_active = false;
    Previous m_previous;
    int m_serial = 0; // a deferred restore runs only for the entry or exit that queued it
};

} // namespace ombrine
