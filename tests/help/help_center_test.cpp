/*
 * Tests the help window built on HelpContent loaded from a temporary folder. It covers the topic
 * and category lists, search, showing articles as plain text, link navigation inside the window
 * with back history, and the Report a Problem button. Each test writes help JSON with the shared
 * fixtures and builds and shows a window through center(). It then drives the window with QTest
 * input or direct calls and inspects its public child widgets.
 */
#include "help/help_center.h"
#include "help/help_content.h"
#include "help_fixtures.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::test;

namespace {

class HelpCenterTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Counts calls to the report callback given to each window.
    int reports = 0;

    std::unique_ptr<HelpCenter> center()
    {
        // Content is loaded when center() is called, so help files must be written before that.
        auto content = std::make_shared<const HelpContent>(dir.path());
        auto made = std::make_unique<HelpCenter>(content, [this] { ++reports; });
        // The window is shown so that list item geometry and mouse clicks on the viewport work.
        made->show();
        return made;
    }

    // Returns the row texts, writing a separator row (no flags and no text) as "---".
    static QStringList listed(const QListWidget *list)
    {
        QStringList out;
        for (int row = 0; row < list->count(); ++row)
            out << (list->item(row)->flags() == Qt::NoItemFlags && list->item(row)->text().isEmpty()
                    ? QStringLiteral("---")
                    : list->item(row)->text());
        return out;
    }
};

TEST_F(HelpCenterTest, WithoutArticlesItStillOpensAndSaysSo)
{
    auto help = center();
    // With no content, opening an article still works and shows the unavailable message.
    help->open_article("welcome");
    EXPECT_EQ(help->windowTitle(), QStringLiteral("Ombrine Help"));
    EXPECT_EQ(help->status->text(), QStringLiteral("0 topics · Available offline"));
    EXPECT_EQ(help->article->toPlainText(),
        QStringLiteral("This help topic is currently unavailable. Choose Home or search for another topic."));
    // Each typed key runs a search, and with no topics the no-match message appears.
    QTest::keyClicks(help->search, "margins");
    EXPECT_EQ(help->article->toPlainText(),
        QStringLiteral("No matching help topics. Try another word or choose All topics."));
}

TEST_F(HelpCenterTest, AllTopicsListsPinnedArticlesFirstAndProductSectionsCannotBeChosen)
{
    write_help_file(dir, "a.json",
        Json::array({ article("zebra", "Zebra", "Writing"), article("report_problem", "Reporting", "Getting Started"),
            article("welcome", "Welcome", "Getting Started"), article("apple", "Apple", "Formatting") }));
    auto help = center();
    help->open_article("welcome");
    // The pinned topics, welcome then report_problem, come first whatever their category. A
    // separator follows, then the rest sorted by title.
    EXPECT_EQ(listed(help->results), QStringList({ "Welcome", "Reporting", "---", "Apple", "Zebra" }));
    EXPECT_EQ(help->status->text(), QStringLiteral("4 topics · Available offline"));
    // The category list shows All topics, then the leading categories that are present, then a
    // separator, then the product sections, which are listed but disabled.
    EXPECT_EQ(listed(help->categories),
        QStringList({ "All topics", "Getting Started", "Writing", "Formatting", "---", "Book Formatter", "Beta Reading",
            "Ombrine Read" }));
    QListWidgetItem *product = help->categories->item(help->categories->count() - 1);
    EXPECT_FALSE(product->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(product->toolTip(), QStringLiteral("Help for this product is not available in this beta."));
    const QRect area = help->categories->visualItemRect(product);
    // Clicking a disabled item must not change the selection, so it stays on All topics.
    QTest::mouseClick(help->categories->viewport(), Qt::LeftButton, {}, area.center());
    EXPECT_EQ(help->categories->currentRow(), 0);

    // Row 2 is Writing because of the order checked above. Choosing a category opens its first
    // topic.
    help->categories->setCurrentRow(2); // Writing
    EXPECT_EQ(listed(help->results), QStringList({ "Zebra" }));
    EXPECT_EQ(help->current_article(), QStringLiteral("zebra"));
    // Each result's tooltip is the article summary, which here is the fixture default.
    EXPECT_EQ(help->results->item(0)->toolTip(), QStringLiteral("A summary."));
}

TEST_F(HelpCenterTest, RelatedLinksOpenInPlaceAndBackReturns)
{
    write_help_file(dir, "a.json",
        Json::array({ article("welcome", "Welcome", "Getting Started", "Start here.",
                          { { "related", { "margins", "missing" } } }),
            article("margins", "Margins", "Formatting", "Edges.") }));
    auto help = center();
    help->open_article("welcome");
    EXPECT_FALSE(help->back_button->isEnabled()) << "nothing to go back to at the first article";
    EXPECT_TRUE(help->article->toPlainText().contains("Related topics"));
    // A link with the help scheme and an article id opens in the same window and selects that
    // topic in the list.
    emit help->article->anchorClicked(QUrl(QStringLiteral("ombrine://help/margins")));
    EXPECT_EQ(help->current_article(), QStringLiteral("margins"));
    EXPECT_EQ(help->results->currentItem()->text(), QStringLiteral("Margins"));
    ASSERT_TRUE(help->back_button->isEnabled());
    QTest::mouseClick(help->back_button, Qt::LeftButton);
    EXPECT_EQ(help->current_article(), QStringLiteral("welcome"));
    EXPECT_FALSE(help->back_button->isEnabled());

    // Web and file links are ignored.
    emit help->article->anchorClicked(QUrl(QStringLiteral("https://example.com/margins")));
    emit help->article->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    EXPECT_EQ(help->current_article(), QStringLiteral("welcome")) << "only help links are followed";

    // Home opens welcome, which is already current, so the article stays the same.
    QTest::mouseClick(help->home_button, Qt::LeftButton);
    EXPECT_EQ(help->current_article(), QStringLiteral("welcome"));
}

TEST_F(HelpCenterTest, ArticleTextIsShownAsTextNeverAsMarkup)
{
    write_help_file(dir, "a.json",
        Json::array({ article("welcome", "<b>Bold</b> title", "Getting Started", "<img src=\"file:///tmp/x.png\">",
            { { "body", { "<a href=\"https://example.com\">click</a> & <script>x</script>" } } }) }));
    auto help = center();
    help->open_article("welcome");
    const QString text = help->article->toPlainText();
    EXPECT_TRUE(text.contains("<b>Bold</b> title"));
    EXPECT_TRUE(text.contains("<img src=\"file:///tmp/x.png\">"));
    EXPECT_TRUE(text.contains("<a href=\"https://example.com\">click</a> & <script>x</script>"));
    // The rendered HTML must not turn the body text into a real link.
    EXPECT_FALSE(help->article->toHtml().contains("href=\"https://example.com\""));
}

TEST_F(HelpCenterTest, SearchingListsTitleMatchesFirstAndShowsTheFirst)
{
    write_help_file(dir, "a.json",
        Json::array({ article("welcome", "Welcome", "Getting Started"),
            article("body", "Exporting", "Exporting", "s", { { "body", { "Set the gutter first." } } }),
            article("gutter", "Gutter", "Formatting") }));
    auto help = center();
    help->open_article("welcome");
    QTest::keyClicks(help->search, "gutter");
    // The title match ranks before the body match, and the first result is opened.
    EXPECT_EQ(listed(help->results), QStringList({ "Gutter", "Exporting" }));
    EXPECT_EQ(help->status->text(), QStringLiteral("2 topics · Available offline"));
    EXPECT_EQ(help->current_article(), QStringLiteral("gutter"));

    // Opening an article directly clears the search and resets the category to All topics.
    help->open_article("body");
    EXPECT_TRUE(help->search->text().isEmpty());
    EXPECT_EQ(help->categories->currentRow(), 0);
    EXPECT_EQ(help->results->currentItem()->text(), QStringLiteral("Exporting"));
}

TEST_F(HelpCenterTest, ReportAProblemIsOffered)
{
    auto help = center();
    // Finds the button by its label, and one click reaches the callback once.
    for (QPushButton *button : help->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Report a Problem"))
            QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(reports, 1);
}

} // namespace
