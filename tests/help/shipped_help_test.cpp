/*
 * Checks the help shipped in the source tree. It must load with no problems and resolve every
 * listed id and context. No article may sit in a product section, and every related link must
 * point to an existing article.
 */
#include "help/help_content.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace ombrine;

namespace {

TEST(ShippedHelp, LoadsCleanlyAndCoversEveryArticleAndContextTheProgramOpens)
{
    const HelpContent content(QStringLiteral(OMBRINE_SOURCE_DIR "/assets/help"));
    EXPECT_TRUE(content.problems().isEmpty()) << content.problems().join(", ").toStdString();
    for (const char *id : { "welcome", "formatting_guide", "keyboard_shortcuts", "help_basics", "report_problem" })
        EXPECT_NE(content.get(QString::fromLatin1(id)), nullptr) << id;
    for (const char *context :
        { "formatter.trim_size", "formatter.margins", "formatter.gutter", "formatter.line_spacing",
            "formatter.widows_orphans", "formatter.page_numbers", "formatter.running_headers", "formatter.body_font",
            "formatter.font_size", "formatter.chapter_opening", "account.dialog", "report_problem" }) {
        const HelpArticle *article = content.get(QString::fromLatin1(context));
        ASSERT_NE(article, nullptr) << context;
        // get prefers context ids, so this checks that the key is the article's own context and
        // not merely some id.
        EXPECT_EQ(article->context_id, QString::fromLatin1(context));
    }
    for (const HelpArticle &article : content.articles()) {
        EXPECT_FALSE(PRODUCT_SECTIONS.contains(article.category)) << article.id.toStdString();
        for (const QString &related : article.related)
            EXPECT_NE(content.get(related), nullptr) << article.id.toStdString() << " -> " << related.toStdString();
    }
}

} // namespace
