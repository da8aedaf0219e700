/*
 * Drives a window's DocumentSession through its save and recovery life cycle. Typing sets dirty
 * and raises generation. The idle or maximum timer writes a recovery checkpoint to the
 * RecoveryStore slot named by projectId, and saving writes an .omd package, resolves that slot and
 * clears dirty. The fixture's prompter hands out file names and message box answers in queue order
 * and records each prompt's title and text for the checks. Failure cases break the recovery slot
 * or the package target and check that the writing stays in memory, dirty stays set and existing
 * files keep their bytes.
 */
#include "app_fixture.h"

#include "app/document_bridge.h"
#include "common/ids.h"
#include "model/package.h"
#include "model/recovery.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <set>
#include <QTextDocument>

namespace ombrine::test {
namespace {

// Renders a project into a scratch QTextDocument with fill_document so package and recovery
// contents can be compared as plain text, with paragraphs joined by newlines.
QString text_of(const Project &project)
{
    QTextDocument document;
    fill_document(document, project);
    return document.toPlainText();
}

// at() works on the const manifest and throws if projectId is absent instead of inserting it.
std::string project_id(const Project &project)
{
    return project.manifest.at("projectId").get<std::string>();
}

using SessionFlow = WindowTest;

// A title starting with "● " marks unsaved changes. After the checkpoint, the status gives a UTC
// time and dirty stays set. The slot file holds exactly the typed text, and the status bar later
// shows 3 words.
TEST_F(SessionFlow, TypingMarksTitleAndIdleCheckpointReachesRecovery)
{
    auto window = make_window();
    EXPECT_FALSE(window->windowTitle().startsWith(QStringLiteral("● ")));
    type(*window, QStringLiteral("Call me Ishmael."));
    EXPECT_TRUE(window->session->dirty);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("● Untitled — Ombrine"));

    ASSERT_TRUE(wait_until([&] { return checkpointed(*window); }));
    EXPECT_TRUE(window->session->save_status.text().startsWith(QStringLiteral("Recovery copy saved · ")));
    EXPECT_TRUE(window->session->save_status.text().endsWith(QStringLiteral(" UTC")));
    EXPECT_TRUE(window->session->dirty) << "a checkpoint never clears dirty";

    RecoveryStore store(recovery_dir());
    EXPECT_TRUE(QFileInfo::exists(store.path(project_id(window->project()))));
    const auto kept = store.unresolved(project_id(window->project()));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(text_of(*kept), QStringLiteral("Call me Ishmael."));
    EXPECT_TRUE(wait_until([&] { return window->status->text().startsWith(QStringLiteral("  3 words")); }));
}

TEST_F(SessionFlow, ContinuousTypingCheckpointsOnTheMaximumTickThenOnceWhenIdle)
{
    // Typing every 15 ms for 450 ms never leaves an idle gap, so two or more distinct checkpoint
    // generations seen during the loop must come from the maximum tick. A negative
    // checkpoint_generation means no checkpoint yet and is not recorded.
    auto window = make_window(false, SessionIntervals { 300, 100, 5, 30 });
    DocumentSession &session = *window->session;
    std::set<long long> while_typing;
    QElapsedTimer typing;
    typing.start();
    while (typing.elapsed() < 450) {
        type(*window, QStringLiteral("a"));
        QTest::qWait(15);
        if (session.checkpoint_generation >= 0)
            while_typing.insert(session.checkpoint_generation);
    }
    EXPECT_GE(while_typing.size(), 2u) << "the idle timer never fires while typing; the maximum one does";
    ASSERT_TRUE(wait_until([&] { return checkpointed(*window); }));
}

// autosave captures the current generation into pending while the write runs. The edit made
// meanwhile raises generation, so after pending clears, checkpoint_generation equals the captured
// value and stays below generation. The next autosave writes again, and one more with nothing new
// starts no write.
TEST_F(SessionFlow, EditDuringRunningCheckpointStaysDue)
{
    auto window = make_window();
    DocumentSession &session = *window->session;
    // The idle timer is stopped again after each typed text so that only the explicit autosave
    // calls start checkpoints.
    session.idle.stop();
    type(*window, QStringLiteral("one"));
    session.idle.stop();
    ASSERT_TRUE(session.autosave());
    ASSERT_TRUE(session.pending.has_value());
    const long long captured = session.pending->generation;
    type(*window, QStringLiteral(" two"));
    session.idle.stop();
    ASSERT_TRUE(wait_until([&] { return !session.pending; }));
    EXPECT_EQ(session.checkpoint_generation, captured);
    EXPECT_LT(session.checkpoint_generation, session.generation);
    ASSERT_TRUE(session.autosave());
    ASSERT_TRUE(wait_until([&] { return checkpointed(*window); }));
    // Nothing new: a further tick does nothing.
    ASSERT_TRUE(session.autosave());
    EXPECT_FALSE(session.pending.has_value());
}

TEST_F(SessionFlow, SaveWritesPackageResolvesSlotAndReopens)
{
    const QString target = file(QStringLiteral("novel.omd"));
    {
        auto window = make_window();
        type(*window, QStringLiteral("First line"));
        // Return splits the text into two paragraphs, which appear as one newline in the plain
        // text.
        QTest::keyClick(window->editor(), Qt::Key_Return);
        type(*window, QStringLiteral("Second line"));
        ASSERT_TRUE(wait_until([&] { return checkpointed(*window); }));
        // The recovery slot exists before saving, so the empty candidate list afterwards shows the
        // save resolved it.
        prompter.save_names.push_back(file(QStringLiteral("novel"))); // no extension: .omd is added
        QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(QFileInfo::exists(target));
        EXPECT_FALSE(window->session->dirty);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("novel.omd — Ombrine"));
        EXPECT_EQ(window->save_status->text(), QStringLiteral("Saved · novel.omd"));
        EXPECT_TRUE(RecoveryStore(recovery_dir()).candidates().empty());
    }
    const Project saved = load(target);
    EXPECT_EQ(text_of(saved), QStringLiteral("First line\nSecond line"));

    auto window = make_window();
    ASSERT_EQ(window->session->open_file(target), std::optional<bool>(true));
    EXPECT_EQ(window->editor()->document->toPlainText(), QStringLiteral("First line\nSecond line"));
    EXPECT_FALSE(window->session->dirty);
    // saved_revision comes from the package's revisionId. The outside-change test below relies on
    // it: a package whose revisionId differs is refused.
    EXPECT_EQ(window->session->saved_revision, saved.manifest.at("revisionId").get<std::string>());
}

// The bare name "draft" gains .omd and so names an existing package. The No answer must cancel the
// save, keeping the file's bytes and the session's dirty flag.
TEST_F(SessionFlow, ChosenNameWithoutExtensionAsksBeforeReplacing)
{
    const QString existing = file(QStringLiteral("draft.omd"));
    safe_save(existing, new_project("book"));
    const QByteArray before = read_whole_file(existing);
    auto window = make_window();
    type(*window, QStringLiteral("words"));
    prompter.save_names.push_back(file(QStringLiteral("draft")));
    prompter.answers.push_back(QMessageBox::No);
    EXPECT_FALSE(window->session->save(false));
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Replace Ombrine Document?"));
    EXPECT_EQ(prompter.texts.last(), QStringLiteral("draft.omd already exists. Replace it?"));
    EXPECT_EQ(read_whole_file(existing), before);
    EXPECT_TRUE(window->session->dirty);
}

TEST_F(SessionFlow, OutsideChangeRefusesSaveButSaveAsSucceeds)
{
    const QString target = file(QStringLiteral("shared.omd"));
    auto window = make_window();
    type(*window, QStringLiteral("mine"));
    prompter.save_names.push_back(target);
    ASSERT_TRUE(window->session->save(false));

    // Rewriting the package with a new revisionId makes it differ from the session's
    // saved_revision.
    Project theirs = load(target);
    theirs.manifest["revisionId"] = uid();
    safe_save(target, theirs);
    const QByteArray outside = read_whole_file(target);

    type(*window, QStringLiteral(" more"));
    // A plain save now refuses with a prompt and leaves the file exactly as rewritten.
    EXPECT_FALSE(window->session->save(false));
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("File changed outside Ombrine"));
    EXPECT_EQ(read_whole_file(target), outside);

    const std::string original_id = project_id(window->project());
    prompter.save_names.push_back(file(QStringLiteral("copy.omd")));
    // Save as writes elsewhere under a fresh projectId and revision 0, and the copy holds the full
    // current text.
    ASSERT_TRUE(window->session->save(true));
    const Project copy = load(file(QStringLiteral("copy.omd")));
    EXPECT_NE(project_id(copy), original_id) << "a copy saved elsewhere is a new document";
    EXPECT_EQ(copy.manifest.at("revision"), 0);
    EXPECT_EQ(text_of(copy), QStringLiteral("mine more"));
}

// A slot path that is a directory makes every recovery write fail, like a locked
// or full disk, while packages still save.
void break_slot(const QString &recovery, const Project &project)
{
    // mkpath also creates the missing parent folders, so the slot can be blocked before any
    // checkpoint has created the recovery folder.
    QDir().mkpath(RecoveryStore(recovery).path(project_id(project)));
}

// The failure shows in the status, dirty stays set, and checkpoint_generation stays below
// generation so a later tick writes again. The editor text is untouched.
TEST_F(SessionFlow, FailingCheckpointShowsInStatusAndKeepsWritingDirty)
{
    auto window = make_window();
    break_slot(recovery_dir(), window->project());
    type(*window, QStringLiteral("kept in memory"));
    ASSERT_TRUE(
        wait_until([&] { return window->save_status->text().startsWith(QStringLiteral("Recovery failed — ")); }));
    EXPECT_TRUE(window->session->dirty);
    EXPECT_LT(window->session->checkpoint_generation, window->session->generation) << "the next tick retries";
    EXPECT_EQ(window->editor()->document->toPlainText(), QStringLiteral("kept in memory"));
}

// A blocked slot must not fail the package save: there is no failure prompt, dirty is cleared and
// the status names the missed recovery copy.
TEST_F(SessionFlow, SaveWithFailingRecoveryStillCountsAsSaved)
{
    const QString target = file(QStringLiteral("book.omd"));
    auto window = make_window();
    break_slot(recovery_dir(), window->project());
    type(*window, QStringLiteral("the package is what matters"));
    prompter.save_names.push_back(target);
    ASSERT_TRUE(window->session->save(false));
    EXPECT_FALSE(prompter.titles.contains(QStringLiteral("Save failed — writing retained")));
    EXPECT_FALSE(window->session->dirty);
    EXPECT_TRUE(window->save_status->text().startsWith(QStringLiteral("Saved · book.omd · recovery copy not updated")));

    // The next save is not mistaken for an outside change.
    type(*window, QStringLiteral("!"));
    // A second save succeeding without the outside-change prompt shows saved_revision was taken
    // from the package written, even though recovery failed.
    ASSERT_TRUE(window->session->save(false));
    EXPECT_FALSE(prompter.titles.contains(QStringLiteral("File changed outside Ombrine")));
    EXPECT_EQ(text_of(load(target)), QStringLiteral("the package is what matters!"));
}

// A target inside a missing folder fails to write. The session keeps no path, so the next save
// asks for a name again.
TEST_F(SessionFlow, FailedPackageWriteKeepsSessionDirtyAndFileIntact)
{
    auto window = make_window();
    type(*window, QStringLiteral("text"));
    prompter.save_names.push_back(file(QStringLiteral("missing-folder/x.omd")));
    EXPECT_FALSE(window->session->save(false));
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Save failed — writing retained"));
    EXPECT_TRUE(window->session->dirty);
    EXPECT_FALSE(window->session->path.has_value());
}

// Discard answers the unsaved-writing prompt, yet the slot is resolved only once a new file
// actually opens. Cancelling the file dialog (nullopt) and an unreadable file (false) both leave
// the slot and the editor text.
TEST_F(SessionFlow, DiscardResolvesSlotOnlyWhenTheFlowCompletes)
{
    const QString other = file(QStringLiteral("other.omd"));
    safe_save(other, new_project("document"));
    auto window = make_window();
    type(*window, QStringLiteral("precious"));
    ASSERT_TRUE(wait_until([&] { return checkpointed(*window); }));
    const std::string id = project_id(window->project());
    RecoveryStore store(recovery_dir());

    // Discard, then cancel the open dialog: the writing stays protected.
    prompter.answers.push_back(QMessageBox::Discard);
    EXPECT_FALSE(window->session->open_file().has_value());
    EXPECT_TRUE(store.unresolved(id).has_value());
    EXPECT_EQ(window->editor()->document->toPlainText(), QStringLiteral("precious"));

    // Discard, then a file that cannot be read: still protected.
    const QString broken = file(QStringLiteral("broken.omd"));
    write_file_atomically(broken, QByteArray("not a package"));
    prompter.answers.push_back(QMessageBox::Discard);
    EXPECT_EQ(window->session->open_file(broken), std::optional<bool>(false));
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Unable to open — original preserved"));
    EXPECT_TRUE(store.unresolved(id).has_value());

    // Discard and a successful open resolves it.
    prompter.answers.push_back(QMessageBox::Discard);
    EXPECT_EQ(window->session->open_file(other), std::optional<bool>(true));
    EXPECT_FALSE(store.unresolved(id).has_value());
    EXPECT_TRUE(store.candidates().empty());
}

// Cancel makes close() return false, keeping the window visible and the session open. Discard
// closes and resolves the slot, and closing also writes the workspace preferences file.
TEST_F(SessionFlow, CloseAsksAndCancelKeepsEverything)
{
    auto window = make_window();
    type(*window, QStringLiteral("unsaved"));
    ASSERT_TRUE(wait_until([&] { return checkpointed(*window); }));
    prompter.answers.push_back(QMessageBox::Cancel);
    EXPECT_FALSE(window->close());
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Unsaved writing"));
    EXPECT_EQ(prompter.texts.last(), QStringLiteral("Save changes to Untitled before continuing?"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->session->closed);

    prompter.answers.push_back(QMessageBox::Discard);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(window->session->closed);
    EXPECT_TRUE(RecoveryStore(recovery_dir()).candidates().empty()) << "discarded writing is not offered again";
    EXPECT_TRUE(QFileInfo::exists(location() + QStringLiteral("/workspace/preferences.ini")));
}

// A Save answer to the close prompt asks for a name and writes the package before close() returns
// true.
TEST_F(SessionFlow, CloseWithSaveWritesThenCloses)
{
    auto window = make_window();
    type(*window, QStringLiteral("save me"));
    prompter.answers.push_back(QMessageBox::Save);
    prompter.save_names.push_back(file(QStringLiteral("closing.omd")));
    EXPECT_TRUE(window->close());
    EXPECT_EQ(text_of(load(file(QStringLiteral("closing.omd")))), QStringLiteral("save me"));
}

// A .tomex file opens like a package. Saving to .omd keeps its projectId and moves the session's
// path to the new file.
TEST_F(SessionFlow, LegacyFileMigratesKeepingIdentity)
{
    const QString legacy = file(QStringLiteral("old.tomex"));
    Project project = new_project("book");
    safe_save(legacy, project);
    auto window = make_window();
    ASSERT_EQ(window->session->open_file(legacy), std::optional<bool>(true));
    type(*window, QStringLiteral("new words"));
    prompter.save_names.push_back(file(QStringLiteral("old.omd")));
    ASSERT_TRUE(window->session->save(false));
    EXPECT_EQ(project_id(load(file(QStringLiteral("old.omd")))), project_id(project));
    EXPECT_TRUE(window->session->path->endsWith(QStringLiteral("old.omd")));
}

} // namespace
} // namespace ombrine::test
