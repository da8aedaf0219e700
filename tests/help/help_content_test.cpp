/*
 * Tests HelpContent, which loads every .json file in a folder as articles and records a problem
 * for each thing it rejects instead of failing. It offers lookup by context or id, ranked search,
 * and category lists. Files are written with the shared fixtures into a temporary folder, and the
 * loaded result is checked through articles, problems, get, search and ordered_categories.
 */
#include "help/help_content.h"
#include "help_fixtures.h"

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::test;

namespace {

// Returns the article ids in the order search gave them.
QStringList ids(const std::vector<const HelpArticle *> &articles)
{
    QStringList out;
    for (const HelpArticle *each : articles)
        out << each->id;
    return out;
}

TEST(HelpContent, WithoutFilesNothingFailsAndTheProblemIsNoted)
{
    QTemporaryDir dir;
    const HelpContent content(dir.path());
    EXPECT_TRUE(content.articles().empty());
    // An empty folder gives exactly one problem and no articles.
    EXPECT_EQ(content.problems(), QStringList({ "Help resources unavailable" }));
    EXPECT_EQ(content.get("welcome"), nullptr);
    EXPECT_TRUE(content.search("").empty());
}

TEST(HelpContent, SkipsBrokenFilesInvalidArticlesAndDuplicatesKeepingTheFirstByFileName)
{
    QTemporaryDir dir;
    // Files load in name order, so a.json wins over this file for shared ids.
    write_help_file(dir, "b.json",
        Json::array({ article("margins", "Margins (second file)"), article("gutter", "Gutter", "Formatting") }));
    // In a.json, margins is kept and other_margins, which repeats its context, is dropped. Four
    // entries are invalid articles: an id with capitals and a hyphen, an empty title, keywords
    // given as a string, and a non-object. body_ok is kept.
    write_help_file(dir, "a.json",
        Json::array({ article("margins", "Margins", "Formatting", "Edges", { { "context_id", "formatter.margins" } }),
            article("other_margins", "Other", "Formatting", "s", { { "context_id", "formatter.margins" } }),
            article("Bad-Id", "Bad id"), article("no_title", ""),
            article("keywords", "K", "Writing", "s", { { "keywords", "x" } }), Json("not an object"),
            article("body_ok", "Body", "Writing", "s", { { "body", { "One.", "Two." } } }) }));
    // This file is an object rather than a list, and it and d.json each count once as an invalid
    // resource.
    write_help_file(dir, "c.json", QByteArray("{\"not\": \"a list\"}"));
    write_help_file(dir, "d.json", QByteArray("[{\"id\": \"bad\", \"title\": \"\xff\xfe\"}]"));
    // Files not ending in .json are not read.
    write_help_file(dir, "ignored.txt", QByteArray("[]"));

    const HelpContent content(dir.path());
    EXPECT_EQ(content.get("margins")->title, QStringLiteral("Margins"));
    // get also resolves a context id to its article.
    EXPECT_EQ(content.get("formatter.margins")->id, QStringLiteral("margins"));
    EXPECT_EQ(content.get("other_margins"), nullptr) << "a duplicate context skips the whole article";
    EXPECT_EQ(content.get("body_ok")->body, QStringList({ "One.", "Two." }));
    EXPECT_NE(content.get("gutter"), nullptr);
    EXPECT_EQ(content.articles().size(), 3u);
    // Two duplicates: other_margins repeats a context in a.json, and b.json repeats the margins
    // id.
    EXPECT_EQ(content.problems().count("Duplicate help ID or context"), 2);
    EXPECT_EQ(content.problems().count("Invalid help article"), 4);
    EXPECT_EQ(content.problems().count("Invalid help resource"), 2);
}

TEST(HelpContent, ContextIdsAreLookedUpBeforeArticleIds)
{
    QTemporaryDir dir;
    write_help_file(dir, "a.json",
        Json::array({ article("welcome", "Welcome"),
            article("intro", "Intro", "Writing", "s", { { "context_id", "welcome" } }) }));
    // When a key is one article's id and another article's context, the context wins.
    EXPECT_EQ(HelpContent(dir.path()).get("welcome")->id, QStringLiteral("intro"));
}

TEST(HelpContent, SearchRanksTitleKeywordSummaryThenBody)
{
    QTemporaryDir dir;
    write_help_file(dir, "a.json",
        Json::array({ article("body", "Alpha", "Writing", "s", { { "body", { "All about the GUTTER here." } } }),
            article("summary", "Beta", "Writing", "The gutter in short."),
            article("keyword", "Gamma", "Formatting", "s", { { "keywords", { "binding gutter" } } }),
            article("title_b", "Wide Gutter", "Formatting"), article("title_a", "A gutter", "Formatting"),
            article("exact", "gutter", "Formatting"), article("none", "Nothing", "Writing") }));
    const HelpContent content(dir.path());
    // The query is trimmed and matched without regard to case. The order is: exact title, then
    // other title matches sorted by title (A gutter before Wide Gutter, though it is listed
    // later), then keyword, summary and body.
    EXPECT_EQ(
        ids(content.search("  Gutter ")), QStringList({ "exact", "title_a", "title_b", "keyword", "summary", "body" }));
    // A category filter keeps the ranking but drops matches outside that category.
    EXPECT_EQ(ids(content.search("gutter", "Formatting")), QStringList({ "exact", "title_a", "title_b", "keyword" }));
    // An empty query lists every article by title, ignoring case: A gutter, Alpha, Beta, Gamma,
    // gutter, Nothing, Wide Gutter.
    EXPECT_EQ(
        ids(content.search("")), QStringList({ "title_a", "body", "summary", "keyword", "exact", "none", "title_b" }));
    EXPECT_TRUE(content.search("zebra").empty());
}

TEST(HelpContent, CategoriesPutTheLeadingOnesFirstAndLeaveProductSectionsOut)
{
    QTemporaryDir dir;
    write_help_file(dir, "a.json",
        Json::array({ article("a", "A", "Zeta"), article("b", "B", "Troubleshooting"), article("c", "C", "Writing"),
            article("d", "D", "Getting Started"), article("e", "E", "Beta Reading"), article("f", "F", "Alpha") }));
    const HelpContent content(dir.path());
    // categories() lists every category alphabetically, product sections included.
    EXPECT_EQ(content.categories(),
        QStringList({ "Alpha", "Beta Reading", "Getting Started", "Troubleshooting", "Writing", "Zeta" }));
    // ordered_categories puts Getting Started, Writing and Troubleshooting first, then the rest
    // alphabetically, and leaves out the product section Beta Reading.
    EXPECT_EQ(
        ordered_categories(content), QStringList({ "Getting Started", "Writing", "Troubleshooting", "Alpha", "Zeta" }));
}

TEST(HelpContent, LargeAndHostileFilesLoadWithoutFailing)
{
    QTemporaryDir dir;
    Json many = Json::array();
    for (int i = 0; i < 10000; ++i)
        many.push_back(article(QStringLiteral("a%1").arg(i).toStdString(),
            QStringLiteral("Article %1").arg(i).toStdString(), QStringLiteral("Category %1").arg(i).toStdString()));
    write_help_file(dir, "many.json", many);
    // Holds a single article with a 10 MiB body.
    write_help_file(dir, "huge.json",
        Json::array(
            { article("huge", "Huge", "Writing", "s", { { "body", { std::string(10 * 1024 * 1024, 'x') } } }) }));
    // The file is cut off mid-string. It is rejected without affecting the other files.
    write_help_file(dir, "truncated.json", QByteArray("[{\"id\": \"cut\", \"title\": \"Cu"));
    const HelpContent content(dir.path());
    // 10000 articles from many.json plus the huge one.
    EXPECT_EQ(content.articles().size(), 10001u);
    EXPECT_EQ(content.search("article 9999").size(), 1u);
    // 10000 distinct categories plus Writing.
    EXPECT_EQ(ordered_categories(content).size(), 10001);
}

} // namespace
