/*
 * Exercises the search layer of a main window: the free functions replace_all and find, which act
 * on an editor or a window, and the SearchDialog reached through the window's Find commands. Each
 * test builds a window with window_with, which installs a fresh project with one paragraph per
 * given string. It then checks the editor document's plain text and the cursor's selection. The
 * dialog tests work through the session's search_text and search_case fields, which find reads,
 * and through the dialog's message label, which shows counts or "No matches". Literal replacement
 * rules are covered by the ReplaceCase table below.
 */
#include "app_fixture.h"

#include "app/search.h"
#include "app/search_dialog.h"
#include "model/package.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

namespace ombrine::test {
namespace {

// Builds one paragraph block in the project JSON shape: a fresh id, an empty paragraph style
// object and a single run holding the whole text, so each string becomes exactly one editor block.
Json paragraph(const std::string &text)
{
    return { { "id", uid() }, { "type", "paragraph" }, { "paragraph", Json::object() },
        { "runs", Json::array({ { { "text", text } } }) } };
}

class Search : public WindowTest
{
protected:
    // The project title Harbour is what the dialog title checks expect after the middle dot. A
    // failed install is only an EXPECT, so the window is still returned and the later text
    // assertions show the mismatch.
    std::unique_ptr<MainWindow> window_with(const std::vector<std::string> &paragraphs)
    {
        auto window = make_window();
        Project project = new_project("book");
        project.manifest["title"] = "Harbour";
        for (const std::string &text : paragraphs)
            project.blocks.push_back(paragraph(text));
        EXPECT_TRUE(window->install_project(project, std::nullopt));
        return window;
    }

    // Both helpers read the editor's live state: the whole document as plain text, and the text of
    // the editor's own cursor selection, which find and the dialog move.
    static QString text(MainWindow &window) { return window.editor()->document->toPlainText(); }
    static QString selected(MainWindow &window) { return window.editor()->cursor.selectedText(); }
};

// Replacing "a" with "aa" in "banana" must not rescan inserted text: three matches give
// "baanaanaa" and a count of 3. One Ctrl+Z then restores "banana" and leaves nothing to undo, so
// all replacements form a single undo step.
TEST_F(Search, ReplacementContainingTheSearchIsOneStepAndCountsEachOnce)
{
    auto window = window_with({ "banana" });
    EXPECT_EQ(replace_all(*window->editor(), QStringLiteral("a"), QStringLiteral("aa"), false), 3);
    EXPECT_EQ(text(*window), QStringLiteral("baanaanaa"));
    window->editor()->setFocus();
    QTest::keyClick(window->editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text(*window), QStringLiteral("banana"));
    EXPECT_FALSE(window->editor()->document->isUndoAvailable());
}

// One replace_all row. name becomes the gtest parameter name, document is the single paragraph,
// count is the expected return value and result the expected plain text afterwards. All strings
// are UTF-8 and converted with QString::fromUtf8.
struct ReplaceCase
{
    const char *name;
    const char *document;
    const char *search;
    const char *replacement;
    bool match_case;
    int count;
    const char *result;
};

// Joins the Search fixture with the parameter interface so each TEST_P row can use window_with.
class Replacing : public Search, public ::testing::WithParamInterface<ReplaceCase>
{
};

TEST_P(Replacing, ReplacesLiteralText)
{
    const ReplaceCase &given = GetParam();
    auto window = window_with({ given.document });
    EXPECT_EQ(replace_all(*window->editor(), QString::fromUtf8(given.search), QString::fromUtf8(given.replacement),
                  given.match_case),
        given.count);
    EXPECT_EQ(text(*window), QString::fromUtf8(given.result));
}

// Without match case, the replacement takes the case of each found word: "apple" gives "pear",
// "Apple" gives "Pear", "APPLE" gives "PEAR", and a lone capital "I" gives "We". A replacement
// that already has capitals, such as "McPear", is used as written. The search is literal, so ".",
// "(" and "\" match only themselves. An empty search returns 0 and changes nothing, and an empty
// replacement deletes each match.
INSTANTIATE_TEST_SUITE_P(Cases, Replacing,
    ::testing::Values(ReplaceCase { "MatchCase", "Apple apple APPLE", "apple", "pear", true, 1, "Apple pear APPLE" },
        ReplaceCase { "IgnoreCaseFollowsTheFoundCapitals", "Apple apple APPLE", "apple", "pear", false, 3,
            "Pear pear PEAR" },
        ReplaceCase { "CapitalsInTheReplacementAreKept", "Apple apple APPLE", "apple", "McPear", false, 3,
            "McPear McPear McPear" },
        ReplaceCase { "QuotedStartOfSentence", "\u201cHarbour rain. A harbour.", "harbour", "harbor", false, 2,
            "\u201cHarbor rain. A harbor." },
        ReplaceCase { "OneCapitalLetter", "I saw i", "i", "we", false, 2, "We saw we" },
        ReplaceCase { "DotIsADot", "a.b axb", "a.b", "c", false, 1, "c axb" },
        ReplaceCase { "Parenthesis", "f(x) (y", "(", "[", false, 2, "f[x) [y" },
        ReplaceCase { "Backslash", "C:\\dir\\file", "\\", "/", false, 2, "C:/dir/file" },
        ReplaceCase { "EmptySearch", "words", "", "x", false, 0, "words" },
        ReplaceCase { "Removal", "a-b-c", "-", "", false, 2, "abc" }),
    [](const auto &info) { return std::string(info.param.name); });

// With read_only set, replace_all reports 0 replacements and the text stays as it was.
TEST_F(Search, ReadOnlyEditorReplacesNothing)
{
    auto window = window_with({ "banana" });
    window->editor()->read_only = true;
    EXPECT_EQ(replace_all(*window->editor(), QStringLiteral("a"), QStringLiteral("o"), false), 0);
    EXPECT_EQ(text(*window), QStringLiteral("banana"));
}

// The scene break block shows in the plain text as "* * *", yet replacing "*" counts 1. Only the
// asterisk typed in the first paragraph changes, and the marker stays.
TEST_F(Search, SceneBreakMarkersAreNotText)
{
    auto window = make_window();
    Project project = new_project("book");
    project.blocks.push_back(paragraph("One * two"));
    project.blocks.push_back({ { "id", uid() }, { "type", "sceneBreak" } });
    project.blocks.push_back(paragraph("three"));
    ASSERT_TRUE(window->install_project(project, std::nullopt));
    EXPECT_EQ(replace_all(*window->editor(), QStringLiteral("*"), QStringLiteral("+"), false), 1);
    EXPECT_TRUE(text(*window).contains(QStringLiteral("* * *")));
    EXPECT_TRUE(text(*window).startsWith(QStringLiteral("One + two")));
}

// find(window, backwards) reads session->search_text and matches case-insensitively by default, so
// "ONE" finds "one". The second paragraph starts at offset 8: "one two" is 7 characters plus one
// block separator. With the cursor at End, a forward search wraps to 0.
TEST_F(Search, FindNextWrapsAndFindPreviousGoesBack)
{
    auto window = window_with({ "one two", "one three" });
    window->session->search_text = QStringLiteral("ONE");
    PagedEditor *editor = window->editor();
    editor->cursor.movePosition(QTextCursor::End);
    EXPECT_TRUE(find(*window, false)); // wraps to the first
    EXPECT_EQ(editor->cursor.selectionStart(), 0);
    EXPECT_EQ(selected(*window), QStringLiteral("one"));
    EXPECT_TRUE(find(*window, false));
    EXPECT_EQ(editor->cursor.selectionStart(), 8);
    EXPECT_TRUE(find(*window, true));
    EXPECT_EQ(editor->cursor.selectionStart(), 0);
    EXPECT_TRUE(find(*window, true)); // wraps to the last
    EXPECT_EQ(editor->cursor.selectionStart(), 8);

    // With match case on, "ONE" is absent. find returns false and keeps the existing selection
    // rather than clearing it.
    window->session->search_case = true;
    EXPECT_FALSE(find(*window, false));
    EXPECT_EQ(editor->cursor.selectionStart(), 8); // the selection stays
}

// With an empty search_text, Find Next does not search. It opens a find-only dialog titled with
// the project title, and the editor stays without a selection.
TEST_F(Search, FindNextWithNothingSearchedOpensTheDialog)
{
    auto window = window_with({ "words" });
    window->command(QStringLiteral("Find Next"))->trigger();
    auto *dialog = window->findChild<SearchDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Find · Harbour"));
    EXPECT_FALSE(dialog->replacing());
    EXPECT_FALSE(window->editor()->cursor.hasSelection());
}

TEST_F(Search, DialogFindsReplacesAndReports)
{
    auto window = window_with({ "banana bandana" });
    window->command(QStringLiteral("Find and Replace…"))->trigger();
    QPointer<SearchDialog> dialog = window->findChild<SearchDialog *>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Find and Replace · Harbour"));
    EXPECT_TRUE(dialog->find_field->hasFocus() || QApplication::focusWidget() == dialog->find_field
        || dialog->focusWidget() == dialog->find_field);

    // Return in the find field copies the typed text into session->search_text and selects the
    // first case-insensitive match, the lower-case "an" in "banana". An empty message means the
    // search succeeded.
    QTest::keyClicks(dialog->find_field, QStringLiteral("AN"));
    QTest::keyClick(dialog->find_field, Qt::Key_Return); // Find next
    EXPECT_EQ(window->session->search_text, QStringLiteral("AN"));
    EXPECT_EQ(selected(*window), QStringLiteral("an"));
    EXPECT_EQ(dialog->message->text(), QString());

    // Replace acts only on a selection that equals the search text. With match case on, it leaves
    // the text unchanged and reports "No matches".
    dialog->replace_field->setText(QStringLiteral("AN"));
    dialog->match_case->setChecked(true);
    QTest::mouseClick(dialog->replace_button, Qt::LeftButton); // selection is "an": not equal with case
    EXPECT_EQ(text(*window), QStringLiteral("banana bandana"));
    EXPECT_EQ(dialog->message->text(), QStringLiteral("No matches"));

    // Next selects an "an" and Replace turns it into "AN". Replace all then counts every
    // case-insensitive match: two in "banana" and two in "bandana", one of them the "AN" just
    // written, so 4 are reported and all end up as "AN".
    dialog->match_case->setChecked(false);
    dialog->find_field->setText(QStringLiteral("an"));
    QTest::mouseClick(dialog->next_button, Qt::LeftButton);
    QTest::mouseClick(dialog->replace_button, Qt::LeftButton);
    EXPECT_EQ(text(*window).count(QStringLiteral("AN")), 1);
    QTest::mouseClick(dialog->replace_all_button, Qt::LeftButton);
    // Without "Match case" the replaced "AN" matches again.
    EXPECT_EQ(dialog->message->text(), QStringLiteral("Replaced 4 matches"));
    EXPECT_EQ(text(*window), QStringLiteral("bANANa bANdANa"));

    // The QPointer goes null only when the dialog object is destroyed, so Escape must delete the
    // dialog, not merely hide it.
    QTest::keyClick(dialog->find_field, Qt::Key_Escape);
    EXPECT_TRUE(wait_until([&] { return dialog.isNull(); }));
}

// The pattern is far longer than the whole document. The field's max length is raised first
// because QLineEdit caps text at 32767 characters by default, which would cut the pasted text.
TEST_F(Search, PastedMegabyteSearchFindsNothingQuickly)
{
    auto window = window_with({ "short text" });
    auto *dialog = search_dialog(*window, false);
    dialog->find_field->setMaxLength(2 * 1024 * 1024);
    dialog->find_field->setText(QString(1024 * 1024, QLatin1Char('x')));
    QTest::mouseClick(dialog->next_button, Qt::LeftButton);
    EXPECT_EQ(dialog->message->text(), QStringLiteral("No matches"));
}

// Installing another project into the window ends the dialog, so its QPointer must go null. The
// second window's session is then shut down while its dialog may still exist.
TEST_F(Search, DialogClosesWhenItsSessionTakesAnotherDocumentAndIgnoresButtonsAfter)
{
    auto window = window_with({ "first document" });
    QPointer<SearchDialog> dialog = search_dialog(*window, true);
    dialog->find_field->setText(QStringLiteral("first"));
    ASSERT_TRUE(window->install_project(new_project("document"), std::nullopt));
    EXPECT_TRUE(wait_until([&] { return dialog.isNull(); }));

    // A dialog whose session has ended does nothing.
    auto later = window_with({ "kept" });
    QPointer<SearchDialog> orphan = search_dialog(*later, true);
    orphan->find_field->setText(QStringLiteral("kept"));
    orphan->replace_field->setText(QStringLiteral("gone"));
    later->session->shutdown();
    // Shutdown may already have destroyed the dialog, so the click is tried only while the pointer
    // is live. A surviving dialog must leave the message empty, and the text check below holds
    // either way.
    if (orphan) {
        orphan->replace_all_button->click();
        EXPECT_EQ(orphan->message->text(), QString());
    }
    EXPECT_EQ(text(*later), QStringLiteral("kept"));
}

// A read-only editor turns even a request for replacing into a find-only dialog. replace_button is
// then null, so code using it must check for null.
TEST_F(Search, ReadOnlySessionOffersFindOnly)
{
    auto window = window_with({ "words" });
    window->editor()->read_only = true;
    SearchDialog *dialog = search_dialog(*window, true);
    EXPECT_FALSE(dialog->replacing());
    EXPECT_EQ(dialog->replace_button, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Find · Harbour"));
}

} // namespace
} // namespace ombrine::test
