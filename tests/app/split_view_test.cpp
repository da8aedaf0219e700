/*
 * Exercises SplitView, which shows up to two DocumentSession panes side by side in one window. The
 * tests cover opening files into panes, changing the active pane, opening stored versions as
 * read-only panes, turning one into an editable copy, linked scrolling and closing panes. panes
 * holds pairs of a session and its Pane widgets, and window->session follows whichever pane is
 * active. Historical tests seed the revision store with with_drafts, then check which commands,
 * headers and recovery slots follow each pane. Refusals are checked through the titles and texts
 * the prompter recorded.
 */
#include "app_fixture.h"

#include "app/split_view.h"
#include "common/ids.h"
#include "common/sqlite.h"
#include "history/history_store.h"
#include "history/revision_history.h"
#include "model/mapping.h"
#include "model/package.h"
#include "model/recovery.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSplitter>
#include <QTextDocument>
#include <QToolButton>

namespace ombrine::test {
namespace {

// One single-run paragraph block; each call gets a fresh id.
Json paragraph(const std::string &text)
{
    return { { "id", uid() }, { "type", "paragraph" }, { "paragraph", Json::object() },
        { "runs", Json::array({ { { "text", text } } }) } };
}

Project manuscript(const std::vector<std::string> &texts, const std::string &title = "Draft")
{
    Project project = new_project("document");
    project.manifest["title"] = title;
    for (const std::string &text : texts)
        project.blocks.push_back(paragraph(text));
    // Stored versions are captures of the editor, as the recorder makes them.
    QTextDocument document;
    populate(document, project);
    // The project returned is what capture makes from the populated document, so its blocks have
    // the shape an editor holds. The tests reuse these blocks in present while keeping the older
    // manifest.
    return capture(document, project);
}

std::string project_id(const Project &project)
{
    return project.manifest.at("projectId").get<std::string>();
}

class SplitViewTest : public WindowTest
{
protected:
    std::unique_ptr<MainWindow> window;

    // Each test starts from a fresh window with one pane, which the helpers below dereference
    // without checking.
    void SetUp() override { window = make_window(); }

    SplitView &split() { return *window->split_view; }

    QString saved(const QString &name, const Project &project)
    {
        const QString path = file(name);
        safe_save(path, project);
        return path;
    }

    // first is the session pointer and second the pane's widgets. at() throws past the end, so a
    // missing pane fails the test instead of reading invalid memory.
    DocumentSession *pane_session(size_t index) { return split().panes.at(index).first; }

    // The header title shows the document name, prefixed with "● " while the pane is dirty.
    QString header(size_t index) { return split().panes.at(index).second.title->text(); }

    // The title must match the menu text exactly, including "&" and "…", because the found action
    // is dereferenced without a null check.
    bool enabled(const char *title) { return window->command(QString::fromUtf8(title))->isEnabled(); }

    bool has_slot(const std::string &id) { return RecoveryStore(recovery_dir()).unresolved(id).has_value(); }

    // The store pointer is dereferenced without a check.
    history::HistoryStore &store() { return *window->session->history->store(); }

    // The live manuscript with an older draft and, newest, a checkpoint of
    // what is open now.
    void with_drafts(const Project &older, const Project &present)
    {
        ASSERT_TRUE(window->install_project(present, std::nullopt));
        // Timestamps two hours and one minute ago put the older draft strictly before the
        // checkpoint, so the order is fixed. The checkpoint is the session's own snapshot, so it
        // equals what is open, which a previous-draft request must skip.
        const double now = double(QDateTime::currentSecsSinceEpoch());
        ASSERT_TRUE(store().append(older, {}, {}, false, now - 7200));
        ASSERT_TRUE(store().append(window->session->snapshot(), {}, {}, false, now - 60));
    }
};

TEST_F(SplitViewTest, TwoDocumentsSideBySideEachTypesIntoItsOwn)
{
    const Project first = manuscript({ "First book." }, "First");
    const Project second = manuscript({ "Second book." }, "Second");
    // The last file opened becomes the active pane and sets the window title.
    window->open_arguments({ saved(QStringLiteral("first.omd"), first), saved(QStringLiteral("second.omd"), second) });
    ASSERT_EQ(split().panes.size(), 2u);
    DocumentSession *left = pane_session(0);
    DocumentSession *right = pane_session(1);
    EXPECT_EQ(window->sessions, (std::vector<DocumentSession *> { left, right }));
    EXPECT_EQ(window->session, right) << "the new pane is active";
    EXPECT_EQ(window->windowTitle(), QStringLiteral("second.omd — Ombrine"));

    // Typing reaches only the right session. Only its project gets a recovery slot, and the left
    // file stays clean with its text unchanged.
    type(*window, QStringLiteral("More "));
    ASSERT_TRUE(wait_until([&] { return checkpointed(*window); }));
    EXPECT_TRUE(right->dirty);
    EXPECT_FALSE(left->dirty);
    EXPECT_EQ(left->editor->document->toPlainText(), QStringLiteral("First book."));
    EXPECT_TRUE(has_slot(project_id(second)));
    EXPECT_FALSE(has_slot(project_id(first)));
    EXPECT_EQ(header(1), QStringLiteral("● second.omd"));

    // A click into the other pane serves it and still reaches the editor.
    QTest::mouseClick(left->editor->viewport(), Qt::LeftButton, {}, QPoint(200, 120));
    EXPECT_EQ(window->session, left);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("first.omd — Ombrine"));
    EXPECT_TRUE(left->editor->hasFocus());
    // Only the active pane's header style sheet carries this colour, so it moves with the click.
    EXPECT_EQ(split().panes[0].second.header->styleSheet().contains(QStringLiteral("#548f7c")), true);
    EXPECT_FALSE(split().panes[1].second.header->styleSheet().contains(QStringLiteral("#548f7c")));
}

// Opening one path twice is refused with a prompt, leaving a single pane. A byte copy under
// another name carries the same projectId, so it opens with a new one, dirty and flagged as
// recovered until saved.
TEST_F(SplitViewTest, TheSameFileTwiceIsRefusedAndACopyForksItsIdentity)
{
    const Project first = manuscript({ "Only once." }, "First");
    const QString path = saved(QStringLiteral("first.omd"), first);
    window->open_arguments({ path, path });
    EXPECT_EQ(split().panes.size(), 1u);
    EXPECT_TRUE(prompter.titles.contains(QStringLiteral("Document already open")));
    EXPECT_TRUE(prompter.texts.contains(QStringLiteral("This document is already open. Choose another file.")));

    const QString copy = file(QStringLiteral("copy.omd"));
    ASSERT_TRUE(QFile::copy(path, copy));
    DocumentSession *opened = split().open_document(copy);
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(project_id(opened->project()), project_id(first));
    EXPECT_TRUE(opened->dirty);
    EXPECT_EQ(opened->save_status.text(), QStringLiteral("Recovered version · save to keep"));
}

// The file holds bytes that are not a package. open_document returns nullptr, the single pane
// remains and an open-failure prompt is recorded.
TEST_F(SplitViewTest, UnreadableFileLeavesOnePane)
{
    const QString broken = file(QStringLiteral("broken.omd"));
    QFile out(broken);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("not a package");
    out.close();
    EXPECT_EQ(split().open_document(broken), nullptr);
    EXPECT_EQ(split().panes.size(), 1u);
    EXPECT_TRUE(prompter.titles.contains(QStringLiteral("Unable to open document")));
}

TEST_F(SplitViewTest, PreviousDraftSkipsTheNewestVersionEqualToThePresent)
{
    const Project older = manuscript({ "It was a dark night." }, "Novel");
    Project present = older;
    present.blocks = manuscript({ "It was a stormy night." }).blocks;
    with_drafts(older, present);
    // The version count is taken now so closing the draft can prove no version was added for it.
    const size_t versions = store().listing(project_id(present)).size();

    // open_version(true) skips the newest version because it equals the editor's text and opens
    // the older one as pane 1. That pane becomes active, read-only and focused.
    split().open_version(true);
    ASSERT_EQ(split().panes.size(), 2u) << prompter.texts.join(QLatin1Char('|')).toStdString();
    DocumentSession *draft = pane_session(1);
    EXPECT_EQ(window->session, draft);
    EXPECT_TRUE(draft->read_only());
    EXPECT_EQ(draft->editor->document->toPlainText(), QStringLiteral("It was a dark night."));
    EXPECT_TRUE(header(1).startsWith(QStringLiteral("Historical · Read-only · Novel · ")));
    EXPECT_TRUE(draft->editor->hasFocus()) << "keyboard and chrome serve the same pane";

    // The shared commands follow the read-only pane; reading ones stay.
    for (const char *title : { "&Save", "Bold", "Heading 1", "Paste", "Undo" })
        EXPECT_FALSE(enabled(title)) << title;
    for (const char *title : { "Copy", "Find…", "Select All" })
        EXPECT_TRUE(enabled(title)) << title;
    // The pane's own save button is disabled, and its editable-copy button is shown only while the
    // pane is historical.
    EXPECT_FALSE(window->font_picker->isEnabled());
    EXPECT_FALSE(split().panes[1].second.save->isEnabled());
    EXPECT_TRUE(split().panes[1].second.editable_copy->isVisible());

    type(*window, QStringLiteral("ignored"));
    // The wait lets any queued edit or checkpoint run before checking that the draft is unchanged
    // and clean.
    QTest::qWait(150);
    EXPECT_EQ(draft->editor->document->toPlainText(), QStringLiteral("It was a dark night."));
    EXPECT_FALSE(draft->dirty);

    // Activating the live pane re-enables the edit commands and the font picker.
    split().activate(pane_session(0));
    EXPECT_TRUE(enabled("&Save"));
    EXPECT_TRUE(enabled("Bold"));
    EXPECT_TRUE(window->font_picker->isEnabled());

    // Closing the draft leaves the live manuscript's history and slot alone.
    ASSERT_TRUE(split().close_pane(draft));
    // flush makes any pending history write visible before counting. The count must match the
    // earlier one, and the live manuscript, never typed into, has no slot.
    window->session->history->flush();
    EXPECT_EQ(store().listing(project_id(present)).size(), versions);
    EXPECT_FALSE(has_slot(project_id(present)));
    EXPECT_EQ(split().panes.size(), 1u);
}

TEST_F(SplitViewTest, SelectVersionListsEveryVersionAndOpensTheChosenOne)
{
    const Project older = manuscript({ "Beginning." }, "Novel");
    Project present = older;
    present.blocks = manuscript({ "Beginning, revised." }).blocks;
    with_drafts(older, present);

    QStringList offered;
    // The queued callback runs on the next dialog, here the version list. It records the offered
    // items, checks the label, the non-editable combo box and the newest entry being preselected,
    // then picks the second entry, the older draft, and accepts.
    prompter.dialogs.push_back([&](QDialog &dialog) {
        auto &list = dynamic_cast<QInputDialog &>(dialog);
        offered = list.comboBoxItems();
        EXPECT_EQ(list.labelText(), QStringLiteral("Draft"));
        EXPECT_FALSE(list.isComboBoxEditable());
        EXPECT_EQ(list.textValue(), offered.value(0)) << "the newest is preselected";
        list.setTextValue(offered.value(1));
        return int(QDialog::Accepted);
    });
    split().open_version(false);
    ASSERT_EQ(offered.size(), 2);
    // The pattern fixes the entry layout: a local timestamp, the kind, a word count ("Beginning."
    // is one word, hence "1 words") and a trailing " · 2".
    const QRegularExpression entry(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d · Automatic draft · 1 words · 2$)"));
    EXPECT_TRUE(entry.match(offered[1]).hasMatch()) << offered[1].toStdString();
    ASSERT_EQ(split().panes.size(), 2u);
    EXPECT_EQ(pane_session(1)->editor->document->toPlainText(), QStringLiteral("Beginning."));
    EXPECT_TRUE(prompter.titles.contains(QStringLiteral("Select historical version")));

    // Cancelling the list opens nothing more.
    split().activate(pane_session(0));
    // No callback is queued this time, and the test expects pane 1 to stay the same read-only
    // draft with no pane added.
    split().open_version(false);
    EXPECT_EQ(split().panes.size(), 2u);
    EXPECT_TRUE(pane_session(1)->read_only());
}

// One refusal row. previous selects open_version(true) or the chooser. stored is how many versions
// exist. damage overwrites every stored payload. message is the expected prompt text, or empty to
// check only the title.
struct DraftRefusal
{
    const char *name;
    bool previous;
    int stored; // 0: none; 1: only the present; 2: an older draft and the present
    bool damage;
    const char *message;
};

class DraftRefusals : public SplitViewTest, public ::testing::WithParamInterface<DraftRefusal>
{
};

TEST_P(DraftRefusals, ExplainAndKeepThePanes)
{
    const DraftRefusal &refusal = GetParam();
    const Project older = manuscript({ "Old words." }, "Novel");
    Project present = older;
    present.blocks = manuscript({ "New words." }).blocks;
    ASSERT_TRUE(window->install_project(present, std::nullopt));
    const double now = double(QDateTime::currentSecsSinceEpoch());
    if (refusal.stored >= 2) {
        ASSERT_TRUE(store().append(older, {}, {}, false, now - 7200));
    }
    if (refusal.stored >= 1) {
        ASSERT_TRUE(store().append(window->session->snapshot(), {}, {}, false, now - 60));
    }
    // The UPDATE has no WHERE clause, so it rewrites the payload of every version row directly in
    // the store's SQLite database.
    if (refusal.damage) {
        sql::Database database = store().connect();
        database.execute("UPDATE versions SET payload = x'00112233'");
    }
    // The callback accepts the last offered entry; it matters only for rows that reach the
    // chooser.
    prompter.dialogs.push_back([](QDialog &dialog) {
        auto &list = dynamic_cast<QInputDialog &>(dialog);
        list.setTextValue(list.comboBoxItems().last());
        return int(QDialog::Accepted);
    });
    split().open_version(refusal.previous);
    // Every row ends with one pane, the unavailable prompt and a live session that is still
    // editable.
    EXPECT_EQ(split().panes.size(), 1u);
    ASSERT_FALSE(prompter.titles.isEmpty());
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Historical draft unavailable"));
    // An empty message skips the text check; the damaged rows use it.
    if (*refusal.message) {
        EXPECT_EQ(prompter.texts.last(), QString::fromUtf8(refusal.message));
    }
    EXPECT_FALSE(window->session->read_only());
}

// NothingDifferent stores only the version equal to the present, so no earlier different draft
// exists to open.
INSTANTIATE_TEST_SUITE_P(SplitView, DraftRefusals,
    ::testing::Values(DraftRefusal { "NoVersions", false, 0, false, "This manuscript has no stored revisions yet." },
        DraftRefusal { "NothingDifferent", true, 1, false,
            "There is no earlier different draft in this manuscript’s revision history yet." },
        DraftRefusal { "DamagedPrevious", true, 2, true, "" }, DraftRefusal { "DamagedChosen", false, 2, true, "" }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SplitViewTest, ADraftIsChosenOnlyFromAnEditablePane)
{
    const Project older = manuscript({ "One." }, "Novel");
    Project present = older;
    present.blocks = manuscript({ "Two." }).blocks;
    with_drafts(older, present);
    // The read-only draft is active after this call. A second previous-draft request from it is
    // refused with "Select current manuscript" and adds no pane.
    split().open_version(true);
    ASSERT_EQ(split().panes.size(), 2u);
    split().open_version(true);
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Select current manuscript"));
    EXPECT_EQ(split().panes.size(), 2u);
}

TEST_F(SplitViewTest, EditableCopyIsANewDirtyDocumentThatAsksForAName)
{
    const Project older = manuscript({ "Earlier words." }, "Novel");
    Project present = older;
    present.blocks = manuscript({ "Later words." }).blocks;
    with_drafts(older, present);
    split().open_version(true);
    ASSERT_EQ(split().panes.size(), 2u);
    DocumentSession *draft = pane_session(1);

    // editable_copy turns the draft into a new document in place. It is no longer historical, it
    // is dirty, it has a new projectId and " — editable copy" appended to its title, the edit
    // commands are enabled and the copy button is hidden.
    split().editable_copy(draft);
    EXPECT_FALSE(draft->read_only());
    EXPECT_FALSE(draft->historical.has_value());
    EXPECT_TRUE(draft->dirty);
    EXPECT_EQ(qstr(draft->project().manifest.value("title", std::string())), QStringLiteral("Novel — editable copy"));
    EXPECT_NE(project_id(draft->project()), project_id(present));
    EXPECT_EQ(header(1), QStringLiteral("● Novel — editable copy"));
    EXPECT_TRUE(enabled("Bold"));
    EXPECT_FALSE(split().panes[1].second.editable_copy->isVisible());

    // Typed text lands at the start of the copy. &Save asks for a name because the copy has no
    // file yet.
    type(*window, QStringLiteral("Revised. "));
    EXPECT_TRUE(draft->editor->document->toPlainText().startsWith(QStringLiteral("Revised. ")));
    window->command(QStringLiteral("&Save"))->trigger();
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Save Ombrine Document"));
}

TEST_F(SplitViewTest, LinkedScrollingCopiesTheRelativePositionUntilAPaneCloses)
{
    // Manuscripts of 150 and 60 paragraphs give different scroll ranges, so linking must copy the
    // relative position, not the raw value. Half the left maximum maps to within 1 of half the
    // right maximum.
    std::vector<std::string> texts(150, "A line of prose to fill the pages of this long manuscript with words.");
    window->open_arguments({ saved(QStringLiteral("a.omd"), manuscript(texts, "A")),
        saved(QStringLiteral("b.omd"), manuscript(std::vector<std::string>(60, texts.front()), "B")) });
    ASSERT_EQ(split().panes.size(), 2u);
    QMenu *menu = split().menu;
    ASSERT_TRUE(menu->menuAction()->isEnabled());
    EXPECT_EQ(menu->actions().size(), 6); // five entries and a separator
    split().link_action->trigger();
    EXPECT_TRUE(split().linked);

    QScrollBar *left = pane_session(0)->editor->verticalScrollBar();
    QScrollBar *right = pane_session(1)->editor->verticalScrollBar();
    // Both scroll bars must have a range before positions can be copied between them.
    ASSERT_TRUE(wait_until([&] { return left->maximum() > 0 && right->maximum() > 0; }));
    ASSERT_NE(left->maximum(), right->maximum());
    left->setValue(left->maximum() / 2);
    EXPECT_NEAR(right->value(), right->maximum() / 2, 1);
    right->setValue(0);
    EXPECT_EQ(left->value(), 0);

    // Closing either pane unlinks, unchecks and disables the link action and hides the remaining
    // pane's header.
    ASSERT_TRUE(split().close_pane(pane_session(1)));
    EXPECT_FALSE(split().linked);
    EXPECT_FALSE(split().link_action->isChecked());
    EXPECT_FALSE(split().link_action->isEnabled());
    EXPECT_FALSE(split().panes[0].second.header->isVisible());
}

TEST_F(SplitViewTest, CancelOnADirtyPaneKeepsBothAndItsWritingProtected)
{
    window->open_arguments({ saved(QStringLiteral("a.omd"), manuscript({ "Alpha." }, "A")),
        saved(QStringLiteral("b.omd"), manuscript({ "Beta." }, "B")) });
    ASSERT_EQ(split().panes.size(), 2u);
    DocumentSession *right = pane_session(1);
    type(*window, QStringLiteral("Unsaved "));
    ASSERT_TRUE(wait_until([&] { return checkpointed(*window); }));
    const std::string id = project_id(right->project());

    // Both answers go to the same pane in this order. Cancel keeps both panes and the slot, and
    // Discard closes the pane and resolves its slot.
    for (auto answer : { QMessageBox::Cancel, QMessageBox::Discard }) {
        prompter.answers.push_back(answer);
        const bool closed = split().close_pane(right);
        EXPECT_EQ(closed, answer == QMessageBox::Discard);
        EXPECT_EQ(split().panes.size(), closed ? 1u : 2u);
        EXPECT_EQ(has_slot(id), !closed) << "a discarded pane resolves its slot, a cancelled one keeps it";
    }
}

// With two panes open, a third document first needs the inactive left pane closed, and that pane
// is dirty. Cancel aborts the open. Discard lets it through: the former right pane moves to index
// 0 and the new document becomes index 1.
TEST_F(SplitViewTest, AThirdDocumentFirstClosesTheInactivePane)
{
    window->open_arguments({ saved(QStringLiteral("a.omd"), manuscript({ "Alpha." }, "A")),
        saved(QStringLiteral("b.omd"), manuscript({ "Beta." }, "B")) });
    DocumentSession *left = pane_session(0);
    split().activate(left);
    type(*window, QStringLiteral("Changed "));
    split().activate(pane_session(1));
    const QString third = saved(QStringLiteral("c.omd"), manuscript({ "Gamma." }, "C"));

    prompter.answers.push_back(QMessageBox::Cancel);
    EXPECT_EQ(split().open_document(third), nullptr);
    EXPECT_EQ(pane_session(0), left);
    EXPECT_EQ(split().panes.size(), 2u);
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Unsaved writing"));

    prompter.answers.push_back(QMessageBox::Discard);
    DocumentSession *opened = split().open_document(third);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(split().panes.size(), 2u);
    EXPECT_EQ(pane_session(0)->title(), QStringLiteral("b.omd"));
    EXPECT_EQ(pane_session(1), opened);
}

// With one pane, its header is hidden, linking and closing are disabled and close_pane on the last
// session returns false. The test also fixes the splitter handle width and the accessible names
// and tooltip of the pane buttons.
TEST_F(SplitViewTest, SinglePaneHidesItsHeaderAndDisablesPaneCommands)
{
    EXPECT_FALSE(split().panes[0].second.header->isVisible());
    EXPECT_FALSE(split().link_action->isEnabled());
    EXPECT_FALSE(split().close_action->isEnabled());
    EXPECT_EQ(split().splitter->handleWidth(), 7);
    EXPECT_FALSE(split().close_pane(window->session));
    const SplitView::Pane &pane = split().panes[0].second;
    EXPECT_EQ(pane.document_button->accessibleName(), QStringLiteral("Document pane controls"));
    EXPECT_EQ(pane.close_button->accessibleName(), QStringLiteral("Close document pane"));
    EXPECT_EQ(pane.close_button->toolTip(), QStringLiteral("Close this pane and keep the other document"));
}

} // namespace
} // namespace ombrine::test
