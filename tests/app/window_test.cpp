/*
 * Exercises the main window through the shared window fixture: its menu and shortcut registry, the
 * beta lock on author tools, zoom steps, how view preferences are restored and saved, the status
 * bar and title, crash-recovery offers, and the rule that one manuscript may be open in only one
 * session. Most tests build a fresh window with make_window and look up actions by title through
 * command(). No user drives the dialogs: each handler pushed onto prompter.dialogs is used up when
 * a dialog appears, and its return value becomes that dialog's result. prompter.titles and
 * prompter.texts record the messages shown.
 */
#include "app_fixture.h"

#include "app/form_dialog.h"
#include "app/recovery_dialog.h"
#include "app/side_panel_tab.h"
#include "common/atomic_file.h"
#include "model/package.h"
#include "model/recovery.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>

#include <map>

namespace ombrine::test {
namespace {

// Builds a minimal paragraph block with a fresh id, an empty paragraph-properties object and one
// run holding the text.
Json paragraph(const std::string &text)
{
    return { { "id", uid() }, { "type", "paragraph" }, { "paragraph", Json::object() },
        { "runs", Json::array({ { { "text", text } } }) } };
}

using Window = WindowTest;

TEST_F(Window, MenusInOrderWithRegisteredCommands)
{
    auto window = make_window();
    QStringList titles;
    for (QAction *top : window->menuBar()->actions())
        titles << top->text();
    EXPECT_EQ(titles,
        (QStringList { "&File", "&Edit", "F&ormat", "&Page", "&Insert", "Ta&ble", "&Author Tools", "&View", "&Help" }));
    // Each pair is a command title and the exact key sequence expected on it; the ASSERT stops the
    // loop before a missing action's shortcut is read.
    const std::pair<const char *, const char *> shortcuts[]
        = { { "New &Document", "Ctrl+N" }, { "New &Book", "Ctrl+Shift+N" }, { "&Open…", "Ctrl+O" },
              { "&Save", "Ctrl+S" }, { "Save &As…", "Ctrl+Shift+S" }, { "&Print…", "Ctrl+P" }, { "Undo", "Ctrl+Z" },
              { "Redo", "Ctrl+Y" }, { "Bold", "Ctrl+B" }, { "Page Break", "Ctrl+Return" }, { "Focus Mode", "F11" },
              { "Zoom out", "Ctrl+-" }, { "Ombrine Help", "F1" }, { "Show editing markers", "Ctrl+Shift+8" } };
    for (const auto &[title, keys] : shortcuts) {
        QAction *found = window->command(QString::fromUtf8(title));
        ASSERT_NE(found, nullptr) << title;
        EXPECT_EQ(found->shortcut(), QKeySequence(QString::fromUtf8(keys))) << title;
    }
    // Lookup titles can differ from the visible text, and both spellings of page setup resolve to
    // one QAction.
    EXPECT_EQ(window->command(QStringLiteral("Show editing markers"))->text(), QStringLiteral("Show Formatting Marks"));
    EXPECT_EQ(window->command(QStringLiteral("Page setup")), window->command(QStringLiteral("Page setup…")));
    // The toolbar's synchronisation owns the formatting commands' tooltips.
    EXPECT_EQ(window->command(QStringLiteral("Bold"))->toolTip(), QStringLiteral("Bold"));
    // The window's commands are all live in a fresh, editable window.
    for (const char *title : { "&Save", "Save &As…", "Save as &Template…", "&Open…", "Recovery copies…", "E&xit",
             "Zoom in", "Undo", "Ombrine Help", "Find…", "Table…", "Manage Styles…", "Page setup…" })
        EXPECT_TRUE(window->command(QString::fromUtf8(title))->isEnabled()) << title;
}

TEST_F(Window, NoTwoCommandsShareAKey)
{
    auto window = make_window();
    // Maps each shortcut to the first title seen with it, so a second owner makes emplace return
    // false and the message names both titles.
    std::map<QKeySequence, QString> owners;
    for (const auto &[title, command] : window->command_actions) {
        // "Page setup" is an alias of the same action as "Page setup…", so without this skip its
        // shortcut would be counted twice.
        if (command->shortcut().isEmpty() || title == QStringLiteral("Page setup"))
            continue;
        const auto [found, inserted] = owners.emplace(command->shortcut(), title);
        EXPECT_TRUE(inserted) << title.toStdString() << " and " << found->second.toStdString();
    }
}

TEST_F(Window, ZoomInDoesNotShareSuperscriptKeys)
{
    auto window = make_window();
    // Zoom in must keep a shortcut while avoiding all three sequences, the shifted and unshifted
    // equals-key forms.
    const QKeySequence zoom_in = window->command(QStringLiteral("Zoom in"))->shortcut();
    EXPECT_NE(zoom_in, QKeySequence(QStringLiteral("Ctrl+Shift+=")));
    EXPECT_NE(zoom_in, QKeySequence(QStringLiteral("Ctrl++")));
    EXPECT_NE(zoom_in, QKeySequence(QStringLiteral("Ctrl+=")));
    EXPECT_FALSE(zoom_in.isEmpty());
}

TEST_F(Window, AuthorCommandsDisabledInBeta)
{
    auto window = make_window();
    // Index 6 is Author Tools in the menu order checked above; the menu and its commands are
    // disabled and carry explanatory tooltips.
    QAction *menu = window->menuBar()->actions().at(6);
    EXPECT_EQ(menu->text(), QStringLiteral("&Author Tools"));
    EXPECT_FALSE(menu->isEnabled());
    EXPECT_EQ(menu->toolTip(), QStringLiteral("Author tools are not included in this processor beta."));
    QAction *workspace = window->command(QStringLiteral("Author Workspace"));
    EXPECT_FALSE(workspace->isEnabled());
    EXPECT_EQ(workspace->toolTip(), QStringLiteral("Author tools are not included in this processor beta."));
    EXPECT_EQ(window->command(QStringLiteral("Format Book…"))->toolTip(),
        QStringLiteral("Book formatting is not included in this processor beta."));
}

TEST_F(Window, ZoomStepsClampAtTheEnds)
{
    auto window = make_window();
    EXPECT_EQ(window->zoom_box->currentText(), QStringLiteral("100%"));
    // Ten steps are more than enough to reach either end: zooming in stops at 200%, seen by the
    // editor as 2.0, and stepping down stops at 50%.
    for (int i = 0; i < 10; ++i)
        window->command(QStringLiteral("Zoom in"))->trigger();
    EXPECT_EQ(window->zoom_box->currentText(), QStringLiteral("200%"));
    EXPECT_DOUBLE_EQ(window->editor()->zoom, 2.0);
    for (int i = 0; i < 10; ++i)
        window->step_zoom(-1);
    EXPECT_EQ(window->zoom_box->currentText(), QStringLiteral("50%"));
}

// One stored-preference scenario; an invalid QVariant means that key is not written at all.
struct PreferenceCase
{
    const char *name;
    QVariant zoom;
    QVariant mode;
    QVariant writing;
    const char *expected_zoom;
    const char *expected_mode;
};

class ViewPreferences : public WindowTest, public ::testing::WithParamInterface<PreferenceCase>
{
};

TEST_P(ViewPreferences, RestoreWithFallbacks)
{
    const PreferenceCase &given = GetParam();
    {
        QDir().mkpath(location() + QStringLiteral("/workspace"));
        // The settings object lives in its own block so it is destroyed, writing the file, before
        // make_window reads it.
        QSettings stored(location() + QStringLiteral("/workspace/preferences.ini"), QSettings::IniFormat);
        if (given.zoom.isValid())
            stored.setValue(QStringLiteral("view/zoom"), given.zoom);
        if (given.mode.isValid())
            stored.setValue(QStringLiteral("view/mode"), given.mode);
        if (given.writing.isValid())
            stored.setValue(QStringLiteral("view/writing"), given.writing);
        // The ruler is always stored as hidden, so every case also checks the ruler command and
        // the editor flag.
        stored.setValue(QStringLiteral("view/ruler"), false);
    }
    auto window = make_window();
    EXPECT_EQ(window->zoom_box->currentText(), QString::fromUtf8(given.expected_zoom));
    EXPECT_EQ(window->current_document_view(), QString::fromUtf8(given.expected_mode));
    // Writing maps to Writing View, multiple to Multiple Pages, anything else to Print Layout.
    EXPECT_TRUE(window
                    ->command(QString::fromUtf8(given.expected_mode == std::string("writing") ? "Writing View"
                            : given.expected_mode == std::string("multiple")                  ? "Multiple Pages"
                                                                                              : "Print Layout"))
                    ->isChecked());
    EXPECT_FALSE(window->command(QStringLiteral("Show ruler"))->isChecked());
    EXPECT_FALSE(window->editor()->ruler_visible);
}

// Zoom 95, which is not a list entry, and a non-number both fall back to 100%; an unknown mode
// yields to the older writing flag, while a valid mode wins over it.
INSTANTIATE_TEST_SUITE_P(Stored, ViewPreferences,
    ::testing::Values(PreferenceCase { "Defaults", {}, {}, {}, "100%", "print" },
        PreferenceCase { "ZoomNotInList", 95, {}, {}, "100%", "print" },
        PreferenceCase { "ZoomNotANumber", "huge", {}, {}, "100%", "print" },
        PreferenceCase { "ZoomInList", 150, "multiple", {}, "150%", "multiple" },
        PreferenceCase { "UnknownModeOlderWritingFlag", 75, "scroll", true, "75%", "writing" },
        PreferenceCase { "ModeWinsOverOlderFlag", {}, "print", true, "100%", "print" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Window, SavesAllEightViewKeys)
{
    auto window = make_window();
    window->set_document_view(QStringLiteral("writing"));
    window->step_zoom(1);
    window->save_view_preferences();
    QSettings stored(window->preferences_path(), QSettings::IniFormat);
    stored.beginGroup(QStringLiteral("view"));
    // Expects eight keys in the view group; one zoom step up from 100% is stored as 110.
    EXPECT_EQ(stored.childKeys().size(), 8);
    EXPECT_EQ(stored.value(QStringLiteral("mode")).toString(), QStringLiteral("writing"));
    EXPECT_TRUE(stored.value(QStringLiteral("writing")).toBool());
    EXPECT_EQ(stored.value(QStringLiteral("zoom")).toInt(), 110);
}

TEST_F(Window, StatusBarAndTitleFollowTheSession)
{
    auto window = make_window();
    EXPECT_EQ(window->page_size_status->text(), QStringLiteral("Page: 8.5 × 11 in  ▾"));
    EXPECT_EQ(window->margin_status->text(), QStringLiteral("Margins: 1\" all sides  ▾"));
    EXPECT_EQ(window->mode_label->text(), QStringLiteral("  BOOK  "));
    // A fresh window is in book mode with zero words; the installed document switches the label,
    // leads the title, and "Dear reader, hello." counts three words.
    EXPECT_EQ(window->status->text(), QStringLiteral("  0 words · Page 1 of 1"));
    Project document = new_project("document");
    document.manifest["title"] = "Letters";
    document.blocks.push_back(paragraph("Dear reader, hello."));
    ASSERT_TRUE(window->install_project(document, std::nullopt));
    EXPECT_EQ(window->mode_label->text(), QStringLiteral("  DOCUMENT  "));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Letters — Ombrine"));
    EXPECT_EQ(window->status->text(), QStringLiteral("  3 words · Page 1 of 1"));
    EXPECT_EQ(window->save_status->text(), QStringLiteral("Ready"));
}

TEST_F(Window, RecoveryOfferRestoresKilledWriting)
{
    Project lost = new_project("book");
    lost.manifest["title"] = "Lost Chapter";
    lost.blocks.push_back(paragraph("What I typed before the crash."));
    // A readable checkpoint and a slot of garbage bytes are planted before start-up, so the offer
    // lists two rows.
    RecoveryStore(recovery_dir()).checkpoint(lost, QString());
    // A corrupt slot is listed, never stops the start.
    write_file_atomically(recovery_dir() + QStringLiteral("/0f1e2d3c-4b5a-4968-8776-655443322110.sqlite"),
        QByteArray("garbage, not a database"));

    QStringList rows;
    bool unreadable_blocked = false;
    // Selects every row so the buttons update, noting whether Recover is disabled on the
    // unreadable one, then reselects Lost Chapter and clicks Recover; the click decides the
    // returned result.
    prompter.dialogs.push_back([&](QDialog &dialog) {
        auto &recovery = static_cast<RecoveryDialog &>(dialog);
        for (int i = 0; i < recovery.list()->count(); ++i) {
            rows << recovery.list()->item(i)->text();
            recovery.list()->setCurrentRow(i);
            if (rows.last().startsWith(QStringLiteral("Unreadable recovery data — ")))
                unreadable_blocked = !recovery.recover_button()->isEnabled();
        }
        for (int i = 0; i < recovery.list()->count(); ++i)
            if (recovery.list()->item(i)->text().startsWith(QStringLiteral("Lost Chapter")))
                recovery.list()->setCurrentRow(i);
        EXPECT_FALSE(recovery.open_button()->isEnabled()) << "never manually saved";
        recovery.recover_button()->click();
        return dialog.result();
    });
    // The wait that follows shows the recovery dialog, and this handler, run during start-up of a
    // window built with true.
    auto window = make_window(true);
    ASSERT_TRUE(wait_until([&] { return prompter.dialogs.empty(); }));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(unreadable_blocked);
    EXPECT_TRUE(rows.contains(QStringLiteral("Lost Chapter\nAutosaved: ")
        + qstr(lost.manifest["modified"].get<std::string>()) + QStringLiteral("\nManual file: Never manually saved")));
    EXPECT_EQ(window->editor()->document->toPlainText(), QStringLiteral("What I typed before the crash."));
    // A recovered project counts as unsaved: dirty, a save prompt in the status and a bullet
    // before the title.
    EXPECT_TRUE(window->session->dirty);
    EXPECT_EQ(window->save_status->text(), QStringLiteral("Recovered version · save to keep"));
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("● ")));
    // The recovered state is checkpointed again shortly after.
    EXPECT_TRUE(wait_until([&] { return checkpointed(*window); }));
}

TEST_F(Window, LaterLeavesSlotsForNextTime)
{
    Project lost = new_project("book");
    lost.blocks.push_back(paragraph("keep me"));
    RecoveryStore(recovery_dir()).checkpoint(lost, QString());
    // Later restores nothing, and the one slot stays on disk as a candidate for next time.
    prompter.dialogs.push_back([](QDialog &dialog) {
        static_cast<RecoveryDialog &>(dialog).later_button()->click();
        return dialog.result();
    });
    auto window = make_window();
    window->command(QStringLiteral("Recovery copies…"))->trigger();
    EXPECT_TRUE(prompter.dialogs.empty());
    EXPECT_EQ(window->editor()->document->toPlainText(), QString());
    EXPECT_EQ(RecoveryStore(recovery_dir()).candidates().size(), 1u);
}

TEST(RecoveryCandidates, SlotsOfOpenDocumentsAreLeftOutReadableOrNot)
{
    Project open = new_project("document");
    Project earlier = new_project("document");
    const std::string open_id = open.manifest["projectId"];
    std::vector<RecoveryCandidate> candidates;
    candidates.push_back({ open, QString(), std::nullopt });
    candidates.push_back({ earlier, QStringLiteral("/saved/earlier.omd"), std::nullopt });
    // The unreadable slot's file is named after the open id, and for such candidates the path
    // travels in manual_path.
    candidates.push_back({ std::nullopt, QStringLiteral("/data/recovery/") + qstr(open_id) + ".sqlite",
        QStringLiteral("damaged") });
    candidates.push_back({ std::nullopt, QStringLiteral("/data/recovery/other.sqlite"), QStringLiteral("damaged") });
    // Both entries tied to the open id are dropped, readable or not; the rest keep their order.
    const std::vector<RecoveryCandidate> kept = from_earlier_sessions(candidates, { open_id });
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].project, earlier);
    EXPECT_EQ(kept[1].manual_path, QStringLiteral("/data/recovery/other.sqlite"));
}

TEST_F(Window, InstallRefusedWhenManuscriptOpenInOtherPane)
{
    auto window = make_window();
    // A second session is attached to the window as the other pane and opens the manuscript.
    auto *other = new DocumentSession(window.get(), location(), prompter, window.get());
    other->setParent(window.get());
    window->sessions.push_back(other);
    const QString path = file(QStringLiteral("pane.omd"));
    Project open_elsewhere = new_project("book");
    safe_save(path, open_elsewhere);
    ASSERT_EQ(other->open_file(path), std::optional<bool>(true));

    // path_in_use ignores the session passed in: true when the active session asks, false for the
    // holder itself.
    EXPECT_TRUE(window->path_in_use(path, window->session));
    EXPECT_FALSE(window->path_in_use(path, other));
    EXPECT_FALSE(window->install_project(open_elsewhere, std::nullopt, true));
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Manuscript already open"));
    EXPECT_FALSE(window->session->dirty);

    // Opening the same file in the active pane is refused; a copy gets its own identity.
    EXPECT_EQ(window->session->open_file(path), std::optional<bool>(false));
    EXPECT_EQ(prompter.texts.last(), QStringLiteral("This document is already open in the other pane."));
    const QString copy = file(QStringLiteral("copy.omd"));
    QFile::copy(path, copy);
    ASSERT_EQ(window->session->open_file(copy), std::optional<bool>(true));
    EXPECT_NE(window->project().manifest["projectId"], open_elsewhere.manifest["projectId"]);
    // With its new identity the copy opens dirty, showing the recovered-version status.
    EXPECT_TRUE(window->session->dirty);
    EXPECT_EQ(window->save_status->text(), QStringLiteral("Recovered version · save to keep"));
}

TEST(SidePanelTab, ArrowsFollowSideAndState)
{
    SidePanelTab left(SidePanelTab::Side::Left, QStringLiteral("Navigation"));
    SidePanelTab right(SidePanelTab::Side::Right, QStringLiteral("Notes"));
    EXPECT_EQ(left.text(), QStringLiteral("›"));
    EXPECT_EQ(right.text(), QStringLiteral("‹"));
    // The arrows are mirrored between sides and flip once checked; update_arrow is called before
    // the text is read again.
    left.setChecked(true);
    right.setChecked(true);
    left.update_arrow();
    right.update_arrow();
    EXPECT_EQ(left.text(), QStringLiteral("‹"));
    EXPECT_EQ(right.text(), QStringLiteral("›"));
    EXPECT_EQ(left.objectName(), QStringLiteral("leftSidePanelTab"));
    EXPECT_EQ(right.accessibleName(), QStringLiteral("Notes panel tab"));
    EXPECT_EQ(right.toolTip(), QStringLiteral("Show or hide Notes"));
    EXPECT_EQ(left.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(left.size(), QSize(24, 52));
}

TEST(FormDialog, FinishReportsAcceptance)
{
    ScriptedPrompter prompter;
    for (int accepted : { QDialog::Accepted, QDialog::Rejected }) {
        FormDialog dialog(QStringLiteral("Title and author"));
        dialog.form()->addRow(QStringLiteral("Title:"), new QLineEdit);
        // The handler captures accepted by reference, which holds because it runs inside finish
        // during the same iteration; finish returns true only for Accepted.
        prompter.dialogs.push_back([&](QDialog &shown) {
            EXPECT_GE(shown.width(), 520);
            return accepted;
        });
        EXPECT_EQ(dialog.finish(prompter), accepted == QDialog::Accepted);
    }
}

} // namespace
} // namespace ombrine::test
