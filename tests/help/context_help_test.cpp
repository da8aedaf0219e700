/*
 * Tests context help. context_for takes the help_context property of the nearest widget up the
 * parent chain, with "welcome" as the fallback. with_help wraps a field with a question button,
 * and F1 in that field opens the matching article. The fixture writes a help file with two
 * articles, one tied to the formatter.margins context, and starts a HelpService on a shown window.
 * centers() then finds the visible HelpCenter windows among the top-level widgets.
 */
#include "help/context_help.h"
#include "help/help_center.h"
#include "help/help_service.h"
#include "help_fixtures.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::test;

namespace {

// Counts the F1 presses a widget itself receives.
class KeyCounter : public QObject
{
public:
    // Number of F1 presses that reach the watched widget; the filter returns false so each press
    // still goes on to the widget.
    int f1 = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1)
            ++f1;
        return false;
    }
};

class ContextHelpTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QTemporaryDir data;
    QWidget window;
    std::unique_ptr<HelpService> service;

    void SetUp() override
    {
        write_help_file(dir, "a.json",
            Json::array({ article("welcome", "Welcome", "Getting Started"),
                article("formatter_margins", "Page margins", "Formatting", "The empty borders around the text.",
                    { { "context_id", "formatter.margins" } }) }));
        service = std::make_unique<HelpService>(
            &window, HelpService::Options { dir.path(), dir.path(), data.path(), false });
        window.show();
    }

    std::vector<HelpCenter *> centers() const
    {
        // Only visible centers are counted, so a help window that was hidden or closed does not
        // count.
        std::vector<HelpCenter *> out;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *center = qobject_cast<HelpCenter *>(top); center && center->isVisible())
                out.push_back(center);
        return out;
    }
};

// Worked case: inner and middle have no property and outer has "formatter.margins", so that is
// returned. Once inner gets a context of its own, it wins. A bare widget and a null pointer both
// give "welcome".
TEST(ContextFor, UsesTheNearestAncestorWithAHelpContext)
{
    QWidget outer;
    outer.setProperty("help_context", "formatter.margins");
    auto *middle = new QWidget(&outer);
    auto *inner = new QLineEdit(middle);
    EXPECT_EQ(context_for(inner), QStringLiteral("formatter.margins"));
    inner->setProperty("help_context", "formatter.gutter");
    EXPECT_EQ(context_for(inner), QStringLiteral("formatter.gutter"));
    QWidget bare;
    EXPECT_EQ(context_for(&bare), QStringLiteral("welcome"));
    EXPECT_EQ(context_for(nullptr), QStringLiteral("welcome"));
}

// The dialog is a child of the service's window and is made active with the margin field focused,
// so F1 is delivered there. It opens one center titled "Ombrine Help" on formatter_margins, whose
// text starts with the article title.
TEST_F(ContextHelpTest, F1InAFieldOfADialogOpensItsArticle)
{
    QDialog dialog(&window);
    auto *layout = new QVBoxLayout(&dialog);
    auto *margin = new QLineEdit;
    layout->addWidget(with_help(margin, *service, QStringLiteral("formatter.margins")));
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    margin->setFocus();

    QTest::keyClick(margin, Qt::Key_F1);
    ASSERT_EQ(centers().size(), 1u);
    HelpCenter *center = centers().front();
    EXPECT_EQ(center->windowTitle(), QStringLiteral("Ombrine Help"));
    EXPECT_EQ(center->current_article(), QStringLiteral("formatter_margins"));
    EXPECT_TRUE(center->article->toPlainText().startsWith(QStringLiteral("Page margins")));

    // Pressing F1 again reuses the help window of that parent.
    QTest::keyClick(margin, Qt::Key_F1);
    EXPECT_EQ(centers().size(), 1u);
}

// A field outside the service's window receives F1 itself (counter 1), and no help center opens.
TEST_F(ContextHelpTest, F1OutsideTheWindowIsLeftAlone)
{
    QLineEdit unrelated;
    KeyCounter counter;
    unrelated.installEventFilter(&counter);
    unrelated.show();
    unrelated.setFocus();
    QTest::keyClick(&unrelated, Qt::Key_F1);
    EXPECT_TRUE(centers().empty());
    EXPECT_EQ(counter.f1, 1);
}

// Each wrapped field gets a tool button. For a known context the tooltip and accessible name use
// the article title; an unknown one falls back to "this setting". The quick help card shows title
// and summary and keeps the field's help context. Learn More opens the full article over it, and
// an unknown context shows an unavailable notice.
TEST_F(ContextHelpTest, TheQuestionButtonShowsQuickHelpThatLeadsToTheArticle)
{
    QDialog dialog(&window);
    auto *layout = new QVBoxLayout(&dialog);
    auto *margin = new QLineEdit;
    auto *unknown = new QLineEdit;
    layout->addWidget(with_help(margin, *service, QStringLiteral("formatter.margins")));
    layout->addWidget(with_help(unknown, *service, QStringLiteral("formatter.unknown")));
    dialog.show();

    const QList<QToolButton *> buttons = dialog.findChildren<QToolButton *>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->toolTip(), QStringLiteral("Help about Page margins (F1)"));
    EXPECT_EQ(buttons[0]->accessibleName(), QStringLiteral("Help about Page margins"));
    EXPECT_LE(buttons[0]->maximumWidth(), 32);
    EXPECT_EQ(buttons[1]->toolTip(), QStringLiteral("Help about this setting (F1)"));

    QTest::mouseClick(buttons[0], Qt::LeftButton);
    auto *quick = dialog.findChild<QuickHelpDialog *>();
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->windowTitle(), QStringLiteral("Quick Help — Ombrine"));
    QStringList texts;
    for (QLabel *label : quick->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_EQ(texts, QStringList({ "Page margins", "The empty borders around the text." }));
    EXPECT_EQ(context_for(quick), QStringLiteral("formatter.margins"));

    for (QPushButton *button : quick->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("Learn More"))
            QTest::mouseClick(button, Qt::LeftButton);
    auto *center = quick->findChild<HelpCenter *>();
    ASSERT_NE(center, nullptr) << "the full article opens over the quick help";
    EXPECT_EQ(center->current_article(), QStringLiteral("formatter_margins"));

    QTest::mouseClick(buttons[1], Qt::LeftButton);
    bool unavailable = false;
    // Searches every quick help card under the dialog, since the first card may still be a child
    // of it when the second opens.
    for (QuickHelpDialog *card : dialog.findChildren<QuickHelpDialog *>())
        for (QLabel *label : card->findChildren<QLabel *>())
            unavailable = unavailable || label->text() == QStringLiteral("This help topic is currently unavailable.");
    EXPECT_TRUE(unavailable);
}

} // namespace
