/*
 * Tests the main window's focus mode. Entering it hides the menu bar, status bar, panels and
 * rulers and shows a floating control bar. Leaving it restores each pane's ruler, the notes and
 * navigation panels, and each editor's cursor and scroll position. The fixture builds one window
 * per test in SetUp, with helpers that reach its focus mode and notes dock. A parameterised suite
 * checks who receives Esc: an open modal dialog or popup takes it first; otherwise Esc ends focus
 * mode, and outside focus mode a plain window shortcut sees it. Two further tests check that
 * closing during focus mode saves the earlier view preferences and that the format menu lists its
 * essential commands.
 */
#include "app_fixture.h"

#include "app/command_toolbar.h"
#include "app/focus_mode.h"
#include "app/navigation_pane.h"
#include "app/notes_controller.h"
#include "app/notes_panel.h"
#include "app/split_view.h"
#include "common/ids.h"
#include "model/package.h"

#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace ombrine::test {
namespace {

// Builds a project with the given manifest title and the requested number of paragraph blocks.
// Each block has a fresh uid and one text run, so the editor content is long enough to scroll.
Project long_book(const std::string &title, int paragraphs)
{
    Project project = new_project("book");
    project.manifest["title"] = title;
    for (int i = 0; i < paragraphs; ++i)
        project.blocks.push_back({ { "id", uid() }, { "type", "paragraph" }, { "paragraph", Json::object() },
            { "runs",
                Json::array({ { { "text", "Paragraph " + std::to_string(i) + " of a book that scrolls." } } }) } });
    return project;
}

class FocusModeTest : public WindowTest
{
protected:
    // Created afresh by SetUp before each test and destroyed with the fixture.
    std::unique_ptr<MainWindow> window;

    void SetUp() override { window = make_window(); }
    FocusMode &focus() { return *window->focus_mode; }
    QDockWidget *notes_dock() { return window->notes->panel()->dock; }
};

TEST_F(FocusModeTest, LeavingRestoresBothPanesAndEveryPanel)
{
    const QString second = file(QStringLiteral("second.omd"));
    // The second book is saved to disk because the split view opens the right pane from a file,
    // while the first book is installed directly.
    safe_save(second, long_book("Second", 120));
    ASSERT_TRUE(window->install_project(long_book("First", 150), std::nullopt));
    ASSERT_NE(window->split_view->open_document(second), nullptr);
    DocumentSession *left = window->split_view->panes[0].first;
    DocumentSession *right = window->split_view->panes[1].first;
    // Hiding only the left ruler lets the test show that leaving focus mode restores each pane's
    // own ruler state rather than turning every ruler back on.
    left->editor->set_ruler_visible(false);
    window->toggle_notes(true);
    window->set_navigation_visible(true);

    struct View
    {
        int position, vertical;
    };
    std::map<DocumentSession *, View> before;
    for (DocumentSession *each : { left, right }) {
        // Scroll values can only be set once layout has grown the range, so the loop waits for a
        // maximum above 500. It then sets the cursor and scroll (left: cursor 40, scroll 410;
        // right: cursor 300, scroll 230) and records what the editors actually hold.
        ASSERT_TRUE(wait_until([&] { return each->editor->verticalScrollBar()->maximum() > 500; }));
        each->editor->cursor.setPosition(each == left ? 40 : 300);
        each->editor->verticalScrollBar()->setValue(each == left ? 410 : 230);
        before[each] = { each->editor->cursor.position(), each->editor->verticalScrollBar()->value() };
    }

    window->command(QStringLiteral("Focus Mode"))->trigger();
    ASSERT_TRUE(focus().active());
    EXPECT_TRUE(window->command(QStringLiteral("Focus Mode"))->isChecked());
    EXPECT_TRUE(window->menuBar()->isHidden());
    EXPECT_TRUE(window->statusBar()->isHidden());
    EXPECT_TRUE(notes_dock()->isHidden());
    EXPECT_FALSE(window->navigation_visible());
    EXPECT_FALSE(left->editor->ruler_visible);
    EXPECT_FALSE(right->editor->ruler_visible);
    EXPECT_TRUE(focus().controls->isVisible());
    EXPECT_EQ(focus().controls->objectName(), QStringLiteral("focusControls"));
    // The bar sits BAR_TOP pixels from the top, with its right edge BAR_MARGIN pixels in from the
    // window's right. QRect::right() is the left edge plus width minus one, hence the -1.
    EXPECT_EQ(focus().controls->y(), FocusMode::BAR_TOP);
    EXPECT_EQ(focus().controls->geometry().right(), window->width() - FocusMode::BAR_MARGIN - 1);

    // The bar's notes button shows the dock over the full-screen page.
    focus().notes->click();
    EXPECT_FALSE(notes_dock()->isHidden());
    // Short waits let queued events settle before the next checks.
    QTest::qWait(20);

    focus().exit_button->click();
    ASSERT_FALSE(focus().active());
    QTest::qWait(20);
    EXPECT_FALSE(window->menuBar()->isHidden());
    EXPECT_FALSE(window->statusBar()->isHidden());
    // The notes dock opened from the bar during focus mode stays visible after leaving.
    EXPECT_FALSE(notes_dock()->isHidden());
    EXPECT_TRUE(window->navigation_visible());
    EXPECT_FALSE(left->editor->ruler_visible);
    EXPECT_TRUE(right->editor->ruler_visible);
    EXPECT_FALSE(focus().controls->isVisible());
    EXPECT_FALSE(window->command(QStringLiteral("Focus Mode"))->isChecked());
    for (DocumentSession *each : { left, right }) {
        EXPECT_EQ(each->editor->cursor.position(), before[each].position);
        EXPECT_EQ(each->editor->verticalScrollBar()->value(), before[each].vertical);
        // Leaving must also clear the scroll floor that focus mode keeps in each editor.
        EXPECT_FALSE(each->editor->focus_scroll_floor.has_value());
    }
}

TEST_F(FocusModeTest, ClosingLeavesFocusModeSoPreferencesKeepTheEarlierView)
{
    window->toggle_notes(true);
    window->set_navigation_visible(true);
    focus().enter();
    // Closing while focus mode is active must still save the view from before entering. So all
    // three preferences read true, even though focus mode had hidden the panels and rulers.
    window->close();
    QSettings preferences(window->preferences_path(), QSettings::IniFormat);
    EXPECT_TRUE(preferences.value(QStringLiteral("view/notes")).toBool());
    EXPECT_TRUE(preferences.value(QStringLiteral("view/navigation")).toBool());
    EXPECT_TRUE(preferences.value(QStringLiteral("view/ruler")).toBool());
}

enum class EscTarget { Editor, ModalDialog, Popup };

// One row of the Esc table: whether focus mode is on, where the key is sent, and the two expected
// outcomes.
struct EscCase
{
    const char *name;
    bool focus_mode;
    EscTarget target;
    bool leaves; // Esc ends focus mode
    bool shortcut_sees; // an ordinary Esc shortcut of the window fires
};

class EscKey : public FocusModeTest, public ::testing::WithParamInterface<EscCase>
{
};

TEST_P(EscKey, GoesToWhatIsOpenFirst)
{
    const EscCase &test = GetParam();
    int shortcut_fired = 0;
    // The shortcut is parented to the window and counts activations, showing whether Esc reached
    // ordinary window shortcuts.
    auto *shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), window.get());
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++shortcut_fired; });
    if (test.focus_mode)
        focus().enter();
    window->editor()->setFocus();

    std::unique_ptr<QDialog> dialog;
    std::unique_ptr<QMenu> popup;
    QWidget *target = window->editor();
    if (test.target == EscTarget::ModalDialog) {
        dialog = std::make_unique<QDialog>(window.get());
        dialog->setModal(true);
        dialog->show();
        // Activating the dialog makes the key press go to it. The popup, by contrast, is waited on
        // until Qt reports it as the active popup.
        QApplication::setActiveWindow(dialog.get());
        target = dialog.get();
    } else if (test.target == EscTarget::Popup) {
        popup = std::make_unique<QMenu>();
        popup->addAction(QStringLiteral("Entry"));
        popup->popup(window->mapToGlobal(QPoint(50, 50)));
        ASSERT_TRUE(wait_until([&] { return QApplication::activePopupWidget() == popup.get(); }));
        target = popup.get();
    }
    QTest::keyClick(target, Qt::Key_Escape);
    // Focus mode stays on only when it was on and something else took the Esc first.
    EXPECT_EQ(focus().active(), test.focus_mode && !test.leaves);
    EXPECT_EQ(shortcut_fired > 0, test.shortcut_sees);
    if (dialog) {
        EXPECT_FALSE(dialog->isVisible()) << "Esc closes the dialog first";
    }
    if (popup) {
        EXPECT_FALSE(popup->isVisible()) << "Esc closes the popup first";
    }
    // After a dialog or popup has taken one Esc, a second Esc in the editor must end focus mode.
    if (test.focus_mode && !test.leaves) {
        QApplication::setActiveWindow(window.get());
        window->editor()->setFocus();
        QTest::keyClick(window->editor(), Qt::Key_Escape);
        EXPECT_FALSE(focus().active()) << "the next Esc leaves focus mode";
    }
}

INSTANTIATE_TEST_SUITE_P(FocusMode, EscKey,
    ::testing::Values(EscCase { "NoDialog", true, EscTarget::Editor, true, false },
        EscCase { "ModalDialog", true, EscTarget::ModalDialog, false, false },
        EscCase { "Popup", true, EscTarget::Popup, false, false },
        EscCase { "OutsideFocusMode", false, EscTarget::Editor, false, true }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FocusModeTest, FormatBarCarriesTheEssentialCommands)
{
    // The first tool button found under the control bar is taken as the format button. Its menu
    // must contain every listed entry.
    auto *format = focus().controls->findChild<QToolButton *>();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->accessibleName(), QStringLiteral("Focus formatting controls"));
    QStringList titles;
    for (QAction *entry : format->menu()->actions())
        titles << entry->text();
    for (const char *expected : { "Bold", "Italic", "More font formatting", "Paragraph style", "Font", "Size" })
        EXPECT_TRUE(titles.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_EQ(focus().exit_button->accessibleName(), QStringLiteral("Exit Focus Mode"));
    // The button text adds the Esc hint to the accessible name.
    EXPECT_EQ(focus().exit_button->text(), QStringLiteral("Exit Focus Mode · Esc"));
}

} // namespace
} // namespace ombrine::test
