// Content-check findings shown in the manuscript, through the operations the
// publish flow calls.

#include "app_fixture.h"

#include "app/content_review.h"
#include "app/margin_notes.h"
#include "app/notes_controller.h"
#include "app/notes_panel.h"
#include "model/package.h"
#include "publishing/content_checker.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QPushButton>
#include <QTextBlock>

namespace ombrine {
namespace {

// Fills a fresh window's editor with two paragraphs and scans its plain text with
// publishing::scan. The findings therefore carry ids and offsets that point into this very
// document.
class ContentReview : public test::WindowTest
{
protected:
    void SetUp() override
    {
        window = make_window();
        QTextCursor cursor(window->editor()->document);
        // A finding across a paragraph break and one after a no-break space.
        cursor.insertText(QStringLiteral("Years of domestic"));
        // Splitting here puts "domestic" and "violence" in separate blocks, so one finding spans
        // the block break.
        cursor.insertBlock();
        cursor.insertText(QStringLiteral("violence had passed. The lamps came on, one by one, as if someone were "
                                         "walking ahead of her with a taper, and she followed them all the way home "
                                         "to the harbour. It was a hate")
            + QChar(0x00A0) + QStringLiteral("crime."));
        // Keeps only the scan's findings array. Each element carries id, matchedText, start and
        // end, as the tests read them.
        findings = publishing::scan(window->editor()->document->toPlainText())["findings"];
    }

    // Lists the matchedText of each row in the session's publishing notes, in row order, so tests
    // can compare what is shown.
    std::vector<std::string> shown_texts() const
    {
        std::vector<std::string> out;
        for (const Json &row : window->session->publishing_notes)
            out.push_back(row["matchedText"]);
        return out;
    }

    std::unique_ptr<MainWindow> window;
    Json findings;
};

// replace_findings keeps only the entries whose text between start and end still equals
// matchedText. Of the five entries given, three are dropped: the stale one whose text has a space
// where the document has a break, the one with offsets far past the end, and the plain string.
TEST_F(ContentReview, ShowsFindingsThatStillMatchIncludingMultiParagraphOnes)
{
    ASSERT_EQ(findings.size(), 2u) << findings.dump(2);
    Json given = findings;
    Json stale = findings[0];
    stale["id"] = "publishing_check:stale";
    stale["matchedText"] = "domestic violence"; // the document holds a paragraph break there now
    Json beyond = findings[1];
    beyond["id"] = "publishing_check:beyond";
    beyond["start"] = 100000;
    beyond["end"] = 100005;
    given.push_back(stale);
    given.push_back(beyond);
    given.push_back("not a finding");

    EXPECT_EQ(content_review::replace_findings(*window, given), 2);
    EXPECT_EQ(shown_texts(), (std::vector<std::string> { "domestic\nviolence", "hate crime" }));
    // Each row's text is built from the finding's category and its matched text, followed by the
    // same advice about the Content Declaration.
    const Json &row = window->session->publishing_notes[0];
    EXPECT_EQ(row["type"], "publishing_check");
    EXPECT_EQ(row["text"],
        "Possible abuse-related content\n\nDetected: \"domestic\nviolence\"\n\nReview this passage and make sure your "
        "Content Declaration accurately describes the manuscript.");
    EXPECT_EQ(window->session->publishing_notes[1]["text"].get<std::string>().rfind(
                  "Possible discrimination-related content", 0),
        0u);
    // Each shown row has a cursor in publishing_cursors, keyed by its id. The cursor's selection
    // covers exactly start to end.
    const QTextCursor &anchor = window->session->publishing_cursors.at(row["id"]);
    EXPECT_EQ(anchor.selectionStart(), row["start"].get<int>());
    EXPECT_EQ(anchor.selectionEnd(), row["end"].get<int>());
    // The editor's overlay layer paints one selection for each shown finding, in the highlight
    // colour checked below.
    const Selections painted = window->editor()->overlays.selections();
    ASSERT_EQ(painted.size(), 2);
    EXPECT_EQ(painted[0].format.background().color(), QColor(225, 169, 55, 95));

    // Replacing again starts over; clearing empties rows, anchors and the layer.
    EXPECT_EQ(content_review::replace_findings(*window, Json::array({ findings[1] })), 1);
    EXPECT_EQ(shown_texts(), (std::vector<std::string> { "hate crime" }));
    content_review::clear_findings(*window->session);
    EXPECT_TRUE(window->session->publishing_notes.empty());
    EXPECT_TRUE(window->session->publishing_cursors.empty());
    EXPECT_TRUE(window->editor()->overlays.selections().isEmpty());
}

// Checks that enter_review puts the notes panel into its review state, and that return_to_content
// hands back the wizard data exactly once.
TEST_F(ContentReview, ReviewOpensTheNotesOnTheFirstFindingAndReturnsTheWizardState)
{
    NotesPanel *panel = window->notes->panel();
    // The filter and the "show all" box are first set away from their defaults, so the checks
    // below prove that enter_review resets them.
    panel->filter->setCurrentIndex(panel->filter->count() - 1);
    panel->show_all->setChecked(false);
    const Json account { { "email", "writer@example.org" } };
    const Json sections { { "content_declaration", { { "violence", "mild" } } } };

    content_review::enter_review(*window, account, sections, findings);
    EXPECT_FALSE(panel->dock->isHidden());
    EXPECT_EQ(panel->filter->currentIndex(), 0);
    EXPECT_TRUE(panel->show_all->isChecked());
    EXPECT_FALSE(panel->return_button->isHidden());
    ASSERT_TRUE(panel->margin_notes->selected.has_value());
    EXPECT_EQ(*panel->margin_notes->selected, findings[0]["id"]);

    // Returns the account and sections that were passed to enter_review, unchanged, and hides the
    // return button.
    const auto review = content_review::return_to_content(*window);
    ASSERT_TRUE(review.has_value());
    EXPECT_EQ((*review)["account"], account);
    EXPECT_EQ((*review)["sections"], sections);
    EXPECT_TRUE(panel->return_button->isHidden());
    // The review state is used up by the first return, so a second call yields nothing.
    EXPECT_FALSE(content_review::return_to_content(*window).has_value());
}

// Publishing findings live only in the session. A save writes no notes for them, and opening a
// file drops their rows and highlights.
TEST_F(ContentReview, FindingsAreNeverSavedAndGoWhenTheDocumentIsReplaced)
{
    content_review::replace_findings(*window, findings);
    // Queues the name the save prompt will answer, so the save runs without a real dialog.
    prompter.save_names.push_back(file(QStringLiteral("checked.omd")));
    ASSERT_TRUE(window->session->save(false));
    EXPECT_TRUE(load(file(QStringLiteral("checked.omd"))).notes.empty());
    EXPECT_EQ(window->session->publishing_notes.size(), 2u);

    // open_file returns an optional result. value_or(false) counts a missing answer as a failure.
    ASSERT_TRUE(window->session->open_file(file(QStringLiteral("checked.omd"))).value_or(false));
    EXPECT_TRUE(window->session->publishing_notes.empty());
    EXPECT_TRUE(window->editor()->overlays.selections().isEmpty());
}

} // namespace
} // namespace ombrine
