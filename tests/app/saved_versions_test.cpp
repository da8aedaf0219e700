/*
 * Tests restoring writing through DocumentSession, both from automatic history checkpoints
 * (safe_restore) and from named manual versions (create_snapshot, restore_snapshot), and through
 * the saved-versions dialog. A successful restore first preserves the current writing as another
 * version, leaves the result unsaved and dirty, and does not touch the file on disk. A restore
 * from an unreadable version, or made while the editor is read-only, throws before anything
 * changes. Manual versions live as "author-snapshots/<id>.tomex" components in the project's extra
 * data; they are saved with the package but dropped from a Save As copy. The dialog tests queue
 * answers on the ScriptedPrompter before each click.
 */
#include "app_fixture.h"

#include "app/document_session.h"
#include "app/saved_versions_dialog.h"
#include "history/history_store.h"
#include "history/manual_versions.h"
#include "history/revision_history.h"
#include "history/views.h"
#include "model/package.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QListWidget>
#include <QPushButton>

using namespace ombrine;
using ombrine::test::wait_until;
using ombrine::test::WindowTest;

namespace {

class RestoringWriting : public WindowTest
{
protected:
    // Each test gets a fresh window, built when the fixture is constructed.
    std::unique_ptr<MainWindow> window = make_window();

    DocumentSession &session() const { return *window->session; }
    QString live_text() const { return window->editor()->document->toPlainText(); }
    std::vector<history::manual::Version> versions() const { return history::manual::listing(session().project()); }

    // Waits for the window to report a checkpoint, then flushes history so the store listing
    // includes it. Returns the id at the front of that listing, or an empty string when the
    // listing is empty.
    std::string checkpointed_version()
    {
        EXPECT_TRUE(wait_until([&] { return checkpointed(*window); }));
        session().history->flush();
        const auto listed
            = session().history->store()->listing(session().project().manifest["projectId"].get<std::string>());
        return listed.empty() ? std::string() : listed.front().id;
    }

    // The queued path answers the file dialog. The argument passed to save is true once the
    // session has a path, so the first call saves to the new file and any later call is a Save As.
    QString save_to(const QString &name)
    {
        const QString path = file(name);
        prompter.save_names.push_back(path);
        EXPECT_TRUE(session().save(session().path.has_value())); // the second is a Save As
        return path;
    }

    // Returns the text of a thrown std::exception, or an empty string when the action completes;
    // other exception types are not caught.
    static QString failure_of(const std::function<void()> &action)
    {
        try {
            action();
        } catch (const std::exception &error) {
            return error_text(error);
        }
        return {};
    }
};

TEST_F(RestoringWriting, SafeRestoreKeepsManualVersionsAndTheFile)
{
    type(*window, QStringLiteral("Early words"));
    const std::string early = checkpointed_version();
    ASSERT_FALSE(early.empty());
    ASSERT_TRUE(session().create_snapshot(QStringLiteral("Kept"), {}));
    const QString path = save_to(QStringLiteral("book.omd"));
    const QByteArray on_disk = read_whole_file(path);
    type(*window, QStringLiteral(" and later ones"));
    checkpointed_version();

    // safe_restore returns the id of the version it stored first, which holds the writing from
    // before the restore.
    const std::string safety = session().safe_restore(early);
    EXPECT_EQ(live_text(), QStringLiteral("Early words"));
    EXPECT_TRUE(session().dirty);
    // A restore from history adds no manual version, so only "Kept" is listed.
    ASSERT_EQ(versions().size(), 1u);
    EXPECT_EQ(versions()[0].name, QStringLiteral("Kept"));
    EXPECT_EQ(read_whole_file(path), on_disk);
    const std::string id = session().project().manifest["projectId"].get<std::string>();
    const Project preserved = session().history->store()->read(id, safety);
    EXPECT_EQ(history::text(preserved), QStringLiteral("Early words and later ones"));

    // The unsaved restore is saved over its own file without complaint.
    EXPECT_TRUE(session().save(false));
    EXPECT_EQ(history::text(load(path)), QStringLiteral("Early words"));
    EXPECT_EQ(history::manual::listing(load(path)).size(), 1u);
}

TEST_F(RestoringWriting, SafeRestoreFailsBeforeAnythingChanges)
{
    type(*window, QStringLiteral("Only words"));
    checkpointed_version();
    const std::string id = session().project().manifest["projectId"].get<std::string>();
    const std::size_t stored = session().history->store()->listing(id).size();

    // uid() yields an id the store has never seen, so the restore fails with the
    // unavailable-version text.
    EXPECT_EQ(failure_of([&] { session().safe_restore(uid()); }), QLatin1String(history::VERSION_UNAVAILABLE));
    window->editor()->read_only = true;
    EXPECT_EQ(failure_of([&] { session().safe_restore(uid()); }),
        QStringLiteral("Create an editable copy before restoring a historical pane."));
    window->editor()->read_only = false;
    EXPECT_EQ(live_text(), QStringLiteral("Only words"));
    // The unchanged store count shows no protective version was written before either failure.
    EXPECT_EQ(session().history->store()->listing(id).size(), stored);
}

TEST_F(RestoringWriting, RestoreSnapshotPreservesTheWritingFirst)
{
    type(*window, QStringLiteral("Version A text."));
    ASSERT_TRUE(session().create_snapshot(QStringLiteral("A"), QStringLiteral("first pass")));
    EXPECT_TRUE(session().dirty);
    const QString path = save_to(QStringLiteral("book.omd"));
    const QByteArray on_disk = read_whole_file(path);
    type(*window, QStringLiteral(" More."));

    // The protective "Before snapshot restore" version is listed after "A". Its content is read by
    // loading its extra component, which still holds the text typed after the save.
    session().restore_snapshot(versions()[0].id);
    EXPECT_EQ(live_text(), QStringLiteral("Version A text."));
    EXPECT_TRUE(session().dirty);
    // The "● " title prefix marks the restored writing as unsaved.
    EXPECT_TRUE(window->windowTitle().startsWith(QStringLiteral("● ")));
    EXPECT_EQ(read_whole_file(path), on_disk);
    const auto listed = versions();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, QStringLiteral("A"));
    EXPECT_EQ(listed[1].name, QStringLiteral("Before snapshot restore"));
    const Project preserved = load_bytes(session().project().extra.at("author-snapshots/" + listed[1].id + ".tomex"));
    EXPECT_EQ(history::text(preserved), QStringLiteral("Version A text. More."));

    // Both versions travel in the package once saved.
    ASSERT_TRUE(session().save(false));
    const Project saved = load(path);
    EXPECT_EQ(history::manual::listing(saved).size(), 2u);
    EXPECT_EQ(saved.extra.count("author-snapshots/" + listed[1].id + ".tomex"), 1u);
}

TEST_F(RestoringWriting, DamagedSnapshotFailsBeforeAProtectiveVersion)
{
    type(*window, QStringLiteral("Kept safe."));
    ASSERT_TRUE(session().create_snapshot(QStringLiteral("A"), {}));
    Project damaged = session().project();
    const std::string component = "author-snapshots/" + versions()[0].id + ".tomex";
    QByteArray &bytes = damaged.extra.at(component);
    // Cutting the component in half makes it unloadable; the loader's own error text is captured
    // so the restore can be shown to report the same message.
    bytes.truncate(bytes.size() / 2);
    const QString reader = failure_of([&] { load_bytes(bytes); });
    ASSERT_FALSE(reader.isEmpty());
    window->editor()->set_current_project(damaged);
    type(*window, QStringLiteral(" Still here."));
    // The session's generation counter is recorded to show that a failed restore does not move it.
    const long long generation = session().generation;

    EXPECT_EQ(failure_of([&] { session().restore_snapshot(versions()[0].id); }), reader);
    EXPECT_EQ(versions().size(), 1u);
    EXPECT_EQ(live_text(), QStringLiteral("Kept safe. Still here."));
    EXPECT_EQ(session().generation, generation);
}

TEST_F(RestoringWriting, NothingHappensWhileReadOnlyAndCopiesCarryNoVersions)
{
    type(*window, QStringLiteral("Words."));
    window->editor()->read_only = true;
    // In read-only mode create_snapshot returns false instead of storing a version.
    EXPECT_FALSE(session().create_snapshot(QStringLiteral("A"), {}));
    window->editor()->read_only = false;
    ASSERT_TRUE(session().create_snapshot(QStringLiteral("A"), {}));
    const QString original = save_to(QStringLiteral("original.omd"));
    // The second save_to is a Save As, and the copy it writes carries no manual-version
    // components.
    const QString copy = save_to(QStringLiteral("copy.omd")); // Save As: a new document
    EXPECT_EQ(history::manual::listing(load(original)).size(), 1u);
    for (const auto &[name, bytes] : load(copy).extra)
        EXPECT_FALSE(history::is_manual_version_component(name)) << name;
}

// Fixture for the saved-versions dialog, which is opened through snapshot_dialog and the scripted
// prompter.
class SavedVersions : public RestoringWriting
{
protected:
    // Runs the dialog through `script`, as the writer would.
    void run(const std::function<void(SavedVersionsDialog &)> &script)
    {
        bool ran = false;
        // The handler shows the dialog, runs the script against it and then rejects it; `ran`
        // shows the dialog was actually opened.
        prompter.dialogs.push_back([&](QDialog &dialog) {
            auto &versions = static_cast<SavedVersionsDialog &>(dialog);
            versions.show();
            script(versions);
            ran = true;
            return int(QDialog::Rejected);
        });
        snapshot_dialog(session(), prompter, window.get());
        EXPECT_TRUE(ran);
    }
};

TEST_F(SavedVersions, SavesAndRestoresNamedVersions)
{
    type(*window, QStringLiteral("First pass."));
    run([&](SavedVersionsDialog &dialog) {
        EXPECT_EQ(dialog.list->count(), 0);
        EXPECT_FALSE(dialog.restore_button->isEnabled());
        EXPECT_TRUE(dialog.save_button->isDefault());
        EXPECT_EQ(dialog.focusWidget(), dialog.name); // typing names the version
        QTest::keyClicks(dialog.name, QStringLiteral("Draft A"));
        QTest::keyClicks(dialog.description, QStringLiteral("before the rewrite"));
        // Return in the description field presses the default Save button, so the version is saved
        // without a click.
        QTest::keyClick(dialog.description, Qt::Key_Return); // the default button saves
        ASSERT_EQ(dialog.list->count(), 1);
        // A list entry reads: UTC timestamp, " · ", the name, then the description on the next
        // line.
        EXPECT_TRUE(QRegularExpression(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d UTC · Draft A\nbefore the rewrite$"))
                        .match(dialog.list->item(0)->text())
                        .hasMatch())
            << dialog.list->item(0)->text().toStdString();
        EXPECT_TRUE(dialog.name->text().isEmpty());
        EXPECT_TRUE(dialog.restore_button->isEnabled());

        type(*window, QStringLiteral(" Rewritten."));
        // The first restore is cancelled at the confirmation and changes nothing; the second is
        // confirmed with Yes.
        prompter.answers.push_back(QMessageBox::Cancel);
        QTest::mouseClick(dialog.restore_button, Qt::LeftButton);
        EXPECT_EQ(live_text(), QStringLiteral("First pass. Rewritten."));
        prompter.answers.push_back(QMessageBox::Yes);
        QTest::mouseClick(dialog.restore_button, Qt::LeftButton);
        EXPECT_EQ(live_text(), QStringLiteral("First pass."));
        ASSERT_EQ(dialog.list->count(), 2);
        // The protective version appears at the top of the list, above "Draft A".
        EXPECT_TRUE(dialog.list->item(0)->text().contains(QStringLiteral(" UTC · Before snapshot restore\n")));
    });
    EXPECT_TRUE(prompter.texts.contains(QStringLiteral("Restore 'Draft A' from ") + qstr(versions()[0].timestamp)
        + QStringLiteral("?\nA version of your current writing will be preserved first. The restored version will "
                         "remain unsaved until you Save.")));
}

TEST_F(SavedVersions, FailuresAreReportedAndChangeNothing)
{
    type(*window, QStringLiteral("Words."));
    ASSERT_TRUE(session().create_snapshot(QStringLiteral("A"), {}));
    Project damaged = session().project();
    const std::string component = "author-snapshots/" + versions()[0].id + ".tomex";
    // The component is replaced with bytes that do not load, so the restore must fail after the
    // Yes answer.
    damaged.extra.at(component) = "not a package";
    window->editor()->set_current_project(damaged);
    run([&](SavedVersionsDialog &dialog) {
        prompter.answers.push_back(QMessageBox::Yes);
        QTest::mouseClick(dialog.restore_button, Qt::LeftButton);
        EXPECT_EQ(dialog.list->count(), 1);
    });
    EXPECT_TRUE(prompter.titles.contains(QStringLiteral("Restore failed — writing retained")));
    EXPECT_EQ(live_text(), QStringLiteral("Words."));

    // A broken index stops the dialog before it opens: the only recorded title is the error, since
    // an opened dialog would record its own title.
    damaged.extra.at(history::MANUAL_VERSIONS_INDEX) = "{ broken";
    window->editor()->set_current_project(damaged);
    prompter.titles.clear();
    snapshot_dialog(session(), prompter, window.get());
    EXPECT_EQ(prompter.titles, QStringList({ QLatin1String(history::CANNOT_READ_VERSIONS) }));
    EXPECT_TRUE(prompter.texts.last().contains(QStringLiteral("not valid JSON")));
}

} // namespace
