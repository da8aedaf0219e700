/*
 * Exercises BookLayout, which lays a QTextDocument body out on book pages. The tests cover the
 * engine it picks, page counting on refresh, body-to-page coordinate mapping, running-head
 * suppression, device setup, floating objects and page drawing, plus the PDF and print output
 * built on it. Most tests build a body-sized document, construct a BookLayout from it and a
 * fixture project, refresh after edits, and then read the protected page lines, the geometry or
 * the pixels painted by draw_page. PDF checks extract text with pdftotext and skip when it yields
 * nothing. A stub TextFlow shows how BookLayout hands wrap objects to an injected flow factory and
 * passes the previous flow back on later refreshes.
 */
#include "layout_fixtures.h"
#include "pdf_tools.h"

#include "layout/book_layout.h"
#include "layout/pdf_export.h"
#include "layout/printing.h"

#include "model/format_properties.h"
#include "model/tables.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

using namespace ombrine;

namespace {

// A document configured like the editor's: body of a Letter page with one-inch margins.
std::unique_ptr<QTextDocument> letter_document(int paragraphs, int lines_each = 3)
{
    // 624 × 864 px is the Letter body at 96 px an inch: 816 − 2 × 96 by 1056 − 2 × 96.
    auto document = test::body_document(624, 864);
    for (int i = 0; i < paragraphs; ++i)
        test::add_lines(*document, lines_each);
    return document;
}

TEST(BookLayout, ProtectedPaginationOnlyForPlainTextWithTheSettingOn)
{
    auto plain = letter_document(5);
    // Plain paragraphs with the fixture's settings get the Protected engine. Turning
    // widowOrphanControl off, or adding a table or an inline picture, falls back to Native.
    EXPECT_EQ(BookLayout(plain.get(), test::page_project()).engine(), BookLayout::Engine::Protected);

    Project off = test::page_project();
    off.settings["widowOrphanControl"] = false;
    EXPECT_EQ(BookLayout(plain.get(), off).engine(), BookLayout::Engine::Native);

    auto with_table = letter_document(2);
    QTextCursor(with_table.get()).insertTable(2, 2);
    EXPECT_EQ(BookLayout(with_table.get(), test::page_project()).engine(), BookLayout::Engine::Native);

    auto with_picture = letter_document(2);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The image is registered as a resource before insertion, so the picture format names an image
    // the document holds.
    with_picture->addResource(QTextDocument::ImageResource, QUrl("ombrine-image://p"), image);
    QTextImageFormat picture;
    picture.setName(QStringLiteral("ombrine-image://p"));
    QTextCursor(with_picture.get()).insertImage(picture);
    EXPECT_EQ(BookLayout(with_picture.get(), test::page_project()).engine(), BookLayout::Engine::Native);
}

TEST(BookLayout, RefreshFollowsEditsIncrementallyAndCountsPages)
{
    auto document = letter_document(60, 4); // 43 lines of 20 px a page, 4-line paragraphs
    BookLayout layout(document.get(), test::page_project());
    const int pages = layout.refresh();
    // 60 paragraphs of 4 lines make 240 lines; at 43 lines a page that is 5.6 pages, so at least
    // 6.
    EXPECT_GE(pages, 6);
    QTextCursor cursor(document.get());
    cursor.movePosition(QTextCursor::End);
    // Line separators lengthen the last paragraph without adding blocks, putting 60 more lines
    // into one block.
    for (int i = 0; i < 60; ++i)
        cursor.insertText(QString(QChar::LineSeparator) + QStringLiteral("more"));
    EXPECT_GT(layout.refresh(), pages);
    // Lines before the edit are expected to be reused rather than laid out again.
    EXPECT_GT(layout.protected_pages()->reused_lines(), 0);
}

// Formatting alone changes line heights and wrapping without new text, and
// listeners of the change (a status bar counting pages) may ask before Qt has
// laid it out, whether they heard of it before the layout did or after.
TEST(BookLayout, RefreshFollowsFormatOnlyChangesAskedForDuringTheChange)
{
    // Runs the same scenario with the contentsChange listener connected before and after the
    // layout, since Qt calls a signal's connections in the order they were made.
    for (const bool listener_first : { true, false }) {
        SCOPED_TRACE(listener_first ? "listener first" : "layout first");
        auto document = test::body_document(624, 864);
        QTextCursor(document.get()).insertText(QStringLiteral("The quick brown fox jumps over the lazy dog."));
        std::unique_ptr<BookLayout> layout;
        const auto listen = [&] {
            QObject::connect(
                document.get(), &QTextDocument::contentsChange, document.get(), [&] {
                    if (layout)
                        layout->refresh();
                });
        };
        if (listener_first)
            listen();
        layout = std::make_unique<BookLayout>(document.get(), test::page_project());
        if (!listener_first)
            listen();
        // A one-sentence paragraph fits on one line at the default size.
        ASSERT_EQ(layout->protected_pages()->lines().size(), 1U);

        QTextCursor all(document.get());
        all.select(QTextCursor::Document);
        QTextCharFormat large;
        large.setFontPointSize(72);
        // Only the character format changes, to 72 pt, which forces the sentence onto several
        // lines without adding text.
        all.mergeCharFormat(large);
        layout->refresh();
        const QTextLayout *lines = document->firstBlock().layout();
        ASSERT_GT(lines->lineCount(), 1);
        ASSERT_NE(layout->protected_pages(), nullptr);
        // After refresh, the protected lines must match Qt's current layout in count and in
        // first-line height, so no stale heights were kept.
        EXPECT_EQ(layout->protected_pages()->lines().size(), size_t(lines->lineCount()));
        EXPECT_DOUBLE_EQ(layout->protected_pages()->lines().front().height, lines->lineAt(0).height());
    }
}

TEST(BookLayout, BodyAndPageCoordinatesRoundTripOnMirroredPages)
{
    auto document = letter_document(40, 4);
    Project project = test::page_project();
    // These margins are twips: 1800 is 120 px and 900 is 60 px at 96 px an inch (twips / 1440 ×
    // 96).
    project.settings["mirrored"] = true;
    project.settings["inside"] = 1800;
    project.settings["outside"] = 900;
    BookLayout layout(document.get(), project);
    ASSERT_GE(layout.refresh(), 3);
    for (const PlacedLine &line : layout.protected_pages()->lines()) {
        // A point 4 px below each line's top in the continuous body, at x 30.
        const QPointF body(30, line.source + 4);
        const auto [page, local] = layout.body_to_page(body);
        EXPECT_EQ(page, line.page);
        // Even pages put the 120 px inside margin on the left, and odd pages the 60 px outside
        // one. Vertically, the point sits at the line's page top plus the 96 px top margin.
        EXPECT_DOUBLE_EQ(local.x(), 30 + (page % 2 ? 60 : 120));
        EXPECT_DOUBLE_EQ(local.y(), line.top + 4 + 96);
        // Mapping back must return the exact body point.
        EXPECT_EQ(layout.page_to_body(page, local), body);
    }
}

TEST(BookLayout, SuppressionHidesRunningHeadsOnlyWhereTheParagraphBegins)
{
    auto document = letter_document(20, 4);
    // Paragraph 12 starts on page 1; paragraph 10 runs from page 0 onto page 1 (5 + … lines).
    QTextBlockFormat footerless = document->findBlockByNumber(12).blockFormat();
    // Block 12 suppresses the footer on the page where it begins, and block 0 suppresses the
    // header on page 0. suppression returns (header, footer).
    footerless.setProperty(SUPPRESS_FOOTER, true);
    QTextCursor(document->findBlockByNumber(12)).setBlockFormat(footerless);
    QTextBlockFormat headerless = document->findBlockByNumber(0).blockFormat();
    headerless.setProperty(SUPPRESS_HEADER, true);
    QTextCursor(document->findBlockByNumber(0)).setBlockFormat(headerless);
    BookLayout layout(document.get(), test::page_project());
    ASSERT_GE(layout.refresh(), 2);
    const auto &lines = layout.protected_pages()->lines();
    const int block12 = document->findBlockByNumber(12).position();
    // Finds the first placed line of block 12 to learn which page the paragraph begins on.
    const auto first12 = std::find_if(
        lines.begin(), lines.end(), [&](const PlacedLine &line) { return line.block_position == block12; });
    ASSERT_NE(first12, lines.end());
    const int page = first12->page;
    EXPECT_EQ(layout.suppression(page), std::make_pair(false, true));
    EXPECT_EQ(layout.suppression(0), std::make_pair(true, false));
    // The following page has neither head suppressed.
    EXPECT_EQ(layout.suppression(page + 1), std::make_pair(false, false));
}

// Pretends to be a printer driver that takes any request and quietly puts A4 in.
class A4OnlyDevice : public QPdfWriter
{
public:
    using QPdfWriter::QPdfWriter;
    // Both overrides discard the request and install A4 with zero margins. setPageSize still
    // reports success, so only reading the layout back reveals the substitution.
    bool setPageLayout(const QPageLayout &layout) override
    {
        return QPdfWriter::setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), layout.orientation(), QMarginsF(), QPageLayout::Point));
    }
    bool setPageSize(const QPageSize &) override
    {
        QPdfWriter::setPageSize(QPageSize(QPageSize::A4));
        return true;
    }
};

// Width and height are twips, twenty to a point: 12240 × 15840 is 612 × 792 points, swapped for
// landscape.
struct DeviceCase
{
    const char *name;
    int width, height;
    const char *orientation;
    QPageSize::PageSizeId id;
    QSizeF points; // full page as laid out
};

class ConfigureDevice : public ::testing::TestWithParam<DeviceCase>
{
};

TEST_P(ConfigureDevice, AsksForTheStandardOrCustomSizeAndOrientation)
{
    const DeviceCase &c = GetParam();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    auto document = letter_document(1);
    Project project = test::page_project(c.width, c.height);
    project.settings["orientation"] = c.orientation;
    BookLayout layout(document.get(), project);
    // configure_device returns whether the writer accepted the page; the writer's page layout is
    // then read back.
    ASSERT_TRUE(layout.configure_device(&writer));
    const QPageLayout result = writer.pageLayout();
    EXPECT_EQ(result.pageSize().id(), c.id);
    // Sizes without a standard id are expected under this custom name.
    if (c.id == QPageSize::Custom) {
        EXPECT_EQ(result.pageSize().name(), QStringLiteral("Ombrine trim"));
    }
    EXPECT_EQ(result.fullRect(QPageLayout::Point).size(), c.points);
    EXPECT_EQ(result.margins(), QMarginsF());
}

INSTANTIATE_TEST_SUITE_P(Table, ConfigureDevice,
    ::testing::Values(DeviceCase { "LandscapeLetter", 12240, 15840, "landscape", QPageSize::Letter, QSizeF(792, 612) },
        DeviceCase { "A4", 11906, 16838, "portrait", QPageSize::A4, QSizeF(595, 842) },
        DeviceCase { "Legal", 12240, 20160, "portrait", QPageSize::Legal, QSizeF(612, 1008) },
        DeviceCase { "CustomSixByNine", 8640, 12960, "portrait", QPageSize::Custom, QSizeF(432, 648) }),
    [](const auto &info) { return std::string(info.param.name); });

// Regression: a device that substituted its own paper was reported as set up.
TEST(ConfigureDevice, ReportsFailureWhenThePaperReadBackDiffers)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The requested 6 × 9 inch page is replaced by A4, so configure_device must report failure.
    A4OnlyDevice device(&buffer);
    auto document = letter_document(1);
    BookLayout layout(document.get(), test::page_project(8640, 12960));
    EXPECT_FALSE(layout.configure_device(&device));
}

TEST(FloatingPictures, FollowTheirParagraphAndAlignToTheMargin)
{
    auto document = letter_document(30, 4);
    Project project = test::page_project();
    project.settings["mirrored"] = true;
    project.settings["inside"] = 1800;
    project.settings["outside"] = 900;
    BookLayout layout(document.get(), project);
    const PageGeometry geometry = layout.page_geometry();
    // At 43 lines a page, block 1 lies on page 0 and block 20 on page 1, so under mirroring the
    // right margin edge differs between them.
    for (const int block_number : { 1, 20 }) {
        QTextImageFormat image;
        image.setProperty(IMAGE_LAYOUT, QStringLiteral("front"));
        image.setProperty(IMAGE_FLOAT_WIDTH, 50.0);
        image.setProperty(IMAGE_FLOAT_HEIGHT, 40.0);
        // Aligned right to the margin and top to the paragraph: the right edge must meet the
        // body's right edge, and the top must equal the anchor paragraph's position on its page.
        image.setProperty(IMAGE_ANCHOR_DATA,
            QStringLiteral(R"({"hAlign":"right","hRelative":"margin","vAlign":"top","vRelative":"paragraph"})"));
        const QTextBlock block = document->findBlockByNumber(block_number);
        const QTextFragment fragment = block.begin().fragment();
        const auto [page, rect] = layout.floating_image_geometry(&fragment, image);
        EXPECT_EQ(page, layout.anchor_page_position(block.position()).first);
        EXPECT_DOUBLE_EQ(rect.right(), geometry.body_rect(page).right()) << "page " << page;
        EXPECT_DOUBLE_EQ(rect.top(), layout.anchor_page_position(block.position()).second.y());
    }
    QTextImageFormat placed;
    placed.setProperty(IMAGE_FLOAT_PAGE, 999);
    placed.setProperty(IMAGE_FLOAT_X, 10.0);
    // With no fragment and an out-of-range page, the page is clamped to the last one. The unset y,
    // width and height come out as 0, 96 and 96.
    const auto [page, rect] = layout.floating_image_geometry(nullptr, placed);
    EXPECT_EQ(page, layout.pages() - 1);
    EXPECT_EQ(rect, QRectF(10, 0, 96, 96));
}

std::unique_ptr<QTextDocument> list_document()
{
    auto document = test::body_document(624, 864);
    QTextCursor cursor(document.get());
    cursor.insertText(QStringLiteral("Opening paragraph"));
    const QTextListFormat::Style styles[]
        = { QTextListFormat::ListDisc, QTextListFormat::ListCircle, QTextListFormat::ListSquare,
              QTextListFormat::ListDecimal, QTextListFormat::ListLowerAlpha, QTextListFormat::ListLowerRoman };
    for (const auto style : styles) {
        cursor.insertBlock();
        QTextListFormat list;
        list.setStyle(style);
        list.setIndent(1);
        cursor.createList(list);
        cursor.insertText(QStringLiteral("item %1").arg(int(style)));
    }
    return document;
}

TEST(PageOutput, ListsCarryTheirRealLabels)
{
    QTemporaryDir dir;
    auto document = list_document();
    BookLayout layout(document.get(), test::page_project());
    ASSERT_EQ(layout.engine(), BookLayout::Engine::Protected);
    write_pdf(layout, dir.filePath("lists.pdf"));
    const QString text = test::pdf_text(dir.filePath("lists.pdf"));
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not available";
    // Disc, circle and square bullets as Unicode characters, and the first decimal, lower-alpha
    // and lower-roman labels.
    for (const char *label : { "\u2022", "\u25E6", "\u25AA", "1.", "a.", "i." })
        EXPECT_TRUE(text.contains(QString::fromUtf8(label))) << label << " in " << text.toStdString();
    // A lone period before an item would mean a numbered label was drawn without its counter.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("(^|\\n)\\s*\\.\\s*item"))));
}

TEST(PageOutput, RunningHeadsAreFilledAndSuppressedPerPage)
{
    QTemporaryDir dir;
    auto document = letter_document(30, 4);
    QTextBlockFormat footerless = document->firstBlock().blockFormat();
    footerless.setProperty(SUPPRESS_FOOTER, true);
    QTextCursor(document->firstBlock()).setBlockFormat(footerless);
    Project project = test::page_project();
    project.settings["header"] = { "{title}", "", "{author}" };
    project.settings["footer"] = { "", "Page {page}", "" };
    // pageStart 5 makes the first page's number 5.
    project.settings["pageStart"] = 5;
    BookLayout layout(document.get(), project);
    write_pdf(layout, dir.filePath("heads.pdf"));
    // pdftotext counts pages from 1.
    const QString first = test::pdf_text(dir.filePath("heads.pdf"), 1, 1);
    const QString second = test::pdf_text(dir.filePath("heads.pdf"), 2, 2);
    if (first.isEmpty())
        GTEST_SKIP() << "pdftotext is not available";
    EXPECT_TRUE(first.contains(QStringLiteral("The Harbour Lamps")));
    EXPECT_TRUE(first.contains(QStringLiteral("A. Writer")));
    // The first block suppresses the footer, so page 5's number must not appear; page 6's footer
    // is still drawn.
    EXPECT_FALSE(first.contains(QStringLiteral("Page 5")));
    EXPECT_TRUE(second.contains(QStringLiteral("Page 6")));
}

TEST(Printing, PrintsOnlyTheChosenPages)
{
    QTemporaryDir dir;
    auto document = test::body_document(624, 864);
    QTextBlockFormat breaking;
    // Each marker after the first starts with a forced page break, giving exactly four pages.
    breaking.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    QTextCursor cursor(document.get());
    for (int page = 0; page < 4; ++page) {
        if (page)
            cursor.insertBlock(breaking);
        cursor.insertText(QStringLiteral("Marker%1").arg(page));
    }
    BookLayout layout(document.get(), test::page_project());
    ASSERT_EQ(layout.refresh(), 4);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("printed.pdf"));
    // The range 2 to 3 counts from 1, so it covers Marker1 and Marker2, the second and third
    // pages.
    print_pages(layout, printer, 2, 3);
    const QString text = test::pdf_text(dir.filePath("printed.pdf"));
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not available";
    EXPECT_EQ(text.count(QStringLiteral("Marker")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("Marker1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Marker2")));
}

} // namespace

namespace {

// Builds a character format whose TEXT_BOX_DATA property holds a box description as JSON.
QTextCharFormat text_box(const char *json)
{
    QTextCharFormat format;
    format.setProperty(TEXT_BOX_DATA, QString::fromUtf8(json));
    return format;
}

TEST(PageOutput, TextBoxesAndPicturesAreDrawnOnTheirPages)
{
    QTemporaryDir dir;
    auto document = letter_document(60, 4);
    QTextCursor cursor(document.get());
    // A word joiner carries the box format, so the anchor adds only an invisible character.
    cursor.insertText(QString(QChar(0x2060)),
        text_box(R"({"id":"b","page":1,"x":100,"y":120,"text":"Boxed words","layout":"front"})"));
    // This box's JSON stops in the middle of a string; the export must still complete.
    cursor.insertText(QString(QChar(0x2060)), text_box(R"({"id":"c","page":0,"text":"Broken)"));
    BookLayout layout(document.get(), test::page_project());
    ASSERT_GE(layout.refresh(), 2);
    write_pdf(layout, dir.filePath("boxes.pdf"));
    const QString first = test::pdf_text(dir.filePath("boxes.pdf"), 1, 1);
    if (first.isEmpty())
        GTEST_SKIP() << "pdftotext is not available";
    // Box b asks for page 1, so its text appears on the second PDF page and not on the first.
    EXPECT_FALSE(first.contains(QStringLiteral("Boxed words")));
    EXPECT_TRUE(test::pdf_text(dir.filePath("boxes.pdf"), 2, 2).contains(QStringLiteral("Boxed words")));

    // A picture behind the text on page 0, drawn at its page position.
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::red);
    document->addResource(QTextDocument::ImageResource, QUrl("ombrine-image://red"), picture);
    QTextImageFormat floating;
    floating.setName(QStringLiteral("ombrine-image://red"));
    floating.setProperty(IMAGE_LAYOUT, QStringLiteral("behind"));
    // The picture covers x 700 to 740 and y 20 to 50 in page pixels, so (720, 35) lies inside it
    // and (760, 35) outside.
    floating.setProperty(IMAGE_FLOAT_X, 700.0);
    floating.setProperty(IMAGE_FLOAT_Y, 20.0);
    floating.setProperty(IMAGE_FLOAT_PAGE, 0);
    floating.setProperty(IMAGE_FLOAT_WIDTH, 40.0);
    floating.setProperty(IMAGE_FLOAT_HEIGHT, 30.0);
    QTextCursor(document.get()).insertImage(floating);
    QImage page(int(layout.width()), int(layout.height()), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    layout.draw_page(&painter, 0);
    painter.end();
    EXPECT_EQ(page.pixelColor(720, 35), QColor(Qt::red));
    EXPECT_EQ(page.pixelColor(760, 35), QColor(Qt::white));
}

TEST(PageOutput, AFullWidthTableKeepsItsLeftBorder)
{
    auto document = letter_document(1);
    QTextCursor cursor(document.get());
    QTextTableFormat format;
    // A full-width collapsed table with no frame border of its own; borders() then gives every
    // cell edge a width of 0.4.
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setBorderCollapse(true);
    format.setBorder(0);
    borders(cursor.insertTable(2, 2, format), "all", 0.4);
    BookLayout layout(document.get(), test::page_project());
    layout.refresh();
    // At print resolution: the collapsed border lies just left of the body.
    constexpr int SCALE = 4;
    QImage page(int(layout.width()) * SCALE, int(layout.height()) * SCALE, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(SCALE, SCALE);
    layout.draw_page(&painter, 0);
    painter.end();
    // Scans the four device columns just left of the body edge over 80 rows below the body's top.
    // A drawn left border darkens most of one column.
    const int edge = int(layout.left(0)) * SCALE;
    const int top = int(layout.page_geometry().top) * SCALE;
    int longest = 0; // dark pixels down one column, left of the body
    for (int x = edge - SCALE; x < edge; ++x) {
        int dark = 0;
        for (int y = top + 8; y < top + 88; ++y)
            dark += page.pixelColor(x, y).lightness() < 200;
        longest = std::max(longest, dark);
    }
    EXPECT_GT(longest, 60);
}

// A TextFlow that reports nine pages and draws nothing, so the test can tell whether BookLayout
// counts pages through the injected flow.
class FixedFlow : public TextFlow
{
public:
    int page_count() const override { return 9; }
    QRectF block_bounding_rect(const QTextBlock &) const override { return {}; }
    QRectF frame_bounding_rect(QTextFrame *) const override { return {}; }
    int hit_test(const QPointF &, Qt::HitTestAccuracy) const override { return 0; }
    QTextLayout *text_layout(const QTextBlock &block) const override { return block.layout(); }
    void draw_page(QPainter *, int, const Selections &, const QColor &) const override { }
};

TEST(BookLayout, WrapObjectsHandTheBodyToTheFlowAndReuseItForSmallEdits)
{
    auto document = letter_document(5);
    QTextCursor cursor(document.get());
    // A square-wrapped text box makes the document need the Flow engine.
    cursor.insertText(QString(QChar(0x2060)), text_box(R"({"id":"b","layout":"square","x":10,"width":100})"));
    std::vector<TextFlowInput> calls;
    // The factory records each input it is given and returns a new stub each time.
    BookLayout layout(document.get(), test::page_project(), [&](const TextFlowInput &input) {
        calls.push_back(input);
        return std::make_unique<FixedFlow>();
    });
    EXPECT_EQ(layout.engine(), BookLayout::Engine::Flow);
    EXPECT_EQ(layout.pages(), 9);
    // Construction alone builds the flow once, with no previous flow.
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].objects.size(), 1u);
    EXPECT_EQ(calls[0].objects[0], (WrapObject { QStringLiteral("square"), 0, 10, 0, 100, 144 }));
    EXPECT_EQ(calls[0].previous, nullptr);

    cursor.movePosition(QTextCursor::End);
    // Five characters typed at the end. The rebuild gets the old flow as previous and one change
    // that adds 5.
    cursor.insertText(QStringLiteral("typed"));
    layout.refresh();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[1].previous, nullptr);
    ASSERT_EQ(calls[1].changes.size(), 1u);
    EXPECT_EQ(calls[1].changes[0].added, 5);
}

} // namespace

namespace {

// Counts the rows in [top, bottom), clamped to the image, that contain at least one pure blue
// pixel.
int blue_rows_between(const QImage &image, int top, int bottom)
{
    int rows = 0;
    for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == QColor(Qt::blue)) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

TEST(PageOutput, SelectionsAreDrawnThroughThePagesBandsWhereTheLinesWerePlaced)
{
    auto document = letter_document(40, 4);
    BookLayout layout(document.get(), test::page_project());
    ASSERT_GE(layout.refresh(), 2);
    const ProtectedPages &pages = *layout.protected_pages();
    // page_lines(1).first indexes the first placed line of page 1 within lines().
    const PlacedLine &first_on_page_1 = pages.lines()[size_t(pages.page_lines(1).first)];
    const QTextBlock block = document->findBlock(first_on_page_1.block_position);
    const QTextLine line = block.layout()->lineAt(first_on_page_1.line_index);

    QAbstractTextDocumentLayout::Selection selection;
    selection.cursor = QTextCursor(document.get());
    // Selects exactly that line's text.
    selection.cursor.setPosition(block.position() + line.textStart());
    selection.cursor.setPosition(block.position() + line.textStart() + line.textLength(), QTextCursor::KeepAnchor);
    selection.format.setBackground(Qt::blue);
    selection.format.setForeground(Qt::white);

    QImage image(int(layout.width()), int(layout.height()), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    layout.draw_page(&painter, 1, { selection });
    painter.end();
    const int top = int(layout.page_geometry().top);
    // The selected line shows at the top of page 1's body, and nowhere else.
    EXPECT_GT(blue_rows_between(image, top, top + 25), 8);
    EXPECT_EQ(blue_rows_between(image, top + 25, image.height()), 0);
}

} // namespace
