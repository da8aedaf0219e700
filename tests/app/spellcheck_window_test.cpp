/*
 * Checks spellchecking in a window. Misspelt words become selections in editor->spelling, a View
 * menu action turns the marks off and on, ignored words are dropped when another project is
 * installed, and the underline appears on screen but not in a PDF. A missing dictionary disables
 * the feature while editing goes on. open builds a window with short intervals and a chosen
 * spelling language, and marked waits for the checker before reading the marks.
 */
#include "app_fixture.h"

#include "editor/spellchecker.h"
#include "model/package.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QTextBlock>
#include <QTextDocument>

namespace ombrine::test {
namespace {

Json paragraph(const std::string &text)
{
    return { { "id", uid() }, { "type", "paragraph" }, { "paragraph", Json::object() },
        { "runs", Json::array({ { { "text", text } } }) } };
}

// Pixels of the underline's red, give or take antialiasing.
int red_pixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts when its red channel exceeds both green and blue by more than 50, so
            // black text, grey antialiasing and white paper are left out. The bool result adds 0
            // or 1.
            count += c.red() - c.green() > 50 && c.red() - c.blue() > 50;
        }
    return count;
}

class SpellcheckWindow : public WindowTest
{
protected:
    std::unique_ptr<MainWindow> open(const QString &language = QStringLiteral("en_US"))
    {
        SessionIntervals intervals { 60, 600000, 10, 30 };
        // The language code picks the dictionary; only the language differs between tests.
        intervals.spelling = { 20, 1, language };
        return make_window(false, intervals);
    }

    static QStringList marked(MainWindow &window)
    {
        // With no checker there is nothing to wait for. Otherwise the marks are read only once it
        // is no longer busy, since they may still be changing while it works.
        if (window.session->spell)
            wait_until([&] { return !window.session->spell->busy(); });
        QStringList words;
        for (const auto &selection : window.editor()->spelling)
            words << selection.cursor.selectedText();
        return words;
    }

    // The action is found by its exact menu title, which names the language.
    static QAction *toggle(MainWindow &window) { return window.command(QStringLiteral("Spellcheck (English, US)")); }
};

TEST_F(SpellcheckWindow, TheViewMenuSwitchClearsAndRestoresTheMarks)
{
    auto window = open();
    ASSERT_NE(window->session->spell, nullptr);
    QAction *spelling = toggle(*window);
    ASSERT_NE(spelling, nullptr);
    EXPECT_TRUE(spelling->isEnabled());
    EXPECT_TRUE(spelling->isChecked());
    type(*window, QStringLiteral("qzvx met hosue"));
    // "met" is a real word, so only the two misspellings are marked.
    EXPECT_EQ(marked(*window), (QStringList { QStringLiteral("qzvx"), QStringLiteral("hosue") }));
    // Switching off clears the marks, and text typed while off gains none. Switching back on
    // rechecks the whole text, so " tetx" is now marked too, giving 3.
    spelling->trigger();
    EXPECT_FALSE(spelling->isChecked());
    EXPECT_TRUE(marked(*window).isEmpty());
    type(*window, QStringLiteral(" tetx"));
    EXPECT_TRUE(marked(*window).isEmpty());
    spelling->trigger();
    EXPECT_EQ(marked(*window).size(), 3);
}

TEST_F(SpellcheckWindow, TheUnderlineIsOnScreenOnlyNeverInThePdf)
{
    auto window = open();
    type(*window, QStringLiteral("Hosue qzvx tetx recieve"));
    ASSERT_EQ(marked(*window).size(), 4);
    EXPECT_GT(red_pixels(window->editor()->viewport()->grab().toImage()), 20);
    const QString pdf = file(QStringLiteral("marked.pdf"));
    // The PDF is rasterised at 96 dpi by the external pdftoppm tool. If it is missing or fails,
    // the test is skipped rather than failed.
    window->write_pdf(pdf);
    QProcess raster;
    raster.start(QStringLiteral("pdftoppm"),
        { QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-singlefile"), pdf,
            file(QStringLiteral("page")) });
    if (!raster.waitForFinished(20000) || raster.exitCode() != 0)
        GTEST_SKIP() << "pdftoppm is not available";
    const QImage page(file(QStringLiteral("page.png")));
    ASSERT_FALSE(page.isNull());
    // No reddish pixels on the page, against more than 20 on the screen grab, shows the underline
    // is painted on screen only.
    EXPECT_EQ(red_pixels(page), 0);
}

// Ignored words belong to the document: after another project is installed, "qzvx" is marked
// again.
TEST_F(SpellcheckWindow, InstallingAProjectForgetsIgnoredWords)
{
    auto window = open();
    type(*window, QStringLiteral("qzvx"));
    ASSERT_EQ(marked(*window).size(), 1);
    window->session->spell->ignore(QStringLiteral("qzvx"));
    EXPECT_TRUE(marked(*window).isEmpty());
    Project next = new_project("book");
    next.blocks.push_back(paragraph("qzvx again"));
    ASSERT_TRUE(window->install_project(next, std::nullopt));
    EXPECT_EQ(marked(*window), QStringList { QStringLiteral("qzvx") });
}

// With a language that has no dictionary, spell stays null, the status explains why and the toggle
// is disabled. Typing still lands in the document, and the context menu starts with Undo, with no
// spelling entries above it.
TEST_F(SpellcheckWindow, AMissingDictionaryIsReportedAndEditingGoesOn)
{
    auto window = open(QStringLiteral("zz_ZZ"));
    EXPECT_EQ(window->session->spell, nullptr);
    EXPECT_TRUE(window->save_status->text().startsWith(QStringLiteral("Spellcheck unavailable: ")))
        << window->save_status->text().toStdString();
    EXPECT_FALSE(toggle(*window)->isEnabled());
    type(*window, QStringLiteral("qzvx hosue"));
    EXPECT_EQ(window->editor()->document->begin().text(), QStringLiteral("qzvx hosue"));
    window->editor()->cursor.setPosition(2);
    std::unique_ptr<QMenu> menu = window->editor()->context_menu();
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Undo"));
    EXPECT_TRUE(marked(*window).isEmpty());
}

} // namespace
} // namespace ombrine::test
