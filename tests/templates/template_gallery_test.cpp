/*
 * Drives the template gallery dialog through real widgets and input events. Each test opens a
 * shown, active gallery on its own temporary folder and waits for personal templates to load
 * before sending keys, clicks or selections. A card's template id is read from the view's model
 * under Qt::UserRole + 1, and the category is read from the tab bar's current tab. Further tests
 * save a personal template next to a broken file, check the Author notice and the empty My
 * Templates hint, and compare a preview image pixel by pixel with the first page drawn by the book
 * layout.
 */
#include "templates/template_gallery.h"

#include "common/ids.h"
#include "layout/book_layout.h"
#include "model/fonts.h"
#include "model/manuscript_hooks.h"
#include "model/mapping.h"
#include "model/package.h"
#include "templates/document_templates.h"
#include "templates/thumbnails.h"
#include "templates/user_templates.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace ombrine {
namespace {

// Polls the predicate every 5 ms and lets Qt process events between checks so background work can
// deliver results. It returns false once the deadline passes without success, after 5000 ms with
// the default.
bool wait_until(const std::function<bool()> &done, int milliseconds = 5000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

class Gallery : public ::testing::Test
{
protected:
    // Fonts are loaded once for the whole suite, before any gallery or layout renders text.
    static void SetUpTestSuite() { load_fonts(QStringLiteral(OMBRINE_SOURCE_DIR "/assets/fonts")); }

    // Each test gets a new fixture and so a new empty folder, so personal templates saved in one
    // test never appear in another.
    QTemporaryDir dir;

    std::unique_ptr<TemplateGallery> open_gallery()
    {
        auto gallery = std::make_unique<TemplateGallery>(dir.path());
        gallery->show();
        // The window must be active for the focus check and for key clicks to reach the cards
        // view.
        QApplication::setActiveWindow(gallery.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(gallery.get()));
        // Personal templates load asynchronously; waiting here keeps the My Templates contents
        // stable before any test inspects them.
        EXPECT_TRUE(wait_until([&] { return gallery->personal_templates_loaded(); }));
        return gallery;
    }

    static std::string current_id(const TemplateGallery &gallery)
    {
        // Qt::UserRole + 1 holds the template id on each card; an invalid current index yields an
        // empty string.
        return gallery.cards()->currentIndex().data(Qt::UserRole + 1).toString().toStdString();
    }
    static QString current_tab(const TemplateGallery &gallery)
    {
        return gallery.categories()->tabText(gallery.categories()->currentIndex());
    }
};

TEST_F(Gallery, OpensOnEverydayWithTheFirstCardReadyToCreate)
{
    auto gallery = open_gallery();
    EXPECT_EQ(gallery->windowTitle(), QStringLiteral("New Document — Ombrine"));
    EXPECT_EQ(gallery->categories()->accessibleName(), QStringLiteral("Template categories"));
    EXPECT_EQ(gallery->cards()->accessibleName(), QStringLiteral("Document templates"));
    QStringList tabs;
    for (int i = 0; i < gallery->categories()->count(); ++i)
        tabs << gallery->categories()->tabText(i);
    EXPECT_EQ(tabs, (QStringList { "Everyday", "School", "Business", "Author", "My Templates" }));
    EXPECT_EQ(gallery->cards()->model()->rowCount(), 4);
    EXPECT_EQ(current_id(*gallery), "blank");
    EXPECT_TRUE(gallery->create_button()->isEnabled());
    EXPECT_TRUE(gallery->create_button()->isDefault());
    EXPECT_TRUE(gallery->cards()->hasFocus());
    // Row 1 of Everyday is the personal letter. Its tooltip is the description, and its accessible
    // text puts the name and a period before that description.
    const QModelIndex letter = gallery->cards()->model()->index(1, 0);
    EXPECT_EQ(letter.data(Qt::ToolTipRole).toString(), qstr(find_template("personal-letter")->description));
    EXPECT_EQ(letter.data(Qt::AccessibleTextRole).toString(),
        QStringLiteral("Personal Letter. ") + qstr(find_template("personal-letter")->description));
    EXPECT_GE(gallery->width(), 540);
    EXPECT_GE(gallery->height(), 440);
}

TEST_F(Gallery, KeyboardMovesBetweenCardsAndCategoriesAndEnterCreates)
{
    auto gallery = open_gallery();
    QTest::keyClick(gallery->cards(), Qt::Key_Right);
    EXPECT_EQ(current_id(*gallery), "personal-letter");
    // Ctrl+Tab moves to the next category and makes that category's first card current.
    QTest::keyClick(gallery->cards(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(current_tab(*gallery), QStringLiteral("School"));
    EXPECT_EQ(current_id(*gallery), "essay");
    // Two backward steps from School pass Everyday and wrap around to the last tab.
    QTest::keyClick(gallery->cards(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(gallery->cards(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(current_tab(*gallery), QStringLiteral("My Templates")) << "wraps around";
    QTest::keyClick(gallery->cards(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(current_tab(*gallery), QStringLiteral("Everyday"));
    // From the blank card, two Right presses reach row 2, the recipe card, which Return then
    // accepts.
    QTest::keyClick(gallery->cards(), Qt::Key_Right);
    QTest::keyClick(gallery->cards(), Qt::Key_Right);
    QTest::keyClick(gallery->cards(), Qt::Key_Return);
    EXPECT_EQ(gallery->result(), QDialog::Accepted);
    ASSERT_TRUE(gallery->selected_template());
    EXPECT_EQ(gallery->selected_template()->id, "recipe");
    EXPECT_FALSE(gallery->selected_template()->personal);
    EXPECT_TRUE(gallery->selected_template()->has_content);
}

TEST_F(Gallery, DoubleClickCreatesAndCancelChoosesNothing)
{
    auto gallery = open_gallery();
    ASSERT_TRUE(gallery->select("essay"));
    QApplication::processEvents(); // lays the new category's cards out
    // Row 1 of School, after the essay, is the research paper.
    const QRect card = gallery->cards()->visualRect(gallery->cards()->model()->index(1, 0));
    // As a mouse sends it: the first click, then the double click.
    QTest::mouseClick(gallery->cards()->viewport(), Qt::LeftButton, {}, card.center());
    QTest::mouseDClick(gallery->cards()->viewport(), Qt::LeftButton, {}, card.center());
    ASSERT_TRUE(gallery->selected_template());
    EXPECT_EQ(gallery->selected_template()->id, "research-paper");

    // A second gallery on the same folder checks that Escape rejects the dialog and leaves no
    // selection.
    auto cancelled = open_gallery();
    QTest::keyClick(cancelled->cards(), Qt::Key_Escape);
    EXPECT_EQ(cancelled->result(), QDialog::Rejected);
    EXPECT_FALSE(cancelled->selected_template());
}

TEST_F(Gallery, AuthorCardsShowTheSubmissionNotice)
{
    auto gallery = open_gallery();
    EXPECT_TRUE(gallery->notice()->text().isEmpty());
    ASSERT_TRUE(gallery->select("novel-manuscript"));
    EXPECT_EQ(current_tab(*gallery), QStringLiteral("Author"));
    EXPECT_EQ(gallery->notice()->text(), QString::fromUtf8(SUBMISSION_NOTICE));
    ASSERT_TRUE(gallery->select("invoice"));
    EXPECT_TRUE(gallery->notice()->text().isEmpty());
}

TEST_F(Gallery, EmptyMyTemplatesShowsTheHintAndCannotCreate)
{
    auto gallery = open_gallery();
    // Index 4 is My Templates, which is empty because this test's folder holds no saved templates.
    gallery->categories()->setCurrentIndex(4);
    EXPECT_EQ(gallery->cards()->model()->rowCount(), 0);
    EXPECT_EQ(gallery->notice()->text(), QString::fromUtf8(TemplateGallery::EMPTY_PERSONAL_HINT));
    EXPECT_FALSE(gallery->create_button()->isEnabled());
    // Neither Return nor the disabled button may close the dialog while the category has no cards.
    QTest::keyClick(gallery->cards(), Qt::Key_Return);
    EXPECT_TRUE(gallery->isVisible()) << "nothing to create";
    QTest::mouseClick(gallery->create_button(), Qt::LeftButton);
    EXPECT_TRUE(gallery->isVisible());
}

TEST_F(Gallery, PersonalTemplatesArriveFromTheWorkerBesideBrokenFiles)
{
    Project letter = create_document("personal-letter");
    const UserTemplate saved
        = save_user_template(dir.path(), letter, QStringLiteral("Family letter"), QStringLiteral("For Gran"));
    // A file with the template extension, a fresh id and truncated package content must be skipped
    // without hiding the valid template beside it.
    QFile broken(QDir(templates_directory(dir.path())).filePath(qstr(uid()) + ".omd"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("PK\x03\x04 truncated");
    broken.close();

    auto gallery = open_gallery();
    ASSERT_TRUE(gallery->select(saved.id));
    EXPECT_EQ(current_tab(*gallery), QStringLiteral("My Templates"));
    EXPECT_EQ(gallery->cards()->model()->rowCount(), 1);
    EXPECT_TRUE(gallery->create_button()->isEnabled());
    EXPECT_TRUE(gallery->notice()->text().isEmpty());
    // Accepting directly rather than by a click; the selection must be the saved personal
    // template, under the name it was saved with.
    gallery->accept();
    ASSERT_TRUE(gallery->selected_template());
    EXPECT_TRUE(gallery->selected_template()->personal);
    EXPECT_TRUE(gallery->selected_template()->has_content);
    EXPECT_EQ(gallery->selected_template()->name, "Family letter");
}

// Mean absolute difference per channel, 0-255.
double difference(const QImage &a, const QImage &b)
{
    // Both images are converted so that pixel() returns comparable RGB values. The loop walks the
    // size of a, so b must be at least that large.
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    double total = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y), q = right.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    // The total is averaged over three channels times the pixel count. For example, a 1×1 image
    // differing by 30 in red only gives 30 / 3 = 10.
    return total / (3.0 * left.width() * left.height());
}

TEST_F(Gallery, ThumbnailIsPageOneAsTheRendererDrawsIt)
{
    const Project novel = create_document("novel-manuscript");
    QTextDocument document;
    populate(document, novel, manuscript_hooks());
    BookLayout layout(&document, novel);
    // The novel template lays out as two pages, so the second page serves as a contrasting
    // reference.
    ASSERT_EQ(layout.refresh(), 2);
    auto page = [&layout](int index) {
        // Each page is painted on white at full layout size and then smooth-scaled like the shown
        // thumbnail, so both sides of the comparison go through the same downscaling.
        QImage full(int(layout.width()), int(layout.height()), QImage::Format_RGB32);
        full.fill(Qt::white);
        QPainter painter(&full);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        layout.draw_page(&painter, index);
        painter.end();
        return full.scaled(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    // Requested at device pixel ratio 2.0, so the image is twice the logical size and has to be
    // scaled back to logical size before comparison.
    const QImage thumbnail = preview("novel-manuscript", dir.path(), 2.0);
    EXPECT_EQ(thumbnail.size(), QSize(2 * THUMBNAIL_WIDTH, 2 * THUMBNAIL_HEIGHT));
    EXPECT_EQ(thumbnail.devicePixelRatio(), 2.0);
    const QImage shown
        = thumbnail.scaled(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const double to_first = difference(shown, page(0));
    const double to_second = difference(shown, page(1));
    EXPECT_LT(to_first, 2.0);
    // A close match to page 0 alone is not enough: the second page must differ at least twice as
    // much, which shows the thumbnail is the title page.
    EXPECT_GT(to_second, 2 * to_first) << "the title page, not the chapter page";
    layout.close();
}

TEST_F(Gallery, ThumbnailsAreDrawnWhenShownAndKept)
{
    auto gallery = open_gallery();
    // Waits for every pending thumbnail, so the cards visible in Everyday are ready before they
    // are read.
    EXPECT_TRUE(wait_until([&] { return !gallery->thumbnails_pending(); }));
    const QImage first = gallery->thumbnail("recipe");
    ASSERT_FALSE(first.isNull()) << "a visible card's thumbnail is drawn without asking";
    // An equal cacheKey means the same image data is returned again rather than a newly drawn
    // copy.
    EXPECT_EQ(gallery->thumbnail("recipe").cacheKey(), first.cacheKey()) << "kept, not redrawn";
    EXPECT_TRUE(gallery->thumbnail("short-story").isNull()) << "a card of another category waits to be shown";
}

} // namespace
} // namespace ombrine
