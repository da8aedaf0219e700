/*
 * Runs a full-screen writing mode for the main window. enter() records the window state, geometry
 * and the visibility of each bar, panel and ruler in m_previous, then hides them, shows a floating
 * bar and goes full screen. leave() puts those recorded values back. Each direction captures every
 * pane's caret and scroll positions before changing anything and reapplies them both at once and
 * again from a zero-delay timer. m_serial lets a deferred step run only if no later enter or leave
 * has happened. An application-wide event filter turns a bare Esc into leave() and keeps the bar
 * placed when the window resizes.
 */
#include "app/focus_mode.h"

#include "app/command_toolbar.h"
#include "app/document_session.h"
#include "app/main_window.h"
#include "app/notes_controller.h"
#include "app/notes_panel.h"
#include "app/split_view.h"
#include "app/toolbar_panel.h"
#include "editor/paged_editor.h"
#include "model/fonts.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace ombrine {

namespace {

// Titles resolved through window.command. Any title with no matching command is skipped when the
// bar is built.
constexpr const char *FORMAT_COMMANDS[] = { "Bold", "Italic", "Underline", "Left alignment", "Center alignment",
    "Right alignment", "Justify alignment", "Paragraph settings…" };
constexpr const char *MORE_FONT_COMMANDS[] = { "Strikethrough", "Subscript", "Superscript", "Text color…",
    "Highlight color…", "Automatic text color", "Remove highlight", "Clear character formatting" };
constexpr const char *STYLE_COMMANDS[] = { "Normal", "No Spacing", "Heading 1", "Heading 2", "Heading 3" };
constexpr int SIZES[] = { 10, 11, 12, 14, 16, 18, 24 };

// Called only for ShortcutOverride and KeyPress events, which are key events, so the cast holds.
// Any modifier held with Esc makes this false.
bool is_escape(QEvent *event)
{
    return static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier;
}

} // namespace

FocusMode::FocusMode(MainWindow &window)
    : QObject(&window)
    , m_window(window)
{
    build_controls();
    // Filters the whole application so Esc is seen whichever widget of the window has focus.
    qApp->installEventFilter(this);
}

void FocusMode::build_controls()
{
    // A child of the window that no layout manages; place_controls positions it by hand.
    controls = new QWidget(&m_window);
    controls->setObjectName(QStringLiteral("focusControls"));
    controls->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(controls);
    row->setContentsMargins(8, 5, 8, 5);

    // Titles for which window.command gives null are left out of the menu.
    auto add_commands = [this](QMenu *menu, const auto &titles) {
        for (const char *title : titles)
            if (QAction *command = m_window.command(QString::fromUtf8(title)))
                menu->addAction(command);
    };
    auto *format_button = new QToolButton;
    format_button->setText(QStringLiteral("Format"));
    format_button->setAccessibleName(QStringLiteral("Focus formatting controls"));
    format_button->setPopupMode(QToolButton::InstantPopup);
    auto *format = new QMenu(format_button);
    add_commands(format, FORMAT_COMMANDS);
    add_commands(format->addMenu(QStringLiteral("More font formatting")), MORE_FONT_COMMANDS);
    add_commands(format->addMenu(QStringLiteral("Paragraph style")), STYLE_COMMANDS);
    QMenu *fonts = format->addMenu(QStringLiteral("Font"));
    // Each entry routes through the command toolbar, and does nothing when the window has none.
    for (const QString &family : available_font_families())
        fonts->addAction(family, this, [this, family] {
            if (m_window.command_toolbar)
                m_window.command_toolbar->choose_font(family);
        });
    QMenu *sizes = format->addMenu(QStringLiteral("Size"));
    for (int points : SIZES)
        sizes->addAction(QStringLiteral("%1 pt").arg(points), this, [this, points] {
            if (m_window.command_toolbar)
                m_window.command_toolbar->apply_size_text(QString::number(points));
        });
    format_button->setMenu(format);
    row->addWidget(format_button);

    auto *split = new QToolButton;
    split->setText(QStringLiteral("Split View"));
    split->setPopupMode(QToolButton::InstantPopup);
    // The button shares the split view's own menu object instead of a copy, when one exists.
    if (m_window.split_view && m_window.split_view->menu)
        split->setMenu(m_window.split_view->menu);
    row->addWidget(split);

    notes = new QToolButton;
    notes->setText(QStringLiteral("Notes"));
    notes->setCheckable(true);
    // Toggling the button shows or hides the notes. enter() blocks its signals when it unchecks
    // the button, so that step does not call toggle_notes twice.
    connect(notes, &QToolButton::toggled, this, [this](bool on) { m_window.toggle_notes(on); });
    row->addWidget(notes);

    exit_button = new QToolButton;
    exit_button->setText(QStringLiteral("Exit Focus Mode · Esc"));
    exit_button->setAccessibleName(QStringLiteral("Exit Focus Mode"));
    connect(exit_button, &QToolButton::clicked, this, [this] { leave(); });
    row->addWidget(exit_button);

    controls->adjustSize();
    // The bar stays hidden until enter() shows it.
    controls->hide();
}

void FocusMode::place_controls()
{
    controls->adjustSize();
    // Right-aligns the bar with a margin. x is never less than BAR_TOP, so in a narrow window the
    // bar stays on screen. For example, a width of 1280 with a 300-pixel bar gives 968, and a
    // width of 250 gives max(8, -62) = 8.
    const int x = std::max(BAR_TOP, m_window.width() - controls->width() - BAR_MARGIN);
    controls->move(x, BAR_TOP);
    controls->raise();
}

void FocusMode::relayout()
{
    if (QWidget *central = m_window.centralWidget())
        if (QLayout *layout = central->layout())
            layout->activate();
}

void FocusMode::toggle()
{
    if (m_active)
        leave();
    else
        enter();
}

FocusMode::ViewStates FocusMode::view_states() const
{
    ViewStates states;
    for (DocumentSession *session : m_window.sessions) {
        PagedEditor *editor = session->editor;
        states[session]
            = { editor->cursor, editor->verticalScrollBar()->value(), editor->horizontalScrollBar()->value() };
    }
    return states;
}

void FocusMode::restore(const ViewStates &states)
{
    SplitView *split = m_window.split_view;
    // Sets the split view's scrolling flag while positions are set, then puts back its earlier
    // value instead of clearing it.
    const bool guard = split && split->scrolling;
    if (split)
        split->scrolling = true;
    for (DocumentSession *session : m_window.sessions) {
        const auto found = states.find(session);
        // Skips sessions opened after the states were taken, and those since closed.
        if (found == states.end() || session->closed)
            continue;
        PagedEditor *editor = session->editor;
        editor->cursor = found->second.cursor;
        editor->verticalScrollBar()->setValue(found->second.vertical);
        editor->horizontalScrollBar()->setValue(found->second.horizontal);
        editor->viewport()->update();
        emit editor->visibleChanged();
    }
    if (split)
        split->scrolling = guard;
    if (m_window.editor())
        m_window.editor()->setFocus();
}

void FocusMode::enter()
{
    if (m_active)
        return;
    // Positions are read before any chrome is hidden and reapplied once the layout settles.
    const ViewStates states = view_states();
    CommandToolbar *toolbar = m_window.command_toolbar;
    QDockWidget *dock = m_window.notes && m_window.notes->panel() ? m_window.notes->panel()->dock : nullptr;
    // Reset first so rulers of sessions recorded on an earlier entry do not linger. toolbar_panel
    // stays empty when there is no panel.
    m_previous = Previous {};
    m_previous.state = m_window.windowState();
    m_previous.geometry = m_window.saveGeometry();
    m_previous.menu = !m_window.menuBar()->isHidden();
    m_previous.file = toolbar && toolbar->file_toolbar && !toolbar->file_toolbar->isHidden();
    m_previous.format = toolbar && toolbar->toolbar && !toolbar->toolbar->isHidden();
    m_previous.status = !m_window.statusBar()->isHidden();
    m_previous.notes = dock && !dock->isHidden();
    m_previous.navigation = m_window.navigation_visible();
    if (toolbar && toolbar->toolbar_panel)
        m_previous.toolbar_panel = !toolbar->toolbar_panel->isHidden();
    for (const DocumentSession *session : m_window.sessions)
        m_previous.rulers[session] = session->editor->ruler_visible;

    m_active = true;
    // Bumping the serial makes any still-queued step from an earlier enter or leave do nothing.
    ++m_serial;
    for (DocumentSession *session : m_window.sessions)
        session->editor->focus_scroll_floor = session->editor->verticalScrollBar()->value();

    m_window.menuBar()->hide();
    if (toolbar) {
        for (QWidget *row : { static_cast<QWidget *>(toolbar->file_toolbar), static_cast<QWidget *>(toolbar->toolbar),
                 static_cast<QWidget *>(toolbar->toolbar_panel) })
            if (row)
                row->hide();
    }
    m_window.statusBar()->hide();
    m_window.toggle_notes(false);
    m_window.set_navigation_visible(false);
    for (DocumentSession *session : m_window.sessions)
        session->editor->set_ruler_visible(false);
    const bool blocked = notes->blockSignals(true);
    notes->setChecked(false);
    notes->blockSignals(blocked);

    m_window.showFullScreen();
    if (QAction *command = m_window.command(QStringLiteral("Focus Mode"))) {
        // Signals are blocked so checking the action does not fire it and call toggle again.
        const bool quiet = command->blockSignals(true);
        command->setChecked(true);
        command->blockSignals(quiet);
    }
    controls->show();
    place_controls();
    relayout();
    restore(states);
    // The full-screen geometry arrives later; settle again once it has.
    QTimer::singleShot(0, this, [this, states, serial = m_serial] {
        if (!m_active || serial != m_serial)
            return;
        // The toolbar panel is hidden again after the window settles.
        if (m_window.command_toolbar && m_window.command_toolbar->toolbar_panel)
            m_window.command_toolbar->toolbar_panel->hide();
        relayout();
        place_controls();
        restore(states);
    });
}

void FocusMode::leave()
{
    if (!m_active)
        return;
    // Positions are taken while still full screen, then reapplied in the restored window.
    const ViewStates states = view_states();
    m_active = false;
    ++m_serial;
    controls->hide();
    for (DocumentSession *session : m_window.sessions)
        session->editor->focus_scroll_floor.reset();

    // The window state is set before the saved geometry is restored.
    m_window.setWindowState(m_previous.state);
    m_window.restoreGeometry(m_previous.geometry);
    CommandToolbar *toolbar = m_window.command_toolbar;
    if (toolbar && toolbar->toolbar_panel)
        toolbar->toolbar_panel->setVisible(m_previous.toolbar_panel.value_or(true));
    m_window.menuBar()->setVisible(m_previous.menu);
    if (toolbar && toolbar->file_toolbar)
        toolbar->file_toolbar->setVisible(m_previous.file);
    if (toolbar && toolbar->toolbar)
        toolbar->toolbar->setVisible(m_previous.format);
    m_window.statusBar()->setVisible(m_previous.status);
    m_window.toggle_notes(m_previous.notes);
    for (DocumentSession *session : m_window.sessions) {
        const auto found = m_previous.rulers.find(session);
        // A session opened during focus mode has no recorded entry and gets its ruler shown.
        session->editor->set_ruler_visible(found == m_previous.rulers.end() || found->second);
    }
    m_window.set_navigation_visible(m_previous.navigation);

    relayout();
    if (QAction *command = m_window.command(QStringLiteral("Focus Mode"))) {
        const bool quiet = command->blockSignals(true);
        command->setChecked(false);
        command->blockSignals(quiet);
    }
    restore(states);
    QTimer::singleShot(0, this, [this, states, serial = m_serial] {
        // Runs only if focus mode was not re-entered and no other entry or exit followed.
        if (!m_active && serial == m_serial)
            restore(states);
    });
}

bool FocusMode::claims(QObject *receiver) const
{
    // Modal dialogs and open popups keep their own Esc handling.
    if (!m_active || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    auto *widget = qobject_cast<QWidget *>(receiver);
    // The receiver must be a widget whose top-level window is the main window.
    return widget && widget->window() == &m_window;
}

bool FocusMode::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        if (is_escape(event) && claims(watched)) {
            // Accepting the override keeps any shortcut from taking Esc, so it then arrives as the
            // KeyPress handled below.
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
        if (is_escape(event) && claims(watched)) {
            leave();
            return true;
        }
        break;
    case QEvent::Resize:
        if (m_active && watched == &m_window)
            place_controls();
        break;
    default:
        break;
    }
    // Every other event goes on to its receiver unchanged.
    return false;
}

} // namespace ombrine
