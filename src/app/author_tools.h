#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QAction;
class QActionGroup;
class QMenu;

namespace ombrine {

class AuthorReports;
class CrutchPanel;
class MainWindow;
class PagedEditor;

// The writing aids of one window, gathered in the Author Tools menu. Every
// command acts on the window's active session; none changes the manuscript
// except the crutch and goal settings the writer edits explicitly.
class AuthorTools : public QObject
{
    Q_OBJECT
public:
    // Adds its entries to `menu` (after what is already there) and resets the
    // active session's analysis state.
    AuthorTools(MainWindow &window, QMenu &menu);
    ~AuthorTools() override;

    void toggle(const QString &layer, bool on);
    void set_sensitivity(const QString &level);
    void reset_learning();
    void toggle_crutch(bool on);
    // Checks the entries as the active session stands, without toggling anything.
    void sync();
    void project_changed();
    // The editor's context entries for the observation at `position`.
    bool add_context_actions(QMenu &menu, PagedEditor &editor, int position);
    void report(bool dialogue = false);
    void goals();
    void close();

    QAction *layer_action(const QString &layer) const;
    CrutchPanel *crutch_panel() const { return m_crutch_panel; }
    AuthorReports &reports() { return *m_reports; }

private:
    MainWindow &m_window;
    std::map<QString, QAction *> m_layers;
    std::map<QString, QAction *> m_levels;
    QAction *m_crutch = nullptr;
    CrutchPanel *m_crutch_panel = nullptr;
    std::unique_ptr<AuthorReports> m_reports;
};

} // namespace ombrine
