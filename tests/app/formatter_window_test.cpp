// The book formatter window, driven as a writer drives it, in both states of
// the author switch.

#include "../publishing/manuscripts.h"
#include "app_fixture.h"

#include "app/command_toolbar.h"
#include "app/formatter_canvas.h"
#include "app/formatter_window.h"
#include "model/mapping.h"
#include "model/package.h"
#include "publishing/editions.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextBlock>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <thread>

namespace ombrine {
namespace {

using namespace std::chrono_literals;

const QString FORMAT_BOOK = QStringLiteral("Format Book…");

// Builds the manuscript the formatter tests share: a dedication line, a prologue, a first chapter
// long enough to span several pages, a second chapter and an about-the-author section. Later tests
// expect the title "The Harbour Lamps" and the author "Ada Writer" for this project.
Project novel()
{
    std::vector<std::string> lines { "Dedication", "For the keepers.", "# Prologue", "It began with the light." };
    // Manuscript text that looks like markup must stay text.
    lines.push_back("# Chapter 1 <b>Storm</b>");
    // Forty long paragraphs push Chapter 1 past a single page; the preview test asserts at least
    // three pages and uses page 2 for its body paragraphs.
    for (int i = 0; i < 40; ++i)
        lines.push_back("Paragraph " + std::to_string(i)
            + ": the lamps along the harbour wall came on one by one, as if someone were walking ahead of her with "
              "a taper, and she followed them home.");
    // Two blank lines on each side of a lone asterisk, then one more paragraph, so Chapter 1 does
    // not end on its long run of paragraphs.
    lines.insert(lines.end(), { "", "", "*", "", "", "After the break." });
    // The following headings give the book material after Chapter 1, so the Chapter One preview is
    // only part of the book.
    lines.insert(lines.end(), { "# Chapter 2", "The second chapter.", "# About the Author", "She lives by the sea." });
    return test::manuscript(lines);
}

// Deletes the paragraph and the break before it, so no neighbour inherits it.
void delete_paragraph(const QTextBlock &block)
{
    // QTextBlock::document() returns a const pointer, and a QTextCursor needs a mutable document
    // to edit it.
    QTextCursor cursor(const_cast<QTextDocument *>(block.document()));
    // The first block has no separator before it, so it takes its own trailing separator instead.
    const bool first = block.position() == 0;
    // For a later block the selection begins on the separator that opens it. For example, a block
    // at position 5 with length 6 (five characters plus its separator) selects 4 to 10, removing
    // the separator at 4 and the five characters. The separator at 10 stays and becomes the end of
    // the previous paragraph, so the next block keeps its own format.
    cursor.setPosition(first ? 0 : block.position() - 1);
    cursor.setPosition(block.position() + block.length() - (first ? 0 : 1), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

// Opens the saved novel in an author window with the formatter over it, and provides helpers that
// wait for the formatter's asynchronous preflight and preview builds. The formatter is held in a
// QPointer, so a test can watch it become null when the window deletes it with its document.
class Formatter : public test::WindowTest
{
protected:
    // A window on the saved novel, the formatter open over it.
    void open(const Project &project = novel())
    {
        // The project is written to disk first, so the session has a real path; later saves and
        // the reload in SaveAndReopenKeepEverything use it.
        path = file(QStringLiteral("novel.omd"));
        write_file_atomically(path, package_bytes(project));
        window = make_author_window();
        // open_file yields an optional<bool>, and only an engaged true counts as a successful open
        // here.
        ASSERT_EQ(window->session->open_file(path), std::optional<bool>(true));
        window->command(FORMAT_BOOK)->trigger();
        formatter = formatter_of(*window);
        // If the window did not open, the prompter's texts explain why, so they are printed with
        // the failure.
        ASSERT_NE(formatter, nullptr) << prompter.texts.join(u'|').toStdString();
    }

    static FormatterWindow *formatter_of(MainWindow &window)
    {
        // Only direct children of the main window are counted, and null is returned unless there
        // is exactly one. The one-window-per-session check therefore fails both when the window is
        // missing and when it is duplicated.
        const auto found = window.findChildren<FormatterWindow *>(Qt::FindDirectChildrenOnly);
        return found.size() == 1 ? found.front() : nullptr;
    }

    void preflight()
    {
        // Preflight runs off the UI thread: the click starts it, and the wait polls until it
        // finishes. A present book() means the result was accepted; otherwise the status text is
        // printed.
        formatter->rerun->click();
        ASSERT_TRUE(test::wait_until([&] { return !formatter->preflight_running(); }));
        ASSERT_TRUE(formatter->book().has_value()) << formatter->status->text().toStdString();
    }

    void wait_for_preview()
    {
        // The preview build is asynchronous too. Once building stops, a null rendering means it
        // failed, and the status line tells why.
        ASSERT_TRUE(test::wait_until([&] { return !formatter->building(); }));
        ASSERT_NE(formatter->rendering(), nullptr) << formatter->status->text().toStdString();
    }

    // Preflight, then a first edition and its Chapter One preview.
    void preview()
    {
        // The create button is clicked only after preflight has produced a book to build the
        // edition from.
        preflight();
        formatter->create_button->click();
        wait_for_preview();
    }

    // Reads what the window has written into the session's project settings, or a null Json when
    // there is no "publishing" entry. Comparing this with formatter->metadata() shows whether an
    // edit reached the document.
    Json stored() const { return value_or(window->session->project().settings, "publishing", Json()); }
    // Linear search of the editions in the formatter's metadata for the id the formatter currently
    // shows. Returns a null Json when none matches.
    Json shown_edition() const
    {
        for (const Json &edition : formatter->metadata()["editions"])
            if (edition["id"] == formatter->shown_edition())
                return edition;
        return Json();
    }

    // The row of the first source on the current page of `kind`.
    int source_row(const QString &kind) const
    {
        // Source rows keep their kind under Qt::UserRole + 1 and their element id under
        // Qt::UserRole. When no row has the kind, -1 is returned; callers either assert on it or
        // hand it to setCurrentRow, which then selects nothing.
        for (int row = 0; row < formatter->sources->count(); ++row)
            if (formatter->sources->item(row)->data(Qt::UserRole + 1).toString() == kind)
                return row;
        return -1;
    }

    QStringList texts(const QListWidget *list) const
    {
        QStringList out;
        for (int row = 0; row < list->count(); ++row)
            out << list->item(row)->text();
        return out;
    }

    // The package file the session opened.
    QString path;
    // Owns the main window; assigning a new one destroys the previous window together with its
    // formatter.
    std::unique_ptr<MainWindow> window;
    QPointer<FormatterWindow> formatter;
};

// Runs the same test with the author switch off and on.
class FormatBookCommand : public Formatter, public ::testing::WithParamInterface<bool>
{
};

TEST_P(FormatBookCommand, FollowsTheAuthorSwitch)
{
    const bool author = GetParam();
    // The window is built with the switch as given rather than through open(), so no manuscript is
    // loaded.
    window = make_author_window(author);
    QAction *command = window->command(FORMAT_BOOK);
    EXPECT_EQ(command->isEnabled(), author);
    // With the switch off, the command is disabled and explains itself in its tooltip, and
    // triggering it creates no formatter.
    if (!author) {
        EXPECT_EQ(command->toolTip(), QStringLiteral("Book formatting is not included in this processor beta."));
        command->trigger();
        EXPECT_EQ(formatter_of(*window), nullptr);
        return;
    }
    command->trigger();
    FormatterWindow *first = formatter_of(*window);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->isWindow());
    EXPECT_EQ(
        first->windowTitle(), QStringLiteral("Ombrine Professional Book Formatter — ") + window->session->title());
    EXPECT_EQ(first->status->text(),
        QStringLiteral("Your manuscript stays unchanged. Publishing editions are derived from it."));
    // Disabled tabs get an " (off)" suffix, so a single comparison checks the tab names, their
    // order and which of them are enabled.
    QStringList tabs;
    for (int tab = 0; tab < first->tabs->count(); ++tab)
        tabs << first->tabs->tabText(tab) + (first->tabs->isTabEnabled(tab) ? QString() : QStringLiteral(" (off)"));
    EXPECT_EQ(tabs,
        (QStringList { QStringLiteral("Preparation"), QStringLiteral("Manuscript Review"),
            QStringLiteral("Book Setup (off)"), QStringLiteral("Front Matter (off)"),
            QStringLiteral("Publishing Editions"), QStringLiteral("Preview / Review (off)") }));
    // Hiding and triggering again must show the same window instead of building a second one.
    first->hide();
    command->trigger();
    EXPECT_EQ(formatter_of(*window), first) << "one window per session";
    EXPECT_TRUE(first->isVisible());
}

// The name generator turns the bool parameter into readable test names.
INSTANTIATE_TEST_SUITE_P(Switch, FormatBookCommand, ::testing::Values(false, true),
    [](const auto &info) { return info.param ? "AuthorToolsOn" : "AuthorToolsOff"; });

TEST_F(Formatter, ReadOnlySessionIsRefused)
{
    window = make_author_window();
    // With the editor read-only, the formatter refuses to open, and the writer is told to return
    // to the editable manuscript.
    window->session->editor->read_only = true;
    EXPECT_EQ(open_formatter(*window), nullptr);
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Book Formatter"));
    EXPECT_EQ(
        prompter.texts.last(), QStringLiteral("Return to the current editable manuscript before formatting a book."));
    EXPECT_EQ(formatter_of(*window), nullptr);
}

// A malformed stored "publishing" value: name becomes the test suffix, and message is the exact
// refusal text expected from the prompter.
struct BadMetadata
{
    const char *name;
    Json stored;
    const char *message;
};

class UnusableMetadata : public Formatter, public ::testing::WithParamInterface<BadMetadata>
{
};

TEST_P(UnusableMetadata, WindowDoesNotOpenAndTheValueIsKept)
{
    Project project = novel();
    // The bad value is saved in the file itself, so the refusal happens when the formatter reads a
    // real document.
    project.settings["publishing"] = GetParam().stored;
    path = file(QStringLiteral("novel.omd"));
    write_file_atomically(path, package_bytes(project));
    window = make_author_window();
    ASSERT_EQ(window->session->open_file(path), std::optional<bool>(true));
    window->command(FORMAT_BOOK)->trigger();
    EXPECT_EQ(formatter_of(*window), nullptr);
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Book Formatter"));
    EXPECT_EQ(prompter.texts.last().toStdString(), GetParam().message);
    // A refusal keeps the value in memory, leaves the session clean and leaves the file on disk
    // untouched.
    EXPECT_EQ(stored(), GetParam().stored);
    EXPECT_FALSE(window->session->dirty);
    EXPECT_EQ(load(path).settings["publishing"], GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Stored, UnusableMetadata,
    ::testing::Values(BadMetadata { "NewerVersion", Json { { "version", 2 }, { "editions", Json::array() } },
                          "This formatter metadata version is not supported. It has been preserved." },
        BadMetadata { "NotAnObject", Json("editions"),
            "This formatter metadata version is not supported. It has been preserved." },
        BadMetadata { "SetupNotAnObject", Json { { "version", 1 }, { "setup", "6x9" } },
            "Invalid formatter metadata. It has been preserved." },
        BadMetadata { "EditionsNotAList", Json { { "version", 1 }, { "editions", Json::object() } },
            "Invalid formatter metadata. It has been preserved." }),
    [](const auto &info) { return info.param.name; });

TEST_F(Formatter, EditDuringPreflightDiscardsTheResult)
{
    open();
    // Hold the storage worker so the edit surely lands while the parse waits.
    std::atomic<bool> release { false };
    // A job that spins on the session's storage worker until released, so the preflight queued
    // behind it cannot finish before the edit below is typed.
    window->session->io->submit([&release] {
        while (!release)
            std::this_thread::sleep_for(1ms);
    });
    // While the review runs, proceed and rerun are both disabled, so a second preflight cannot
    // start.
    formatter->proceed->click();
    EXPECT_EQ(formatter->status->text(), QStringLiteral("Reviewing the full manuscript…"));
    EXPECT_FALSE(formatter->proceed->isEnabled());
    EXPECT_FALSE(formatter->rerun->isEnabled());
    // The manuscript changes while the analysis is held. Once released, its result must be thrown
    // away: no book, no issues, setup still locked, and rerun enabled again.
    type(*window, QStringLiteral("x"));
    release = true;
    ASSERT_TRUE(test::wait_until([&] { return !formatter->preflight_running(); }));
    EXPECT_EQ(formatter->status->text(), QStringLiteral("Manuscript changed during analysis. Rerun preflight."));
    EXPECT_FALSE(formatter->book().has_value());
    EXPECT_EQ(formatter->issues->topLevelItemCount(), 0);
    EXPECT_TRUE(formatter->rerun->isEnabled());
    EXPECT_FALSE(formatter->tabs->isTabEnabled(FormatterWindow::SETUP));

    // A clean rerun replaces the discarded result, moves to the review tab and unlocks setup.
    preflight();
    EXPECT_EQ(
        formatter->status->text(), QStringLiteral("Preflight complete. Warnings are advisory; the author decides."));
    EXPECT_EQ(formatter->tabs->currentIndex(), FormatterWindow::REVIEW);
    EXPECT_TRUE(formatter->tabs->isTabEnabled(FormatterWindow::SETUP));
    EXPECT_TRUE(formatter->continue_setup->isEnabled());
}

TEST_F(Formatter, AcceptingAndReopeningAWarning)
{
    open();
    preflight();
    QTreeWidget *list = formatter->issues;
    const std::vector<publishing::Issue> &found = formatter->book()->issues;
    // The summary row shows the last issue's message followed by the count of issues still open.
    // Tree rows map one to one to the book's issues.
    const auto summary
        = [&](int open) { return qstr(found.back().message) + QStringLiteral(" %1 items need review.").arg(open); };
    int row = -1;
    int open = 0;
    // Every issue that is not INFO counts as open. The first issue that may be marked intentional
    // is the one the test accepts.
    for (std::size_t i = 0; i < found.size(); ++i) {
        open += found[i].severity != "INFO";
        if (found[i].intentional_allowed && row < 0)
            row = int(i);
    }
    ASSERT_GE(row, 0);
    ASSERT_EQ(found.back().severity, "INFO");
    const std::string id = found[std::size_t(row)].id;
    const QString severity = list->topLevelItem(row)->text(0);
    EXPECT_EQ(severity, qstr(found[std::size_t(row)].severity));
    EXPECT_EQ(formatter->summary->text(), summary(open));
    // Column 2's tooltip is the message passed through plain_tooltip.
    EXPECT_EQ(list->topLevelItem(row)->toolTip(2), plain_tooltip(qstr(found[std::size_t(row)].message)));

    // The button stays disabled until a row is selected.
    EXPECT_FALSE(formatter->intentional->isEnabled());
    list->setCurrentItem(list->topLevelItem(row));
    EXPECT_EQ(formatter->detail->text(), qstr(found[std::size_t(row)].message));
    EXPECT_EQ(formatter->intentional->text(), QStringLiteral("Mark as intentional"));
    // Accepting adds " · accepted" to the severity column, lowers the open count by one, stores
    // the issue id under "intentional" and dirties the session. Clicking again undoes each of
    // these, leaving an empty list rather than removing the key.
    formatter->intentional->click();
    EXPECT_EQ(list->topLevelItem(row)->text(0), severity + QStringLiteral(" · accepted"));
    EXPECT_EQ(formatter->summary->text(), summary(open - 1));
    EXPECT_EQ(formatter->intentional->text(), QStringLiteral("Reopen for review"));
    EXPECT_EQ(stored()["intentional"], Json::array({ id }));
    EXPECT_TRUE(window->session->dirty);

    formatter->intentional->click();
    EXPECT_EQ(list->topLevelItem(row)->text(0), severity);
    EXPECT_EQ(formatter->summary->text(), summary(open));
    EXPECT_EQ(stored()["intentional"], Json::array());

    // The summary row cannot be accepted.
    list->setCurrentItem(list->topLevelItem(list->topLevelItemCount() - 1));
    EXPECT_FALSE(formatter->intentional->isEnabled());
}

TEST_F(Formatter, GoToManuscriptFindsTheSourceParagraph)
{
    open();
    preflight();
    // Picks the first issue that carries a source location; not every issue has one.
    int row = -1;
    for (std::size_t i = 0; i < formatter->book()->issues.size(); ++i)
        if (formatter->book()->issues[i].source && row < 0)
            row = int(i);
    ASSERT_GE(row, 0);
    const QString block_id = qstr(formatter->book()->issues[std::size_t(row)].source->block_id);
    formatter->issues->setCurrentItem(formatter->issues->topLevelItem(row));
    formatter->go_to->click();
    // The issue's block id names a paragraph in the editor's document. Going there puts the cursor
    // at its start and hides the formatter.
    const QTextBlock block = find_block(*window->editor()->document, block_id);
    ASSERT_TRUE(block.isValid());
    EXPECT_EQ(window->editor()->cursor.position(), block.position());
    EXPECT_FALSE(formatter->isVisible());

    // The paragraph deleted: the list stays, the place is gone.
    window->command(FORMAT_BOOK)->trigger();
    // The formatter reacts to the document edit at once: the status warns that results may be
    // stale. The issue list stays, but the issue's location is gone.
    delete_paragraph(block);
    EXPECT_EQ(formatter->status->text(),
        QStringLiteral(
            "Manuscript Updated — editions may be from an earlier version. Rerun preflight to update them."));
    // Going to a deleted location only reports it, and the formatter stays visible.
    formatter->go_to->click();
    EXPECT_EQ(formatter->status->text(), QStringLiteral("This source location no longer exists. Rerun preflight."));
    EXPECT_TRUE(formatter->isVisible());
}

TEST_F(Formatter, FormsWriteTheWholeMetadataIntoTheDocument)
{
    open();
    preflight();
    // Preflight fills the setup form from the project without dirtying the session.
    EXPECT_EQ(formatter->title->text(), QStringLiteral("The Harbour Lamps"));
    EXPECT_EQ(formatter->body_size->currentText(), QStringLiteral("12 pt"));
    EXPECT_FALSE(window->session->dirty);
    formatter->continue_setup->click();
    EXPECT_EQ(formatter->tabs->currentIndex(), FormatterWindow::SETUP);
    formatter->title->setText(QStringLiteral("Lamps"));
    // setText does not emit editingFinished, and the title is committed on that signal, so it is
    // emitted by hand.
    emit formatter->title->editingFinished();
    formatter->body_size->setCurrentIndex(formatter->body_size->findText(QStringLiteral("11.5 pt")));
    // The combo shows "6 × 9 inches", while the setup records the value "6x9", as the next check
    // shows.
    formatter->trim->setCurrentIndex(formatter->trim->findText(QStringLiteral("6 × 9 inches")));
    EXPECT_TRUE(window->session->dirty);
    // Each change writes the whole setup object, including unchanged fields such as the author and
    // the chapter style.
    EXPECT_EQ(stored()["setup"],
        (Json { { "title", "Lamps" }, { "author", "Ada Writer" }, { "trim", "6x9" }, { "font", "EB Garamond" },
            { "size", 11.5 }, { "chapterStyle", "classic" } }));
    EXPECT_EQ(formatter->trim->property("help_context").toString(), QStringLiteral("formatter.trim_size"));

    formatter->continue_front->click();
    EXPECT_EQ(formatter->tabs->currentIndex(), FormatterWindow::FRONT);
    // Index 3 is the Dedication kind; the stored record at index 3 is checked to have that kind.
    formatter->front_kinds[3]->setChecked(true); // Dedication
    auto *dedication = qobject_cast<QPlainTextEdit *>(formatter->front_fields.at("dedication"));
    ASSERT_NE(dedication, nullptr);
    EXPECT_LE(dedication->maximumHeight(), 85);
    dedication->setPlainText(QStringLiteral("For the keepers."));
    // Seven front-matter records are stored whatever is enabled. The dedication text is stored
    // both in its record's fields and in the shared frontFields map, which has 11 entries.
    const Json front = stored()["frontMatter"];
    ASSERT_EQ(front.size(), 7u);
    EXPECT_EQ(front[3]["kind"], "Dedication");
    EXPECT_EQ(front[3]["enabled"], true);
    EXPECT_EQ(front[0]["enabled"], false);
    EXPECT_EQ(front[3]["fields"]["dedication"], "For the keepers.");
    EXPECT_EQ(stored()["frontFields"]["dedication"], "For the keepers.");
    EXPECT_EQ(stored()["frontFields"].size(), 11u);
    // Records keep their identity across edits.
    qobject_cast<QLineEdit *>(formatter->front_fields.at("year"))->setText(QStringLiteral("2026"));
    EXPECT_EQ(stored()["frontMatter"][3]["id"], front[3]["id"]);

    // The metadata reaches the checkpoint and the saved package.
    ASSERT_TRUE(window->session->save(false));
    EXPECT_EQ(load(path).settings["publishing"], formatter->metadata());
}

TEST_F(Formatter, ChapterOnePreviewFlagsAndMissingSources)
{
    open();
    preview();
    // The layout object stays owned by the formatter; the test only reads it.
    const publishing::PrintLayout &shown = *formatter->rendering();
    EXPECT_EQ(formatter->tabs->currentIndex(), FormatterWindow::PREVIEW);
    EXPECT_EQ(formatter->status->text(),
        QStringLiteral("Chapter preview ready. Save the Ombrine document to retain editions, flags, and overrides."));
    // The note line names the chapter, trim and preview limits, and it is plain text so the
    // heading's markup shows as written.
    EXPECT_EQ(formatter->note_line->text(),
        QStringLiteral("Chapter 1 <b>Storm</b> · 5.5x8.5 inches · Real page layout; automatic hyphenation and "
                       "front-matter page rendering are pending."));
    EXPECT_EQ(formatter->note_line->textFormat(), Qt::PlainText);
    const int pages = int(shown.pages().size());
    ASSERT_GE(pages, 3);
    // Only page 1 reports its folio as hidden.
    EXPECT_EQ(formatter->page_label->text(), QStringLiteral("Page 1 of %1 · folio hidden").arg(pages));
    EXPECT_EQ(formatter->sources->item(0)->text(), QStringLiteral("Chapter 1 <b>Storm</b>"));
    // The canvas is 528 × 816, which is 5.5 × 96 and 8.5 × 96 for the 5.5 × 8.5 inch trim at 96
    // pixels per inch; zoom 50 halves both to 264 × 408.
    EXPECT_EQ(formatter->canvas->size(), QSize(528, 816));
    formatter->zoom->setValue(50);
    EXPECT_EQ(formatter->canvas->size(), QSize(264, 408));
    // Building the preview marks the edition ready and records the source revision of the
    // preflight it came from.
    const Json edition = shown_edition();
    EXPECT_EQ(edition["status"], "preview_ready");
    EXPECT_EQ(edition["sourceRevision"], formatter->book()->source_revision);
    EXPECT_TRUE(edition["updatedAt"].is_string());
    EXPECT_EQ(texts(formatter->editions),
        QStringList { QStringLiteral("The Harbour Lamps · 5.5x8.5 paperback · preview ready") });

    formatter->next->click();
    EXPECT_EQ(formatter->page_label->text(), QStringLiteral("Page 2 of %1").arg(pages));
    // The second previous click from page 1 stays at page 0 rather than going below it.
    formatter->previous->click();
    formatter->previous->click();
    EXPECT_EQ(formatter->page(), 0);
    formatter->show_page(1);
    const int body = source_row(QStringLiteral("BodyParagraph"));
    ASSERT_GE(body, 0);
    QListWidgetItem *source = formatter->sources->item(body);
    // Long body paragraphs appear in the source list shortened to at most 85 characters.
    EXPECT_LE(source->text().size(), 85);
    formatter->sources->setCurrentItem(source);
    const std::string element = source->data(Qt::UserRole).toString().toStdString();
    // The prompter hands the next dialog it shows to this handler. The spaces around the answer
    // are trimmed, and its markup is kept as literal text in the flag list.
    prompter.dialogs.push_back([](QDialog &dialog) {
        auto &input = dynamic_cast<QInputDialog &>(dialog);
        EXPECT_EQ(input.windowTitle(), QStringLiteral("Flag publishing location"));
        EXPECT_EQ(input.labelText(), QStringLiteral("What would you like to review?"));
        input.setTextValue(QStringLiteral("  Check the <i>rag</i>  "));
        return int(QDialog::Accepted);
    });
    formatter->flag->click();
    EXPECT_EQ(
        texts(formatter->flags), QStringList { QStringLiteral("Open · page 2 when flagged · Check the <i>rag</i>") });
    // The flag stores the selected source's element id, taken from Qt::UserRole.
    EXPECT_EQ(stored()["editions"][0]["reviewFlags"][0]["elementId"], element);
    // Resolve toggles the flag; the second click reopens it, which the later "Open · source
    // missing" text relies on.
    formatter->resolve->click();
    EXPECT_EQ(texts(formatter->flags),
        QStringList { QStringLiteral("Resolved · page 2 when flagged · Check the <i>rag</i>") });
    formatter->resolve->click();

    // Delete the flagged paragraph: everything derived is dropped at once.
    const QTextBlock block
        = find_block(*window->editor()->document, qstr(element.substr(std::string("source:").size())));
    ASSERT_TRUE(block.isValid());
    // Deleting the flagged paragraph drops the rendering, disables the preview tab and empties the
    // canvas at once. The edition is still listed, now asking for a preflight rerun.
    delete_paragraph(block);
    EXPECT_EQ(formatter->rendering(), nullptr);
    EXPECT_FALSE(formatter->tabs->isTabEnabled(FormatterWindow::PREVIEW));
    EXPECT_EQ(formatter->canvas->size(), QSize(0, 0));
    EXPECT_EQ(texts(formatter->editions),
        QStringList { QStringLiteral(
            "The Harbour Lamps · 5.5x8.5 paperback · preview ready · rerun preflight to check source") });
    // Updating an edition before a new preflight is refused and sends the writer to the review
    // tab.
    formatter->update_button->click();
    EXPECT_EQ(prompter.texts.last(),
        QStringLiteral("Rerun preflight and resolve blocking items before updating an edition."));
    EXPECT_EQ(formatter->tabs->currentIndex(), FormatterWindow::REVIEW);

    // After preflight the edition reads "Manuscript Updated". Rebuilding keeps the flag but marks
    // it orphaned, since its paragraph no longer exists.
    preflight();
    EXPECT_EQ(texts(formatter->editions),
        QStringList { QStringLiteral("The Harbour Lamps · 5.5x8.5 paperback · Manuscript Updated") });
    formatter->update_button->click();
    wait_for_preview();
    EXPECT_EQ(texts(formatter->flags),
        QStringList { QStringLiteral("Open · source missing · page 2 when flagged · Check the <i>rag</i>") });
    EXPECT_EQ(shown_edition()["reviewFlags"][0]["orphaned"], true);
}

TEST_F(Formatter, OverridesIndentAndRunningHeads)
{
    open();
    preview();
    formatter->show_page(1);
    // The running heads of page numbers 1 and 2: the author and the title.
    const QString author = formatter->rendering()->running_head(1);
    const QString title = formatter->rendering()->running_head(2);
    EXPECT_EQ(author, QStringLiteral("Ada Writer"));
    EXPECT_EQ(title, QStringLiteral("The Harbour Lamps"));

    // Swapping changes the shown rendering directly, without waiting for a build.
    formatter->swap->click();
    EXPECT_EQ(formatter->rendering()->running_head(1), title) << "repainted without a rebuild";
    formatter->swap->click();
    EXPECT_EQ(formatter->rendering()->running_head(1), author);
    // Two swaps leave one override record with value false rather than removing it. Its id is read
    // back because it is generated.
    EXPECT_EQ(shown_edition()["overrides"],
        Json::array({ { { "id", shown_edition()["overrides"][0]["id"] }, { "kind", "swapRunningHeads" },
            { "elementId", nullptr }, { "value", false } } }));

    // A heading is not a body paragraph.
    formatter->show_page(0);
    // Indentation is only for body paragraphs: choosing a heading is refused, and the message goes
    // to the prompter and, with a prefix, to the status line.
    formatter->sources->setCurrentRow(source_row(QStringLiteral("ChapterHeading")));
    formatter->indent->click();
    EXPECT_EQ(prompter.texts.last(), QStringLiteral("Choose a body paragraph to change its local indentation."));
    EXPECT_EQ(formatter->status->text(),
        QStringLiteral("Formatter could not continue: Choose a body paragraph to change its local indentation."));

    const int opening = source_row(QStringLiteral("ChapterOpeningParagraph"));
    ASSERT_GE(opening, 0);
    formatter->sources->setCurrentRow(opening);
    const std::string element = formatter->sources->item(opening)->data(Qt::UserRole).toString().toStdString();
    const auto indent_of = [&] {
        for (const publishing::PlacedText &row : formatter->rendering()->pages()[0].rows)
            if (row.element_id == element && row.line_index == 0)
                return row.layout->lineAt(0).x();
        return -1.0;
    };
    // The chapter opening paragraph starts flush. The override indents it by 0.3 × 96 = 28.8
    // pixels after a rebuild.
    EXPECT_EQ(indent_of(), 0.0);
    formatter->indent->click();
    wait_for_preview();
    EXPECT_NEAR(indent_of(), 0.3 * 96, 0.01);
    EXPECT_EQ(publishing::override_value(shown_edition(), "firstLineIndent", element), true);
    // The row is selected again by kind after the rebuild rather than by reusing the earlier row
    // index.
    formatter->sources->setCurrentRow(source_row(QStringLiteral("ChapterOpeningParagraph")));
    formatter->restore->click();
    wait_for_preview();
    EXPECT_EQ(indent_of(), 0.0);
    // Restoring removes the firstLineIndent override entirely, so no value remains.
    EXPECT_EQ(publishing::override_value(shown_edition(), "firstLineIndent", element), std::nullopt);
}

TEST_F(Formatter, SaveAndReopenKeepEverything)
{
    open();
    preflight();
    std::string accepted;
    // Accepts the first issue that allows it and keeps its id, because after reloading it is found
    // by id rather than by row.
    for (int row = 0; row < int(formatter->book()->issues.size()) && accepted.empty(); ++row) {
        if (!formatter->book()->issues[std::size_t(row)].intentional_allowed)
            continue;
        formatter->issues->setCurrentItem(formatter->issues->topLevelItem(row));
        formatter->intentional->click();
        accepted = formatter->book()->issues[std::size_t(row)].id;
    }
    ASSERT_FALSE(accepted.empty());
    formatter->create_button->click();
    wait_for_preview();
    formatter->show_page(1);
    formatter->sources->setCurrentRow(source_row(QStringLiteral("BodyParagraph")));
    prompter.dialogs.push_back([](QDialog &dialog) {
        dynamic_cast<QInputDialog &>(dialog).setTextValue(QStringLiteral("Widow?"));
        return int(QDialog::Accepted);
    });
    formatter->flag->click();
    // One edition collects a flag, an indent override and a head swap, so all three must survive
    // the reload.
    formatter->indent->click();
    wait_for_preview();
    formatter->swap->click();
    // A second edition from the first one's setup.
    formatter->tabs->setCurrentIndex(FormatterWindow::EDITIONS);
    // Copying an edition opens the setup tab prefilled; changing only the trim and creating gives
    // a second edition.
    formatter->copy_button->click();
    EXPECT_EQ(formatter->tabs->currentIndex(), FormatterWindow::SETUP);
    formatter->trim->setCurrentIndex(formatter->trim->findData(QStringLiteral("6x9")));
    formatter->create_button->click();
    wait_for_preview();
    const Json before = formatter->metadata();
    ASSERT_EQ(before["editions"].size(), 2u);
    ASSERT_TRUE(window->session->save(false));

    // A fresh window on the saved file: nothing carries over but the package.
    window = make_author_window();
    ASSERT_EQ(window->session->open_file(path), std::optional<bool>(true));
    window->command(FORMAT_BOOK)->trigger();
    formatter = formatter_of(*window);
    ASSERT_NE(formatter, nullptr);
    EXPECT_EQ(formatter->metadata(), before);
    // The setup form shows the 6x9 trim, the one used for the last edition created before saving.
    EXPECT_EQ(formatter->trim->currentData().toString(), QStringLiteral("6x9"));
    preflight();
    // The summary line appears exactly once.
    EXPECT_EQ(formatter->summary->text().count(QStringLiteral("items need review")), 1);
    bool shown_accepted = false;
    for (int row = 0; row < formatter->issues->topLevelItemCount(); ++row)
        if (formatter->book()->issues[std::size_t(row)].id == accepted)
            shown_accepted = formatter->issues->topLevelItem(row)->text(0).endsWith(QStringLiteral(" · accepted"));
    EXPECT_TRUE(shown_accepted);
    EXPECT_EQ(texts(formatter->editions),
        (QStringList { QStringLiteral("The Harbour Lamps · 5.5x8.5 paperback · preview ready"),
            QStringLiteral("The Harbour Lamps · 6x9 paperback · preview ready") }));
    // Rebuilding the first edition restores its open flag and its swapped heads, and keeps both of
    // its overrides.
    formatter->editions->setCurrentRow(0);
    formatter->update_button->click();
    wait_for_preview();
    EXPECT_EQ(texts(formatter->flags), QStringList { QStringLiteral("Open · page 2 when flagged · Widow?") });
    EXPECT_EQ(formatter->rendering()->running_head(1), QStringLiteral("The Harbour Lamps")) << "heads stay swapped";
    EXPECT_EQ(shown_edition()["overrides"].size(), 2u);
}

TEST_F(Formatter, RetiresWithItsDocument)
{
    open();
    // Starts a parse that is still pending when the document is replaced.
    formatter->proceed->click(); // a pending parse is dropped too
    // Installing a new project retires the formatter, and the QPointer turning null shows the
    // window was deleted.
    window->session->install_project(novel(), std::nullopt);
    EXPECT_TRUE(test::wait_until([&] { return formatter.isNull(); }));

    window->command(FORMAT_BOOK)->trigger();
    formatter = formatter_of(*window);
    ASSERT_NE(formatter, nullptr);
    // Shutting the session down also deletes the formatter, and no new one can be opened
    // afterwards.
    window->session->shutdown();
    EXPECT_TRUE(test::wait_until([&] { return formatter.isNull(); })) << "closing the session closes the window";
    EXPECT_EQ(open_formatter(*window), nullptr);
}

} // namespace
} // namespace ombrine
