/*
 * Drives the main window's beta-reader features end to end: the menu entries, the add-reader and
 * push dialogs, device pairing over the local bridge, and comments arriving in the notes panel and
 * the inbox. It also checks that replies and resolutions are queued back as comment actions.
 * ReaderFeedbackTest sets the bridge and discovery ports through the environment around each test.
 * Its helpers push snapshots, pair devices directly in the journal, and post device calls to the
 * running bridge with a bearer credential. Popups are answered by callbacks pushed onto
 * prompter.dialogs, and prompter.titles records the titles shown. InboxTest adds four comments
 * from two readers on two documents.
 */
#include "../app_fixture.h"

#include "../../reader_integration/bridge_client.h"
#include "../../reader_integration/reader_fixtures.h"

#include "app/add_reader_dialog.h"
#include "app/margin_notes.h"
#include "app/note_card.h"
#include "app/note_dialog.h"
#include "app/notes_controller.h"
#include "app/notes_panel.h"
#include "app/push_to_reader_dialog.h"
#include "app/reader_bell.h"
#include "app/reader_comment_window.h"
#include "app/reader_controller.h"
#include "app/reader_devices_dialog.h"
#include "app/reader_inbox.h"
#include "app/reader_popup.h"
#include "app/reader_review.h"
#include "app/reader_setup.h"
#include "app/reader_sync_dialog.h"
#include "model/package.h"
#include "reader_integration/local_wifi_reader_transport.h"
#include "reader_integration/reader_service.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>

using namespace ombrine;

namespace {

// 64 'c' characters: pair() stores only its sha256 hex in the journal, and device_call sends the
// raw string as its default bearer, so a device paired by pair() and a call made by device_call
// use matching values.
const std::string CREDENTIAL(64, 'c');

// The fixture's annotation builder, for comments a device would send.
struct Annotations : reader::test::JournalTest
{
    using JournalTest::annotation;
    // An empty TestBody makes the type concrete; the tests use only its static annotation builder.
    void TestBody() override { }
};

class ReaderFeedbackTest : public test::WindowTest
{
protected:
    void SetUp() override
    {
        // Set in SetUp so the values are in place before the window in the test reads them, and
        // removed in TearDown so they do not carry into later tests.
        qputenv("OMBRINE_BRIDGE_PORT", "0");
        qputenv("OMBRINE_DISCOVERY_PORT", "-1");
    }
    void TearDown() override
    {
        qunsetenv("OMBRINE_BRIDGE_PORT");
        qunsetenv("OMBRINE_DISCOVERY_PORT");
    }

    std::unique_ptr<MainWindow> open_window(bool author_tools = true)
    {
        // author_tools false builds the window in which the beta-read entries are shown disabled.
        auto window = make_author_window(author_tools);
        // The window settles its connection on the first turn of the event loop.
        QCoreApplication::processEvents();
        return window;
    }

    static std::string project_id(MainWindow &window)
    {
        return window.project().manifest["projectId"].get<std::string>();
    }

    // A snapshot of the window's manuscript for `reader`, as a push makes it.
    static reader::Snapshot push(MainWindow &window, const std::string &reader, const std::string &title = "Tide")
    {
        // Builds a whole-document push of the editor's plain text, with the manifest's revisionId
        // as source version. prepare is asked for a single reader, so at(0) takes the one snapshot
        // it returns and throws std::out_of_range if none came back.
        reader::PushPayload payload;
        payload.document_id = project_id(window);
        payload.title = title;
        payload.content = window.editor()->document->toPlainText().toStdString();
        payload.push_type = "whole";
        payload.source_version = window.project().manifest["revisionId"].get<std::string>();
        return window.reader->service()->prepare(payload, { reader }).at(0);
    }

    // Pairs a device for `reader` straight in the journal.
    static void pair(MainWindow &window, const std::string &reader)
    {
        // Each call adds a device with a fresh uid for `reader`, keyed by the hash of CREDENTIAL
        // rather than the credential itself.
        window.reader->store()->add_device(uid(), reader, "Test tablet", reader::sha256_hex(CREDENTIAL));
    }

    static reader::test::HttpReply device_call(
        MainWindow &window, const std::string &path, Json body, const std::string &bearer = CREDENTIAL)
    {
        // Starts the bridge before each call, sets "protocol" to 1 in the body and posts to `path`
        // on the bridge's port. The exchange is checked against the bridge's fingerprint. Pairing
        // calls pass {} as bearer because the device has no credential yet.
        reader::LocalWifiReaderTransport &bridge = *window.reader->bridge();
        bridge.start();
        body["protocol"] = 1;
        return reader::test::exchange(bridge.port(), reader::test::post(path, body, bearer), bridge.fingerprint());
    }

    // The dialog's child of type T whose text is `text`.
    template <class T> static T *child(QWidget &parent, const QString &text)
    {
        // Returns the first child whose text matches, in findChildren order, or nullptr when none
        // does.
        for (T *each : parent.findChildren<T *>())
            if (each->text() == text)
                return each;
        return nullptr;
    }

    // Mia's comment on "river" in a pushed manuscript, received but not yet shown.
    static Json receive_comment(MainWindow &window)
    {
        // In "The river ran to the sea at dawn." the range 4 to 9 covers "river": "The " takes
        // offsets 0 to 3, and the end offset is exclusive. The comment goes straight to the
        // service, not through the bridge.
        type(window, QStringLiteral("The river ran to the sea at dawn."));
        const std::string mia = window.reader->store()->add_reader("mia@example.org", "Mia");
        const Json annotation = Annotations::annotation(push(window, mia), 4, 9, "Nice.");
        window.reader->service()->receive_comment(mia, annotation);
        return annotation;
    }

    // Answers the next message popup, keeping its text.
    void expect_message(QString *text)
    {
        // The callback copies the text only when the popup is a ReaderMessage; it accepts any
        // popup it is given, so a different dialog arriving first would use it up.
        prompter.dialogs.push_back([text](QDialog &dialog) {
            if (auto *message = dynamic_cast<ReaderMessage *>(&dialog))
                *text = message->text();
            return int(QDialog::Accepted);
        });
    }
};

TEST_F(ReaderFeedbackTest, SwitchedOffTheBetaReadEntriesOpenTheirDialogs)
{
    auto window = open_window(true);
    QMenu *menu = window->beta_read_menu;
    QStringList shown;
    for (QAction *each : menu->actions())
        shown << (each->isSeparator() ? QStringLiteral("-") : each->text());
    // "&&" is an escaped ampersand shown as a single "&", and a single "&" marks the mnemonic
    // letter; the lookup later in this file therefore uses "Account & invitations".
    EXPECT_EQ(shown,
        QStringList({ QStringLiteral("Sign in / Account && invitations…"), QStringLiteral("-"),
            QStringLiteral("&Push to Reader"), QStringLiteral("&Add Readers"), QStringLiteral("Reader &Devices"),
            QStringLiteral("Reader S&ync"), QStringLiteral("Reader &Notifications") }));
    const char *const titles[][2]
        = { { "Push to Reader", "Push to Reader — Ombrine" }, { "Add Readers", "Add Reader — Ombrine" },
              { "Reader Devices", "Reader Devices — Ombrine" }, { "Reader Sync", "Reader Sync — Ombrine" } };
    // Each command must be enabled and, when triggered, open a dialog whose title becomes the
    // latest entry in prompter.titles.
    for (const auto &[command, title] : titles) {
        QAction *entry = window->command(QLatin1String(command));
        ASSERT_TRUE(entry) << command;
        EXPECT_TRUE(entry->isEnabled()) << command;
        entry->trigger();
        EXPECT_EQ(prompter.titles.last(), QString::fromUtf8(title));
    }
    // Notifications opens the inbox as a visible window rather than through the prompter, so the
    // test checks the inbox itself.
    window->command(QStringLiteral("Reader Notifications"))->trigger();
    ASSERT_TRUE(window->readers->inbox());
    EXPECT_TRUE(window->readers->inbox()->isVisible());
    EXPECT_EQ(window->readers->inbox()->windowTitle(), QStringLiteral("Reader Feedback - Ombrine"));
}

TEST_F(ReaderFeedbackTest, TheDefaultBuildShowsTheEntriesDisabled)
{
    auto window = open_window(false);
    // In the default build, every entry in BETA_READ_COMMANDS is present but disabled with the
    // shared tooltip. The sign-in entry and the whole Beta Read menu are disabled as well.
    for (const char *command : BETA_READ_COMMANDS) {
        QAction *entry = window->command(QLatin1String(command));
        ASSERT_TRUE(entry) << command;
        EXPECT_FALSE(entry->isEnabled()) << command;
        EXPECT_EQ(entry->toolTip(), QLatin1String(AUTHOR_BETA_TOOLTIP));
    }
    EXPECT_FALSE(window->command(QStringLiteral("Sign in / Account & invitations…"))->isEnabled());
    EXPECT_FALSE(window->beta_read_menu->menuAction()->isEnabled());
}

TEST_F(ReaderFeedbackTest, AddReaderNeedsAnEmailAndReportsTheJournalsRefusal)
{
    auto window = open_window();
    // A reader already on file makes the upper-case email below a refusal the journal reports, so
    // the test expects the email match to ignore case.
    window->reader->store()->add_reader("mia@example.org", "Mia");
    AddReaderDialog dialog(*window->reader->store(), prompter, window.get());
    dialog.show();
    // Focus reaches the email field only after the dialog is shown and events run, hence the wait
    // instead of a direct check.
    EXPECT_TRUE(test::wait_until([&] { return dialog.email->hasFocus(); }));
    EXPECT_FALSE(dialog.add->isEnabled());
    dialog.email->setText(QStringLiteral("MIA@example.org"));
    EXPECT_TRUE(dialog.add->isEnabled());
    QString refused;
    expect_message(&refused);
    // Return in the name field triggers Add; the refusal surfaces as an "Unable to add reader"
    // popup and nothing is added.
    QTest::keyClick(dialog.name, Qt::Key_Return);
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Unable to add reader"));
    EXPECT_FALSE(refused.isEmpty());
    EXPECT_TRUE(dialog.added().empty());
    dialog.email->setText(QStringLiteral("bo@example.org"));
    dialog.add->click();
    EXPECT_FALSE(dialog.added().empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// With no selection in the editor, "Selected Text" is disabled and "Whole Document" is the
// default. Choosing "Chapter(s)" keeps the dialog on step 0 with an explanatory message. Whole
// Document moves on to step 1, listing both readers.
TEST_F(ReaderFeedbackTest, PushWithoutSelectionThenToTwoReaders)
{
    auto window = open_window();
    type(*window, QStringLiteral("The river ran to the sea."));
    const std::string mia = window->reader->store()->add_reader("mia@example.org", "Mia");
    const std::string bo = window->reader->store()->add_reader("bo@example.org", "Bo");
    PushToReaderDialog dialog(*window->readers, window.get());
    QRadioButton *selection = child<QRadioButton>(dialog, QStringLiteral("Selected Text"));
    ASSERT_TRUE(selection);
    EXPECT_FALSE(selection->isEnabled());
    EXPECT_TRUE(child<QRadioButton>(dialog, QStringLiteral("Whole Document"))->isChecked());

    child<QRadioButton>(dialog, QStringLiteral("Chapter(s)"))->setChecked(true);
    dialog.continue_button->click();
    EXPECT_EQ(dialog.steps->currentIndex(), 0);
    EXPECT_TRUE(dialog.message->text().startsWith(QStringLiteral("Chapter and scene selection")));

    child<QRadioButton>(dialog, QStringLiteral("Whole Document"))->setChecked(true);
    dialog.continue_button->click();
    ASSERT_EQ(dialog.steps->currentIndex(), 1);
    EXPECT_EQ(dialog.readers->count(), 2);
    dialog.push_button->click();
    // Pushing with no reader checked stays on the page with a message; select_all then checks both
    // readers.
    EXPECT_EQ(dialog.message->text(), QStringLiteral("Select at least one reader."));
    dialog.select_all->click();
    dialog.push_button->click();
    // The push finishes asynchronously, so the test waits up to 10 seconds for busy() to clear. It
    // then expects two pending deliveries, one per reader, and a running bridge.
    ASSERT_TRUE(test::wait_until([&] { return !dialog.busy(); }, 10000));
    EXPECT_TRUE(dialog.message->text().startsWith(QStringLiteral("2 snapshot(s) queued.")));
    const auto deliveries = window->reader->store()->delivery_status();
    ASSERT_EQ(deliveries.size(), 2u);
    for (const auto &delivery : deliveries)
        EXPECT_EQ(delivery.state, "pending");
    EXPECT_TRUE(window->reader->bridge()->running());
}

// The first popup's callback runs while the pairing popup is open. It reads the 8-character code
// after "Pairing code: ", a prefix of 14 characters, and pairs a device with it. A second pairing
// popup is then closed at once, and a device using that code is refused with 403.
TEST_F(ReaderFeedbackTest, ClosingThePairingPopupRefusesTheDevice)
{
    auto window = open_window();
    const std::string mia = window->reader->store()->add_reader("mia@example.org", "Mia");
    ReaderDevicesDialog dialog(*window->readers, window.get());
    EXPECT_EQ(dialog.readers->count(), 1);
    EXPECT_TRUE(dialog.no_devices->isVisibleTo(&dialog));

    std::string code;
    const std::string paired = uid();
    prompter.dialogs.push_back([&](QDialog &popup) {
        const QString text = dynamic_cast<ReaderMessage &>(popup).text();
        const qsizetype at = text.indexOf(QStringLiteral("Pairing code: "));
        code = text.mid(at + 14, 8).toStdString();
        EXPECT_TRUE(text.contains(
            QStringLiteral("TLS fingerprint:\n") + QString::fromStdString(window->reader->bridge()->fingerprint())));
        // A device pairs while the popup is open.
        EXPECT_EQ(device_call(*window, "/v1/pair",
                      { { "device_id", paired }, { "device_name", "Mia's <b>tablet</b>" }, { "code", code },
                          { "credential", CREDENTIAL } },
                      {})
                      .status,
            200);
        return int(QDialog::Accepted);
    });
    dialog.pair_button->click();
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Pair Device · expires in five minutes"));
    EXPECT_FALSE(dialog.no_devices->isVisibleTo(&dialog));
    EXPECT_TRUE(child<QLabel>(dialog, QStringLiteral("Mia's <b>tablet</b>")));
    EXPECT_EQ(dialog.connection_button->text(), QStringLiteral("Stop Connection"));

    prompter.dialogs.push_back([&](QDialog &popup) {
        const QString text = dynamic_cast<ReaderMessage &>(popup).text();
        code = text.mid(text.indexOf(QStringLiteral("Pairing code: ")) + 14, 8).toStdString();
        return int(QDialog::Accepted);
    });
    dialog.pair_button->click();
    // This call comes after the second popup has closed, so the code it carries must no longer
    // pair a device.
    EXPECT_EQ(device_call(*window, "/v1/pair",
                  { { "device_id", uid() }, { "device_name", "Late phone" }, { "code", code },
                      { "credential", std::string(64, 'd') } },
                  {})
                  .status,
        403);

    // Revoking the only device brings back the empty-devices notice. The connection button then
    // stops the bridge and starts it again, leaving the connection enabled.
    child<QPushButton>(dialog, QStringLiteral("Revoke"))->click();
    EXPECT_TRUE(test::wait_until([&] { return dialog.no_devices->isVisibleTo(&dialog); }));
    dialog.connection_button->click();
    EXPECT_FALSE(window->reader->bridge()->running());
    EXPECT_EQ(dialog.connection_title->text(), QStringLiteral("Local Reader connection stopped"));
    dialog.connection_button->click();
    EXPECT_TRUE(window->reader->bridge()->running());
    EXPECT_TRUE(window->reader->connection_enabled());
}

// A comment posted by a paired device must bring the hidden notes dock back, with a card for the
// comment and one unread on the bell. Clicking the card selects "river" and marks the comment
// read. Replying queues exactly one action carrying the trimmed reply text and the id recorded in
// the review entry.
TEST_F(ReaderFeedbackTest, ADeviceCommentReachesTheNotesPanelAndTheReplyQueuesOneAction)
{
    auto window = open_window();
    type(*window, QStringLiteral("The river ran to the sea at dawn."));
    const std::string mia = window->reader->store()->add_reader("mia@example.org", "Mia");
    pair(*window, mia);
    const reader::Snapshot snapshot = push(*window, mia);
    // The notes panel is hidden first, so the wait below shows that the comment's arrival reopens
    // the dock.
    window->toggle_notes(false);
    window->readers->refresh(true);
    const Json annotation = Annotations::annotation(snapshot, 4, 9, "<img src=x> Lovely river.");
    ASSERT_EQ(device_call(*window, "/v1/comment", { { "annotation", annotation } }).status, 200);
    const std::string id = annotation["comment_id"];

    NotesPanel *panel = window->notes->panel();
    // The limit is one refresh interval plus a second, leaving room for at least one periodic
    // refresh to pick the comment up.
    ASSERT_TRUE(test::wait_until([&] { return !panel->dock->isHidden() && panel->margin_notes->card(id) != nullptr; },
        ReaderController::REFRESH_INTERVAL + 1000));
    NoteCard *card = panel->margin_notes->card(id);
    // The card's label holds the reader's line and the comment text exactly as sent, markup
    // included.
    EXPECT_TRUE(child<QLabel>(*card, QStringLiteral("Reader Comment · Mia\n<img src=x> Lovely river.")));
    EXPECT_EQ(window->readers->bell()->unread(), 1);

    // Clicking the card selects the passage and marks the comment read.
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_EQ(window->editor()->cursor.selectedText(), QStringLiteral("river"));
    EXPECT_TRUE(test::wait_until([&] { return window->readers->unread() == 0; }, 4000));

    prompter.dialogs.push_back([](QDialog &dialog) {
        auto &reply = dynamic_cast<NoteDialog &>(dialog);
        // The padding spaces are entered on purpose: the queued payload must hold "Thank you!"
        // trimmed.
        reply.editor()->setPlainText(QStringLiteral("  Thank you!  "));
        return int(QDialog::Accepted);
    });
    child<QPushButton>(*card, QStringLiteral("Reply"))->click();
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Reply to beta reader"));
    const auto actions = window->reader->store()->comment_action_deliveries();
    ASSERT_EQ(actions.size(), 1u);
    const Json entry = review::entry(window->project().settings, id);
    ASSERT_EQ(entry["replies"].size(), 1u);
    EXPECT_EQ(actions[0].payload["reply_id"], entry["replies"][0]["id"]);
    EXPECT_EQ(actions[0].payload["reply_text"], "Thank you!");
    // A handed-over reply leaves no "syncPending" key on the review entry.
    EXPECT_FALSE(entry.contains("syncPending"));
    EXPECT_TRUE(test::wait_until([&] {
        NoteCard *now = panel->margin_notes->card(id);
        return now && child<QLabel>(*now, QStringLiteral("You: Thank you!"));
    }));
}

// A reply whose text cannot be identified is kept in the manuscript with RETAINED_REPLY and
// nothing is queued. A resolve recorded as not handed over shows as "Not queued" in Reader Sync,
// with the journal's error as tooltip. Retrying queues one delivery and clears the pending list.
TEST_F(ReaderFeedbackTest, AFailedHandOverStaysPendingAndReaderSyncRetriesIt)
{
    auto window = open_window();
    const Json annotation = receive_comment(*window);
    window->readers->refresh(true);
    const std::string id = annotation["comment_id"];

    // The reply cannot be identified: the manuscript keeps it, nothing is queued.
    const Json row = window->readers->rows().at(0);
    const CommentActionOutcome outcome = window->readers->comment_action(id, "reply", Json("Unknown text"));
    EXPECT_FALSE(outcome.handed_over);
    EXPECT_EQ(outcome.error, QLatin1String(RETAINED_REPLY));
    EXPECT_TRUE(window->reader->store()->comment_action_deliveries().empty());

    // A journal that refuses the action: the card shows the status, the entry stays pending.
    Json &settings = window->editor()->project.settings;
    ASSERT_TRUE(review::record(settings, row, "resolve", ""));
    review::set_handed_over(settings, id, false, "database is locked");
    ReaderSyncDialog dialog(*window->readers, window.get());
    QListWidgetItem *pending = nullptr;
    for (int i = 0; i < dialog.activity->count(); ++i)
        if (dialog.activity->item(i)->text() == QStringLiteral("Mia · Resolve · Not queued"))
            pending = dialog.activity->item(i);
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->toolTip(), QStringLiteral("database is locked"));
    dialog.activity->setCurrentItem(pending);
    dialog.retry_button->click();
    EXPECT_TRUE(review::pending(window->project().settings).empty());
    ASSERT_EQ(window->reader->store()->comment_action_deliveries().size(), 1u);
    bool listed = false;
    for (int i = 0; i < dialog.activity->count(); ++i)
        listed = listed || dialog.activity->item(i)->text().startsWith(QStringLiteral("Mia · Resolve · Pending · "));
    EXPECT_TRUE(listed);
}

// fill() sets the fields: ids holds the four comment ids in the order sent. They are the first
// reader's two Tide comments at positions 0 and 2, that reader's Atlas comment at 1, and the
// second reader's Tide comment at 3.
class InboxTest : public ReaderFeedbackTest
{
protected:
    std::unique_ptr<MainWindow> window;
    std::string mia;
    std::string bo;
    std::vector<std::string> ids;

    // Mia comments on two books, Bo on one; the second book is another document.
    void fill()
    {
        window = open_window();
        type(*window, QStringLiteral("The river ran to the sea at dawn."));
        mia = window->reader->store()->add_reader("mia@example.org", "Mia");
        bo = window->reader->store()->add_reader("bo@example.org", "Bo");
        const reader::Snapshot tide = push(*window, mia, "Tide");
        reader::PushPayload other;
        // Atlas gets a fresh document id and source version, so its comment belongs to no file the
        // window has open.
        other.document_id = uid();
        other.title = "Atlas";
        other.content = "Maps of the north and south.";
        other.push_type = "whole";
        other.source_version = uid();
        const reader::Snapshot atlas = window->reader->service()->prepare(other, { mia }).at(0);
        const reader::Snapshot for_bo = push(*window, bo, "Tide");
        auto comment = [&](const reader::Snapshot &on, const std::string &reader, const std::string &text) {
            const Json made = Annotations::annotation(on, 4, 9, text);
            window->reader->service()->receive_comment(reader, made);
            ids.push_back(made["comment_id"]);
        };
        comment(tide, mia, "💬 Comment\nLovely.");
        comment(atlas, mia, "📝 Possible typo\nof teh north");
        comment(tide, mia, "<img src=\"http://example.org/x.png\"> <a href=\"x\">link</a>");
        comment(for_bo, bo, "Slow start.");
        // refresh(true) loads the four comments, and show_notifications creates and shows the
        // inbox, so inbox() has a window to return.
        window->readers->refresh(true);
        window->readers->show_notifications();
    }
    ReaderInbox &inbox() { return *window->readers->inbox(); }
};

TEST_F(InboxTest, GroupsScopesAndCountsFollowTheJournal)
{
    fill();
    ReaderInbox &shown = inbox();
    // Four unread comments from two readers on two books. The first reader's header tooltip counts
    // 3 comments over 2 books, and list row 1 uses ROW_HEIGHT.
    EXPECT_EQ(shown.unread_badge->text(), QStringLiteral("4 unread"));
    EXPECT_EQ(shown.scope_summary->text(), QStringLiteral("4 items · 2 readers · 2 books"));
    EXPECT_EQ(shown.filters[3]->text(), QStringLiteral("Issues  1"));
    QStringList headers;
    for (int i = 0; i < shown.list->count(); ++i)
        if (shown.list->item(i)->data(ReaderInbox::HEADER_ROLE).toBool())
            headers << shown.list->item(i)->text() + QLatin1Char('|') + shown.list->item(i)->toolTip();
    EXPECT_TRUE(headers.contains(QStringLiteral("Mia|3 comments · 2 books")));
    EXPECT_EQ(shown.list->item(1)->sizeHint().height(), ReaderInbox::ROW_HEIGHT);

    // Scoping to the second reader leaves a single comment. Marking it read in the store and
    // refreshing drops Unread to 0, so the Unread filter empties the list and the detail stack
    // returns to page 0.
    shown.reader_scope->setCurrentIndex(shown.reader_scope->findText(QStringLiteral("Bo")));
    EXPECT_EQ(shown.filters[0]->text(), QStringLiteral("All  1"));
    EXPECT_EQ(shown.filters[1]->text(), QStringLiteral("Unread  1"));
    window->reader->store()->mark_read(ids[3]);
    window->readers->refresh();
    EXPECT_EQ(shown.filters[1]->text(), QStringLiteral("Unread  0"));
    shown.filters[1]->click();
    EXPECT_EQ(shown.list->count(), 0);
    EXPECT_EQ(shown.detail->currentIndex(), 0);
}

TEST_F(InboxTest, TheSelectionSurvivesARefreshAndHtmlShowsLiterally)
{
    fill();
    ReaderInbox &shown = inbox();
    // The selected comment holds markup, yet the detail label is set to PlainText and shows it
    // character for character; the context line shows the commented word in quotes.
    shown.select(ids[2]);
    ASSERT_EQ(shown.selected_id(), ids[2]);
    EXPECT_EQ(
        shown.detail_body->text(), QStringLiteral("<img src=\"http://example.org/x.png\"> <a href=\"x\">link</a>"));
    EXPECT_EQ(shown.detail_body->textFormat(), Qt::PlainText);
    EXPECT_EQ(shown.detail_context->text(), QStringLiteral("“river”"));

    // Another comment arrives; the writer's choice stays selected.
    window->reader->store()->mark_read(ids[0]);
    window->readers->refresh();
    EXPECT_EQ(shown.unread_badge->text(), QStringLiteral("3 unread"));
    EXPECT_EQ(shown.selected_id(), ids[2]);

    // The button marks the selected comment read, then shows "Read" disabled, leaving 2 unread.
    shown.mark_read_button->click();
    EXPECT_EQ(shown.mark_read_button->text(), QStringLiteral("Read"));
    EXPECT_FALSE(shown.mark_read_button->isEnabled());
    EXPECT_EQ(window->readers->unread(), 2);
}

TEST_F(InboxTest, TwelveUnreadShowNinePlusOnTheBell)
{
    fill();
    // Eight more comments on a fresh snapshot bring the count from 4 to 12. The bell badge caps at
    // "9+", while its tooltip and the inbox badge give the exact 12.
    const reader::Snapshot more = push(*window, bo, "Tide");
    for (int i = 0; i < 8; ++i)
        window->reader->service()->receive_comment(bo, Annotations::annotation(more, 4, 9, "More."));
    window->readers->refresh();
    EXPECT_EQ(window->readers->bell()->badge(), QStringLiteral("9+"));
    EXPECT_EQ(window->readers->bell()->toolTip(), QStringLiteral("Reader feedback · 12 unread"));
    EXPECT_EQ(inbox().unread_badge->text(), QStringLiteral("12 unread"));
}

TEST_F(InboxTest, AMovedFileAnsweredWithAnotherDocumentStaysUnread)
{
    fill();
    // The Atlas comment's document is nowhere the history knows of.
    const QString stranger = file(QStringLiteral("stranger.omd"));
    safe_save(stranger, new_project());
    prompter.open_names.push_back(stranger);
    QString said;
    expect_message(&said);
    inbox().select(ids[1]);
    // Opening the Atlas comment asks to locate its document. Because the file chosen is a
    // different document, a message says so, the notification stays unread and the inbox remains
    // open.
    inbox().open_button->click();
    EXPECT_TRUE(prompter.titles.contains(QStringLiteral("Locate document for Atlas")));
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Different document"));
    EXPECT_EQ(said,
        QStringLiteral("This file is not the document the reader commented on. The notification remains "
                       "unread."));
    for (const reader::Notification &each : window->reader->store()->notifications())
        if (each.annotation["comment_id"] == ids[1])
            EXPECT_TRUE(each.unread);
    EXPECT_TRUE(inbox().isVisible());

    // The comment on the open manuscript opens in place and is then read.
    inbox().select(ids[0]);
    // The Tide comment belongs to the open manuscript, so opening it selects "river" in the
    // editor, selects the note in the margin, and marks the notification read.
    inbox().open_button->click();
    EXPECT_EQ(window->editor()->cursor.selectedText(), QStringLiteral("river"));
    EXPECT_EQ(window->notes->panel()->margin_notes->selected, ids[0]);
    for (const reader::Notification &each : window->reader->store()->notifications())
        if (each.annotation["comment_id"] == ids[0])
            EXPECT_FALSE(each.unread);
}

TEST_F(ReaderFeedbackTest, AnUnattachedCommentOpensTheCommentWindow)
{
    auto window = open_window();
    const Json annotation = receive_comment(*window);
    // Replacing all the text removes the commented passage, so after the refresh the comment can
    // no longer be placed in the manuscript.
    window->editor()->select_all();
    QTest::keyClicks(window->editor(), QStringLiteral("Entirely new text."));
    window->readers->refresh(true);
    QString passage;
    prompter.dialogs.push_back([&](QDialog &dialog) {
        passage = dynamic_cast<ReaderCommentWindow &>(dialog).passage->toPlainText();
        return int(QDialog::Accepted);
    });
    // navigate returns false for the detached comment; the comment window still shows the passage
    // saved with the comment, "river".
    EXPECT_FALSE(window->readers->navigate(window->readers->rows().at(0)));
    window->readers->open_comment_window(window->readers->rows().at(0));
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Reader Comment — Ombrine"));
    EXPECT_EQ(passage, QStringLiteral("river"));
}

} // namespace
