/*
 * Exercises the author tools in a live window: the analysis overlays that mark adverbs, be-verbs,
 * passive voice, repetition and rhythm, the crutch word highlights and their panel, the word and
 * dialogue-tag reports, the writing goals and the Author Tools menu. Each window test builds a
 * manuscript from plain paragraphs, installs it, toggles tools through named commands and then
 * reads the hits the overlays show, the editor's highlight lists, context menu entries, prompts or
 * pixels. shown() waits for the overlays to stop being busy before reading, so assertions see
 * finished runs. goal_progress and goals_from are checked directly through tables.
 */
#include "app_fixture.h"
#include "support/picture_bytes.h"

#include "app/author_reports.h"
#include "app/author_tools.h"
#include "app/crutch_panel.h"
#include "app/writing_goals.h"
#include "common/atomic_file.h"
#include "editor/analysis_overlays.h"
#include "editor/crutch_assistant.h"
#include "editor/floating_objects.h"
#include "model/package.h"

#include <QAction>
#include <QCheckBox>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace ombrine::test {
namespace {

using namespace Qt::StringLiterals;

// One paragraph block with a fresh id and a single run holding the text.
Json paragraph(const QString &text)
{
    return { { "id", uid() }, { "type", "paragraph" }, { "paragraph", Json::object() },
        { "runs", Json::array({ { { "text", sstr(text) } } }) } };
}

// Drops the blocks new_project starts with, so the editor holds exactly the given paragraphs; kind
// picks the project mode, book unless told otherwise.
Project manuscript(const QStringList &paragraphs, const char *kind = "book")
{
    Project project = new_project(kind);
    project.blocks.clear();
    for (const QString &text : paragraphs)
        project.blocks.push_back(paragraph(text));
    return project;
}

// Pixels within a few steps of `color`.
int pixels_of(const QImage &image, const QColor &color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel must differ by less than 6, so #ffe49a (255, 228, 154) matches red
            // 250–255, green 223–233 and blue 149–159.
            if (std::abs(c.red() - color.red()) < 6 && std::abs(c.green() - color.green()) < 6
                && std::abs(c.blue() - color.blue()) < 6)
                ++count;
        }
    return count;
}

class AuthorToolsWindow : public WindowTest
{
protected:
    // Replaces the analysis and crutch intervals with test values and a settings file under the
    // test directory, and sets the sensitivity to balanced so each test starts from the same
    // level. Passing false builds the window without the author tools switched on.
    std::unique_ptr<MainWindow> open(bool author = true)
    {
        MainWindow::Options options = window_options();
        options.intervals.analysis = { 20, 30, 10, 5, file(u"author-tools.ini"_s) };
        options.intervals.crutch = 10;
        options.author_tools = author;
        auto window = make_window(options);
        window->session->analysis->policy().set_sensitivity(u"balanced"_s);
        return window;
    }

    static AnalysisOverlays &overlays(MainWindow &window) { return *window.session->analysis; }

    // The words of the shown hits of `layer`, as the editor paints them.
    static QStringList shown(MainWindow &window, const QString &layer)
    {
        // Waits for the current run to finish, then cuts each hit of the layer out of the plain
        // text by its start and end offsets.
        wait_until([&] { return !overlays(window).busy(); });
        QStringList words;
        for (const analysis::Hit &hit : overlays(window).shown()) {
            if (hit.layer == layer)
                words << window.editor()->document->toPlainText().mid(hit.start, hit.end - hit.start);
        }
        return words;
    }

    // First occurrence only, or -1 when the text is absent.
    static int position_of(MainWindow &window, const QString &text)
    {
        return int(window.editor()->document->toPlainText().indexOf(text));
    }

    // Searches only the menu's own actions by exact text; entries inside submenus are not found.
    static QAction *entry(QMenu &menu, const QString &text)
    {
        for (QAction *action : menu.actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }
};

// At balanced only "softly" is flagged; Thorough adds "nearly" and Relaxed removes it again, and
// each switch reruns the layer.
TEST_F(AuthorToolsWindow, AdverbFinderFollowsTheSensitivity)
{
    auto window = open();
    ASSERT_TRUE(window->install_project(manuscript({ u"She spoke softly. It was nearly done."_s }), std::nullopt));
    QAction *adverbs = window->command(u"Adverb Finder"_s);
    ASSERT_NE(adverbs, nullptr);
    EXPECT_FALSE(adverbs->isChecked()) << "layers start off";
    adverbs->trigger();
    EXPECT_EQ(shown(*window, u"adverbs"_s), QStringList { u"softly"_s });
    window->command(u"Thorough"_s)->trigger();
    EXPECT_EQ(shown(*window, u"adverbs"_s), (QStringList { u"softly"_s, u"nearly"_s }));
    EXPECT_TRUE(window->command(u"Thorough"_s)->isChecked());
    window->command(u"Relaxed"_s)->trigger();
    EXPECT_EQ(shown(*window, u"adverbs"_s), QStringList { u"softly"_s });
    EXPECT_FALSE(window->editor()->overlays.empty());
}

// A square-laid image makes the first paragraph flow round it; the adverb in the last paragraph
// must still be found.
TEST_F(AuthorToolsWindow, TheLastLineIsAnalysedWhenTextFlowsRoundAPicture)
{
    auto window = open();
    ASSERT_TRUE(window->install_project(
        manuscript({ u"The lamps were lit along the wall."_s, u"She spoke softly."_s }), std::nullopt));
    const QString picture = file(u"p.png"_s);
    write_file_atomically(picture, test::picture_bytes("PNG", Qt::darkGreen, 192, 96));
    prompter.open_names = { picture };
    window->command(u"Image…"_s)->trigger();
    FloatingObjects &objects = window->editor()->objects();
    ASSERT_EQ(objects.objects().size(), 1u);
    objects.select_image(objects.objects().front().position);
    ASSERT_TRUE(objects.set_selected_image_layout(u"square"_s));

    window->command(u"Adverb Finder"_s)->trigger();
    EXPECT_EQ(shown(*window, u"adverbs"_s), QStringList { u"softly"_s });
}

TEST_F(AuthorToolsWindow, TypingDuringARunGivesOneFurtherRunAndNeverTheOldResult)
{
    auto window = open();
    ASSERT_TRUE(window->install_project(manuscript({ u"She spoke softly."_s }), std::nullopt));
    AnalysisOverlays &analysis = overlays(*window);
    // Shared with the engine, which runs while the test keeps going, hence the atomics.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto calls = std::make_shared<std::atomic<int>>(0);
    // The first call spins until released and labels its hit "old"; later calls answer at once
    // with "new". Each hit covers the first three characters of the first paragraph record.
    analysis.engine = [release, calls](const std::vector<analysis::ParagraphRecord> &records, const QStringList &) {
        const int call = ++*calls;
        while (call == 1 && !*release)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        analysis::Hit hit;
        hit.layer = u"adverbs"_s;
        hit.rule = u"manner_adverb"_s;
        hit.confidence = u"strong"_s;
        hit.label = call == 1 ? u"old"_s : u"new"_s;
        hit.start = records.empty() ? 0 : records.front().start;
        hit.end = hit.start + 3;
        return std::vector<analysis::Hit> { hit };
    };
    QStringList rendered;
    QObject::connect(&analysis, &AnalysisOverlays::rendered, [&] {
        for (const analysis::Hit &hit : analysis.shown())
            rendered << hit.label;
    });
    window->command(u"Adverb Finder"_s)->trigger();
    ASSERT_TRUE(wait_until([&] { return *calls == 1; }));
    // Typing while the first run is held must queue one further run rather than one per pause.
    type(*window, u" More."_s);
    QTest::qWait(60); // several pauses and retries pass while the first run is held
    *release = true;
    ASSERT_TRUE(wait_until([&] { return !analysis.busy(); }));
    QTest::qWait(40);
    // Exactly two runs: the held one and a single rerun for all the typing. The held run's "old"
    // hit must never reach the screen.
    EXPECT_EQ(analysis.runs(), 2);
    EXPECT_FALSE(rendered.contains(u"old"_s));
    ASSERT_EQ(analysis.shown().size(), 1u);
    EXPECT_EQ(analysis.shown().front().label, u"new"_s);
}

TEST_F(AuthorToolsWindow, DisablingTheLastLayerClearsEverythingAtOnce)
{
    auto window = open();
    ASSERT_TRUE(window->install_project(
        manuscript({ u"She spoke softly. The door was opened by him. They were running quickly."_s }), std::nullopt));
    window->command(u"Adverb Finder"_s)->trigger();
    window->command(u"Passive Voice"_s)->trigger();
    ASSERT_FALSE(shown(*window, u"adverbs"_s).isEmpty());
    ASSERT_FALSE(shown(*window, u"passive"_s).isEmpty());
    // Turning off one of two layers drops only that layer's hits.
    window->command(u"Adverb Finder"_s)->trigger();
    EXPECT_TRUE(std::none_of(overlays(*window).shown().begin(), overlays(*window).shown().end(),
        [](const analysis::Hit &hit) { return hit.layer == u"adverbs"_s; }));
    window->command(u"Passive Voice"_s)->trigger();
    // Only the crutch words (this is a book) stay painted; no wait for a run.
    EXPECT_EQ(window->editor()->overlays.selections().size(), window->editor()->crutch_highlights.size());
    EXPECT_TRUE(overlays(*window).shown().empty());
}

TEST_F(AuthorToolsWindow, ASampleEdgeNeverCutsASurrogatePair)
{
    auto window = open();
    // In "ab😀cd" the emoji takes offsets 2 and 3 as a surrogate pair, so c sits at 4.
    ASSERT_TRUE(window->install_project(manuscript({ u"ab\U0001F600cd"_s }), std::nullopt));
    const QTextBlock block = window->editor()->document->firstBlock();
    const int base = block.position();
    // A sample starting at 3, on the low surrogate, moves forward to 4 and yields "cd", marked
    // truncated.
    const analysis::ParagraphRecord inside_low = paragraph_data(block, base + 3, base + 100);
    EXPECT_EQ(inside_low.start, base + 4);
    EXPECT_EQ(inside_low.text, u"cd"_s);
    EXPECT_TRUE(inside_low.truncated);
    // A sample ending at 3 would split the pair, so it stops before it and yields "ab".
    const analysis::ParagraphRecord inside_high = paragraph_data(block, base, base + 3);
    EXPECT_EQ(inside_high.text, u"ab"_s);
    const analysis::ParagraphRecord whole = paragraph_data(block);
    EXPECT_EQ(whole.text, u"ab\U0001F600cd"_s);
    EXPECT_FALSE(whole.truncated);
    EXPECT_TRUE(whole.body);
}

TEST_F(AuthorToolsWindow, TheContextMenuExplainsIgnoresAllowsAndMutes)
{
    auto window = open();
    // The first "was" and "softly" sit inside dialogue, the second of each in narration, so each
    // layer starts with two hits.
    ASSERT_TRUE(window->install_project(
        manuscript({ u"“It was softly done,” she said. He walked softly. It was late."_s }), std::nullopt));
    window->command(u"Adverb Finder"_s)->trigger();
    window->command(u"Be Verb Finder"_s)->trigger();
    ASSERT_EQ(shown(*window, u"adverbs"_s).size(), 2);
    ASSERT_EQ(shown(*window, u"beverbs"_s).size(), 2);
    PagedEditor &editor = *window->editor();

    auto menu_at = [&](int position) {
        editor.cursor.setPosition(position);
        return editor.context_menu();
    };
    // The menu for a flagged word has an Author Tools section with a disabled label naming the
    // rule and word, an explanation, and actions to allow, mute in dialogue or ignore.
    auto menu = menu_at(position_of(*window, u"softly"_s) + 1);
    ASSERT_NE(entry(*menu, u"Author Tools"_s), nullptr);
    QAction *label = entry(*menu, u"Manner/style adverb · softly"_s);
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->isEnabled());
    ASSERT_NE(entry(*menu, u"Don't flag this rule in dialogue for this manuscript"_s), nullptr);
    entry(*menu, u"Why was this flagged?"_s)->trigger();
    ASSERT_FALSE(prompter.texts.isEmpty());
    EXPECT_EQ(prompter.titles.last(), u"Manner/style adverb · softly"_s);
    EXPECT_TRUE(prompter.texts.last().endsWith(
        u"\n\nConfidence: Strong\n\nAuthor Tools never changes the manuscript automatically."_s));

    // Allowing a word clears every occurrence of it, not just the one under the cursor.
    entry(*menu, u"Allow “softly” in this manuscript"_s)->trigger();
    EXPECT_TRUE(shown(*window, u"adverbs"_s).isEmpty()) << "both occurrences";

    menu = menu_at(position_of(*window, u"was"_s) + 1);
    entry(*menu, u"Don't flag this rule in dialogue for this manuscript"_s)->trigger();
    EXPECT_EQ(shown(*window, u"beverbs"_s), QStringList { u"was"_s }) << "the narrative one stays";

    // Three characters before "late" falls inside the narrative "was", so only that instance is
    // ignored.
    menu = menu_at(position_of(*window, u"late"_s) - 3);
    entry(*menu, u"Ignore this instance"_s)->trigger();
    EXPECT_TRUE(shown(*window, u"beverbs"_s).isEmpty());
    // "walked" carries no hit, so its menu has no Author Tools section.
    EXPECT_EQ(entry(*menu_at(position_of(*window, u"walked"_s)), u"Author Tools"_s), nullptr);

    // The scripted Yes confirms the reset, after which every allowed, muted and ignored hit
    // returns.
    prompter.answers.push_back(QMessageBox::Yes);
    window->command(u"Reset Author Tool Learning…"_s)->trigger();
    EXPECT_EQ(prompter.titles.last(), u"Reset Author Tool Learning?"_s);
    EXPECT_EQ(shown(*window, u"adverbs"_s).size(), 2);
    EXPECT_EQ(shown(*window, u"beverbs"_s).size(), 2);
}

TEST_F(AuthorToolsWindow, TheShorterObservationWinsAndTheTooltipNamesThemAll)
{
    auto window = open();
    const QString sentence = u"Rain fell on the roof. "_s;
    // Five identical short sentences trigger both the repetition and the rhythm layers on the same
    // words.
    ASSERT_TRUE(window->install_project(manuscript({ sentence.repeated(5) }), std::nullopt));
    window->command(u"Repetition Radar"_s)->trigger();
    window->command(u"Sentence Rhythm"_s)->trigger();
    ASSERT_FALSE(shown(*window, u"repetition"_s).isEmpty());
    ASSERT_FALSE(shown(*window, u"rhythm"_s).isEmpty());
    const int rain = position_of(*window, u"Rain"_s) + 1;
    // hits_at lists every hit covering the position; the repetition hit must come first.
    const auto hits = overlays(*window).hits_at(rain);
    ASSERT_GE(hits.size(), 2u);
    EXPECT_EQ(hits.front().layer, u"repetition"_s);

    PagedEditor &editor = *window->editor();
    QTextCursor at(editor.document);
    at.setPosition(rain);
    const QPoint point = editor.screen_rect(at).center().toPoint();
    // A tooltip event at the word's screen point must list the first hit's label on the first line
    // and name the rhythm hit as well.
    QHelpEvent help(QEvent::ToolTip, point, editor.viewport()->mapToGlobal(point));
    QApplication::sendEvent(editor.viewport(), &help);
    EXPECT_TRUE(QToolTip::text().startsWith(hits.front().label + u"\n"_s)) << QToolTip::text().toStdString();
    EXPECT_TRUE(QToolTip::text().contains(u"Short-sentence cluster"_s));
}

TEST_F(AuthorToolsWindow, ScreenAidsNeverReachTheUndoStackOrThePdf)
{
    auto window = open();
    ASSERT_TRUE(window->install_project(
        manuscript({ u"She spoke softly and was quiet. That was that, really."_s }), std::nullopt));
    PagedEditor &editor = *window->editor();
    // Undo steps, generation and the dirty flag are recorded first; showing hits and crutch
    // highlights must change none of them.
    const int undo_steps = editor.document->availableUndoSteps();
    const long long generation = window->session->generation;
    window->command(u"Adverb Finder"_s)->trigger();
    ASSERT_FALSE(shown(*window, u"adverbs"_s).isEmpty());
    ASSERT_TRUE(wait_until([&] { return !window->session->crutch->pending(); }));
    ASSERT_FALSE(editor.crutch_highlights.isEmpty());
    EXPECT_EQ(editor.document->availableUndoSteps(), undo_steps);
    EXPECT_EQ(window->session->generation, generation);
    EXPECT_FALSE(window->session->dirty);
    // The crutch colour must appear on screen.
    EXPECT_GT(pixels_of(editor.viewport()->grab().toImage(), QColor("#ffe49a")), 20);

    const QString pdf = file(u"aids.pdf"_s);
    window->write_pdf(pdf);
    QProcess raster;
    // The PDF is rasterised to page.png at 96 dpi; neither colour checked may appear on the page.
    raster.start(u"pdftoppm"_s, { u"-png"_s, u"-r"_s, u"96"_s, u"-singlefile"_s, pdf, file(u"page"_s) });
    if (!raster.waitForFinished(20000) || raster.exitCode() != 0)
        GTEST_SKIP() << "pdftoppm is not available";
    const QImage page(file(u"page.png"_s));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(pixels_of(page, QColor("#ffe49a")), 0);
    EXPECT_EQ(pixels_of(page, QColor("#4f86a5")), 0);
}

TEST_F(AuthorToolsWindow, CrutchWordsColourABookButNotADocument)
{
    auto window = open();
    // "Was", "that", "THAT" and lowercase "was" are matched whole, in any case; "That's" and
    // "well-known" are not.
    ASSERT_TRUE(
        window->install_project(manuscript({ u"Was it that? THAT was it. That's well-known."_s }), std::nullopt));
    PagedEditor &editor = *window->editor();
    CrutchAssistant &crutch = *window->session->crutch;
    ASSERT_TRUE(wait_until([&] { return !crutch.pending(); }));
    QStringList words;
    for (const auto &selection : editor.crutch_highlights)
        words << selection.cursor.selectedText() + u"="_s + selection.format.background().color().name();
    EXPECT_EQ(words, (QStringList { u"Was=#ffe49a"_s, u"that=#b9def7"_s, u"THAT=#b9def7"_s, u"was=#ffe49a"_s }));
    EXPECT_TRUE(window->command(u"Highlight Crutch Words"_s)->isChecked());

    // Switching to a document clears the highlights, since a document starts with crutch words
    // off.
    ASSERT_TRUE(window->install_project(manuscript({ u"It was that."_s }, "document"), std::nullopt));
    ASSERT_TRUE(wait_until([&] { return !crutch.pending(); }));
    EXPECT_TRUE(editor.crutch_highlights.isEmpty());
    // sync brings the command's check state in line with the newly installed project.
    window->author_tools->sync();
    EXPECT_FALSE(window->command(u"Highlight Crutch Words"_s)->isChecked());
    // Turning the command on in a document marks "was" and "that" and stores crutchEnabled in the
    // project settings.
    window->command(u"Highlight Crutch Words"_s)->trigger();
    EXPECT_EQ(editor.crutch_highlights.size(), 2);
    EXPECT_EQ(editor.project.settings.value("crutchEnabled", false), true);
}

TEST_F(AuthorToolsWindow, TheCrutchPanelRefusesBadRowsAndSavesGoodOnes)
{
    auto window = open();
    ASSERT_TRUE(window->install_project(manuscript({ u"Very much gaze."_s }), std::nullopt));
    CrutchPanel &panel = *window->author_tools->crutch_panel();
    panel.load_options();
    EXPECT_TRUE(panel.master->isChecked());
    EXPECT_EQ(panel.words[0]->text(), u"was"_s);
    const Json before = window->editor()->project.settings;

    struct Refused
    {
        QString text;
        QString message;
    };
    // Row 9 refuses two words, a word with a digit and a word already in another row. Each refusal
    // explains itself, ends with a not-saved note and leaves the settings untouched.
    for (const Refused &row :
        { Refused { u"very much"_s, u"Enter a single word"_s }, Refused { u"3rd"_s, u"Enter a single word"_s },
            Refused { u"Just"_s, u"Each word must be different"_s } }) {
        panel.words[9]->setText(row.text);
        EXPECT_FALSE(panel.save_options()) << row.text.toStdString();
        EXPECT_TRUE(panel.message->text().startsWith(row.message)) << panel.message->text().toStdString();
        EXPECT_TRUE(panel.message->text().endsWith(u"Change not saved yet."_s));
        EXPECT_EQ(window->editor()->project.settings, before);
    }
    panel.words[9]->setText(u"gaze"_s);
    // Toggling the check saves the valid row, which clears the message, marks the session dirty
    // and repaints with "gaze" highlighted.
    panel.checks[9]->setChecked(false); // each toggle saves
    panel.checks[9]->setChecked(true);
    EXPECT_EQ(panel.message->text(), CrutchPanel::NORMAL_MESSAGE);
    const auto entries = analysis::entries_for(window->editor()->project.settings);
    EXPECT_EQ(entries[9], (analysis::CrutchEntry { u"gaze"_s, true }));
    EXPECT_TRUE(window->session->dirty);
    QStringList words;
    for (const auto &selection : window->editor()->crutch_highlights)
        words << selection.cursor.selectedText();
    EXPECT_EQ(words, (QStringList { u"Very"_s, u"gaze"_s }));

    panel.master->setChecked(false);
    EXPECT_TRUE(window->editor()->crutch_highlights.isEmpty());
}

TEST_F(AuthorToolsWindow, ReportsTurnStaleOnAnEditAndNextOccurrenceWraps)
{
    auto window = open();
    ASSERT_TRUE(window->install_project(
        manuscript({ u"Lanterns glowed. The lanterns swayed."_s, u"“Go,” she said. Lanterns again."_s }),
        std::nullopt));
    AuthorReports::Job &job = window->author_tools->reports().open(false);
    ASSERT_TRUE(wait_until([&] { return job.result.has_value(); }));
    // The two paragraphs hold 10 words; the summary has six lines.
    EXPECT_TRUE(job.summary->text().startsWith(u"10 words · "_s)) << job.summary->text().toStdString();
    EXPECT_EQ(job.summary->text().split(u'\n').size(), 6);
    ASSERT_GT(job.list->count(), 0);
    // Words are counted without case, so "Lanterns", "lanterns" and "Lanterns" make 3.
    EXPECT_EQ(job.list->item(0)->text(), u"lanterns — 3"_s);
    EXPECT_TRUE(job.next->isEnabled());

    PagedEditor &editor = *window->editor();
    const QString text = editor.document->toPlainText();
    // With the cursor inside the last "Lanterns", Next wraps to the first occurrence, then moves
    // to the lowercase one and selects it.
    editor.cursor.setPosition(int(text.lastIndexOf(u"Lanterns"_s)) + 2);
    job.next->click();
    EXPECT_EQ(editor.cursor.selectionStart(), text.indexOf(u"Lanterns"_s)) << "wrapped to the first";
    job.next->click();
    EXPECT_EQ(editor.cursor.selectionStart(), text.indexOf(u"lanterns"_s));
    EXPECT_EQ(editor.cursor.selectedText(), u"lanterns"_s);

    editor.cursor.clearSelection();
    type(*window, u"x"_s);
    // An edit marks the report stale: Next is disabled until Refresh reruns it.
    ASSERT_TRUE(wait_until([&] { return job.stale; }));
    EXPECT_EQ(job.summary->text(), u"The manuscript changed. Refresh for current statistics and word locations."_s);
    EXPECT_FALSE(job.next->isEnabled());
    EXPECT_TRUE(job.refresh->isEnabled());
    job.refresh->click();
    ASSERT_TRUE(wait_until([&] { return job.result.has_value(); }));
    EXPECT_TRUE(job.next->isEnabled());

    AuthorReports::Job &tags = window->author_tools->reports().open(true);
    ASSERT_TRUE(wait_until([&] { return tags.result.has_value(); }));
    // "said" after the dialogue is the one candidate tag.
    EXPECT_EQ(tags.summary->text(), u"1 candidate dialogue tags · whole manuscript"_s);
    EXPECT_EQ(tags.list->item(0)->text(), u"said — 1"_s);

    QPointer<QDialog> dialog = tags.dialog;
    // Installing another project must close the report dialog tied to the old document.
    ASSERT_TRUE(window->install_project(manuscript({ u"Fresh."_s }), std::nullopt));
    EXPECT_TRUE(!dialog || !dialog->isVisible()) << "closed with its session's document";
}

struct GoalCase
{
    const char *name;
    // The manuscript and session goals, where 0 means no goal.
    WritingGoals goals;
    // Current word count and the count when the session began.
    long long words, start;
    QString first, second;
    int manuscript_value, session_value;
    // Bar values are clamped to 0..100 while the text keeps the real percentage.
    QString manuscript_bar, session_bar;
};

class GoalProgressTable : public ::testing::TestWithParam<GoalCase>
{
};

TEST_P(GoalProgressTable, ReadsAsTheWriterExpects)
{
    const GoalCase &c = GetParam();
    const GoalProgress shown = goal_progress(c.goals, c.words, c.start);
    const QStringList lines = shown.text.split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], c.first);
    EXPECT_EQ(lines[1], c.second);
    EXPECT_EQ(lines[2], u"Session begins when this project opens. Deletions reduce net progress."_s);
    EXPECT_EQ(shown.manuscript_value, c.manuscript_value);
    EXPECT_EQ(shown.session_value, c.session_value);
    EXPECT_EQ(shown.manuscript_bar, c.manuscript_bar);
    EXPECT_EQ(shown.session_bar, c.session_bar);
}

// Quarter: 12,500 of 50,000 is 25.0% and 12,500 − 12,000 = +500 of 1,000 is 50.0%. NetLoss: 800 −
// 1,000 = −200 shows as 0.0%, with no manuscript goal. Beyond: 250 of 100 reads 250.0% but fills
// the bar to 100, and a session goal of 0 shows no percentage.
INSTANTIATE_TEST_SUITE_P(Goals, GoalProgressTable,
    ::testing::Values(GoalCase { "Quarter", { 50000, 1000 }, 12500, 12000, u"Manuscript: 12,500 words · 25.0%"_s,
                          u"Session: +500 net words · 50.0%"_s, 25, 50, u"Manuscript 25.0%"_s, u"Session 50.0%"_s },
        GoalCase { "NetLoss", { 0, 500 }, 800, 1000, u"Manuscript: 800 words"_s, u"Session: -200 net words · 0.0%"_s, 0,
            0, u"No manuscript goal"_s, u"Session 0.0%"_s },
        GoalCase { "Beyond", { 100, 0 }, 250, 250, u"Manuscript: 250 words · 250.0%"_s, u"Session: +0 net words"_s, 100,
            0, u"Manuscript 100.0%"_s, u"No session goal"_s }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WritingGoalsSettings, WrongShapesReadAsNoGoal)
{
    EXPECT_EQ(
        goals_from(Json { { "writingGoals", { { "manuscript", 50000 }, { "session", 800 } } } }).manuscript, 50000);
    // A non-object, a negative, 1e12, a numeric string and a boolean each read as no goal for both
    // fields.
    for (const Json &bad : { Json("many"), Json { { "manuscript", -5 } }, Json { { "manuscript", 1e12 } },
             Json { { "manuscript", "50000" } }, Json { { "manuscript", true } } }) {
        const WritingGoals goals = goals_from(Json { { "writingGoals", bad } });
        EXPECT_EQ(goals.manuscript, 0) << bad.dump();
        EXPECT_EQ(goals.session, 0) << bad.dump();
    }
}

TEST_F(AuthorToolsWindow, TheGoalsDialogShowsProgressAndSavesBothGoals)
{
    auto window = open();
    ASSERT_TRUE(window->install_project(manuscript({ u"one two three four"_s }), std::nullopt));
    // Four words with a session start of 2 gives +2 net words, so goals of 16 and 4 read 25.0% and
    // 50.0%.
    window->session->session_start = 2;
    QString progress;
    prompter.dialogs.push_back([&](QDialog &dialog) {
        const auto boxes = dialog.findChildren<QSpinBox *>();
        EXPECT_EQ(boxes.size(), 2);
        // A zero goal shows as "No goal" in the spin box.
        EXPECT_EQ(boxes.at(0)->text(), u"No goal"_s);
        boxes.at(0)->setValue(16);
        boxes.at(1)->setValue(4);
        progress = dialog.findChild<QLabel *>(u"goalProgress"_s)->text();
        return int(QDialog::Accepted);
    });
    window->command(u"Writing Goals"_s)->trigger();
    EXPECT_EQ(progress.section(u'\n', 0, 1), u"Manuscript: 4 words · 25.0%\nSession: +2 net words · 50.0%"_s);
    EXPECT_EQ(window->editor()->project.settings["writingGoals"], (Json { { "manuscript", 16 }, { "session", 4 } }));
    EXPECT_TRUE(window->session->dirty);

    prompter.dialogs.push_back([&](QDialog &dialog) {
        dialog.findChildren<QSpinBox *>().at(0)->setValue(900);
        return int(QDialog::Rejected);
    });
    window->command(u"Writing Goals"_s)->trigger();
    // A rejected dialog leaves the stored goal at 16.
    EXPECT_EQ(goals_from(window->editor()->project.settings).manuscript, 16) << "Cancel stores nothing";
}

TEST_F(AuthorToolsWindow, ThreeTogglesKeepTheMenuOpen)
{
    auto window = open();
    QMenu *menu = nullptr;
    for (QAction *top : window->menuBar()->actions()) {
        if (top->text() == u"&Author Tools"_s)
            menu = top->menu();
    }
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->menuAction()->isEnabled());
    menu->popup(window->mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(wait_until([&] { return menu->isVisible(); }));
    for (const QString &title : { u"Repetition Radar"_s, u"Adverb Finder"_s, u"Passive Voice"_s }) {
        QAction *action = window->command(title);
        // Clicking a checkable entry toggles it without closing the menu, so three clicks leave
        // three layers enabled.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        EXPECT_TRUE(menu->isVisible()) << title.toStdString();
        EXPECT_TRUE(action->isChecked()) << title.toStdString();
    }
    EXPECT_EQ(overlays(*window).enabled().size(), 3);
    menu->close();
}

TEST_F(AuthorToolsWindow, TheDefaultBuildShowsTheMenuDisabled)
{
    // Without author tools the menu stays in the menu bar, disabled and carrying the beta tooltip.
    auto window = open(false);
    for (QAction *top : window->menuBar()->actions()) {
        if (top->text() == u"&Author Tools"_s) {
            EXPECT_FALSE(top->isEnabled());
            EXPECT_EQ(top->toolTip(), QLatin1String(AUTHOR_BETA_TOOLTIP));
        }
    }
    // The controller still runs behind the disabled menu.
    ASSERT_NE(window->author_tools, nullptr);
    EXPECT_NE(window->command(u"Adverb Finder"_s), nullptr);
}

} // namespace
} // namespace ombrine::test
