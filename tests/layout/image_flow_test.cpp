/*
 * Tests ImageFlow, the Flow engine that BookLayout uses when square or top-and-bottom pictures sit
 * on the body. Lines must keep clear of each picture's band, tables and wide inline pictures move
 * below it, no line straddles a page, and incremental rebuilds must equal fresh ones. Helpers
 * build prose documents and insert floating pictures whose rectangles are in page pixels. Other
 * helpers convert those rectangles to continuous body coordinates, where page n starts at n × 864,
 * and collect each flowed line from the layout's geometry and text layouts. The FlowGeometry suite
 * pairs a builder with a checker per case. Further tests cover reuse counts, cursor movement,
 * anchored pictures, drawing order, text box HTML and word boxes read back with pdftotext.
 */
#include "layout_fixtures.h"
#include "pdf_tools.h"

#include "layout/book_layout.h"
#include "layout/image_flow.h"
#include "layout/page_painting.h"
#include "layout/pdf_export.h"

#include "model/format_properties.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextTable>

#include <gtest/gtest.h>

#include <functional>

using namespace ombrine;

namespace {

// Letter with one-inch margins: the body starts 96 px in and is 624 × 864.
constexpr double MARGIN = 96;
constexpr double BODY_HEIGHT = 864;
constexpr double GAP = ImageFlow::GAP;

// Picks words by index (i × 7 + seed) mod 19. Because 7 and 19 share no factor, all 19 words
// appear before any repeats: seed 0 gives harbour, while, boy, and so on. Different seeds make
// paragraphs differ.
QString prose(int words, int seed = 0)
{
    static const char *const WORDS[] = { "harbour", "lamps", "were", "lit", "along", "the", "quay", "while",
        "gulls", "argued", "over", "nets", "and", "a", "boy", "ran", "home", "through", "rain" };
    QString text;
    for (int i = 0; i < words; ++i) {
        if (i)
            text += QLatin1Char(' ');
        text += QLatin1String(WORDS[(i * 7 + seed) % 19]);
    }
    return text;
}

// An empty document already holds one block, so the first paragraph takes over that block's format
// instead of inserting a second block.
void add_paragraph(QTextDocument &document, const QString &text, const QTextBlockFormat &format = {})
{
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    if (!document.isEmpty())
        cursor.insertBlock(format);
    else
        cursor.setBlockFormat(format);
    cursor.insertText(text);
}

std::unique_ptr<QTextDocument> prose_document(int paragraphs, int words = 120)
{
    auto document = test::body_document(624, BODY_HEIGHT);
    for (int i = 0; i < paragraphs; ++i)
        add_paragraph(*document, prose(words, i));
    return document;
}

// A floating picture standing on the character at `position`, in page pixels.
void insert_picture(QTextDocument &document, int position, const QString &layout, int page, QRectF rect,
    const QString &anchor = {})
{
    QTextImageFormat format;
    // Names differ by position, so pictures in one document do not share a resource name.
    format.setName(QStringLiteral("ombrine-image://p%1").arg(position));
    // The anchor character itself is FLOATING_ANCHOR_SIZE square; the drawn size is carried by
    // IMAGE_FLOAT_WIDTH and IMAGE_FLOAT_HEIGHT.
    format.setWidth(FLOATING_ANCHOR_SIZE);
    format.setHeight(FLOATING_ANCHOR_SIZE);
    format.setProperty(IMAGE_LAYOUT, layout);
    format.setProperty(IMAGE_FLOAT_PAGE, page);
    format.setProperty(IMAGE_FLOAT_X, rect.x());
    format.setProperty(IMAGE_FLOAT_Y, rect.y());
    format.setProperty(IMAGE_FLOAT_WIDTH, rect.width());
    format.setProperty(IMAGE_FLOAT_HEIGHT, rect.height());
    if (!anchor.isEmpty())
        format.setProperty(IMAGE_ANCHOR_DATA, anchor);
    QTextCursor cursor(&document);
    cursor.setPosition(position);
    cursor.insertImage(format);
}

// Changes one property of the picture on the character at `position`.
void set_picture_property(QTextDocument &document, int position, int property, const QVariant &value)
{
    QTextCursor cursor(&document);
    cursor.setPosition(position);
    // Selects the one anchor character, so that setCharFormat rewrites only its format.
    cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
    QTextImageFormat format = cursor.charFormat().toImageFormat();
    format.setProperty(property, value);
    cursor.setCharFormat(format);
}

// A picture's rectangle in body coordinates of the continuous body.
QRectF body_rect(int page, QRectF rect)
{
    // Example: page 1 at page y 500 becomes body y 500 − 96 + 864 = 1268.
    return rect.translated(-MARGIN, page * BODY_HEIGHT - MARGIN);
}

// A line box together with its block number and its line index within that block, the three values
// the tests compare.
struct PlacedLine
{
    QRectF rect; // line box in body coordinates
    int block_number = 0;
    int index = 0;
};

std::vector<PlacedLine> flowed_lines(BookLayout &layout)
{
    std::vector<PlacedLine> lines;
    const BodyGeometry geometry = layout.geometry();
    for (QTextBlock block = layout.document()->begin(); block.isValid(); block = block.next()) {
        // Lines inside table cells are skipped; only the body's own paragraphs are collected.
        if (QTextCursor(block).currentTable())
            continue;
        const QRectF rect = geometry.block_bounding_rect(block);
        // Lines come from the layout's text_layout, offset by their block's bounding rectangle, so
        // they sit in continuous body coordinates.
        const QTextLayout *text = layout.text_layout(block);
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            lines.push_back({ QRectF(rect.left() + line.x(), rect.top() + line.y(), line.width(), line.height()),
                block.blockNumber(), i });
        }
    }
    return lines;
}

bool meets_band(const QRectF &line, const QRectF &object)
{
    // A line meets the object when it overlaps the object's vertical extent widened by GAP above
    // and below.
    return line.bottom() > object.top() - GAP && line.top() < object.bottom() + GAP;
}

struct FlowCase
{
    const char *name;
    std::function<void(QTextDocument &)> build;
    std::function<void(BookLayout &)> check;
};

class FlowGeometry : public ::testing::TestWithParam<FlowCase>
{
};

// Each case builds the document and then checks a layout made from it, which must use the Flow
// engine.
TEST_P(FlowGeometry, LinesKeepTheirRelationToTheObjects)
{
    auto document = test::body_document(624, BODY_HEIGHT);
    GetParam().build(*document);
    BookLayout layout(document.get(), test::page_project());
    ASSERT_EQ(layout.engine(), BookLayout::Engine::Flow);
    GetParam().check(layout);
}

// In body coordinates this rectangle spans x 0 to 250 and y 100 to 300.
const QRectF SQUARE_PAGE_RECT(MARGIN, MARGIN + 100, 250, 200);

INSTANTIATE_TEST_SUITE_P(Relations, FlowGeometry,
    ::testing::Values(
        FlowCase { "SquareLinesStartPastItsRightAndGap",
            [](QTextDocument &document) {
                for (int i = 0; i < 6; ++i)
                    add_paragraph(document, prose(120, i));
                // Inserting at position 0 anchors the picture in the first paragraph; its page
                // rectangle fixes where it stands.
                insert_picture(document, 0, QStringLiteral("square"), 0, SQUARE_PAGE_RECT);
            },
            [](BookLayout &layout) {
                const QRectF object = body_rect(0, SQUARE_PAGE_RECT);
                int beside = 0;
                for (const PlacedLine &line : flowed_lines(layout)) {
                    if (!meets_band(line.rect, object))
                        continue;
                    ++beside;
                    // Each line in the band starts right of the picture plus GAP and ends within
                    // the 624 px body.
                    EXPECT_GE(line.rect.left(), object.right() + GAP - 0.01) << "line at " << line.rect.top();
                    EXPECT_LE(line.rect.right(), 624.01);
                }
                // At least eight lines flow beside the 200 px high picture.
                EXPECT_GE(beside, 8);
            } },
        FlowCase { "TopBottomLeavesItsBandEmpty",
            [](QTextDocument &document) {
                for (int i = 0; i < 6; ++i)
                    add_paragraph(document, prose(120, i));
                insert_picture(document, 0, QStringLiteral("topbottom"), 0, QRectF(250, 300, 300, 150));
            },
            [](BookLayout &layout) {
                // The body rectangle spans x 154 to 454 and y 204 to 354. No line may overlap the
                // band, and some line must resume below it on the first page.
                const QRectF object = body_rect(0, QRectF(250, 300, 300, 150));
                bool below = false;
                for (const PlacedLine &line : flowed_lines(layout)) {
                    EXPECT_FALSE(meets_band(line.rect, object)) << "line at " << line.rect.top();
                    // A line counts as below once it starts GAP past the picture's bottom and is
                    // still on page 0.
                    below = below || (line.rect.top() >= object.bottom() + GAP && line.rect.top() < BODY_HEIGHT);
                }
                EXPECT_TRUE(below);
            } },
        FlowCase { "GapsUnder180PixelsAreSkipped",
            [](QTextDocument &document) {
                for (int i = 0; i < 6; ++i)
                    add_paragraph(document, prose(120, i));
                // 138 px free on the left, 162 on the right.
                insert_picture(document, 0, QStringLiteral("square"), 0, QRectF(MARGIN + 150, 250, 300, 120));
            },
            [](BookLayout &layout) {
                // With both free widths under 180, the square picture clears its whole band.
                const QRectF object = body_rect(0, QRectF(MARGIN + 150, 250, 300, 120));
                for (const PlacedLine &line : flowed_lines(layout))
                    EXPECT_FALSE(meets_band(line.rect, object)) << "line at " << line.rect.top();
            } },
        FlowCase { "TableAfterAPictureMovesBelowIt",
            [](QTextDocument &document) {
                add_paragraph(document, prose(20));
                QTextCursor cursor(&document);
                cursor.movePosition(QTextCursor::End);
                cursor.insertBlock();
                QTextTableFormat format;
                format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
                QTextTable *table = cursor.insertTable(3, 2, format);
                table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("cell"));
                add_paragraph(document, prose(40));
                // In body coordinates the picture spans x 0 to 200 and y 20 to 220, where the
                // short paragraph and the table begin.
                insert_picture(document, 0, QStringLiteral("square"), 0, QRectF(MARGIN, MARGIN + 20, 200, 200));
            },
            [](BookLayout &layout) {
                const QRectF object = body_rect(0, QRectF(MARGIN, MARGIN + 20, 200, 200));
                QTextTable *table = nullptr;
                // Keeps the last child frame that is a table; this document holds only one.
                for (QTextFrame *frame : layout.document()->rootFrame()->childFrames())
                    table = qobject_cast<QTextTable *>(frame);
                ASSERT_NE(table, nullptr);
                const QRectF rect = layout.geometry().frame_bounding_rect(table);
                // The table starts below the picture plus GAP, and its first cell lies inside the
                // table's rectangle.
                EXPECT_GE(rect.top(), object.bottom() + GAP - 0.01);
                const QTextBlock cell = table->cellAt(0, 0).firstCursorPosition().block();
                EXPECT_GE(layout.geometry().block_bounding_rect(cell).top(), rect.top());
                // The paragraph after the table starts below it.
                const QTextBlock after = layout.document()->lastBlock();
                EXPECT_GE(layout.geometry().block_bounding_rect(after).top(), rect.bottom() - 0.01);
            } },
        FlowCase { "AnInlinePictureTooWideBesideItGoesBelowAtFullWidth",
            [](QTextDocument &document) {
                add_paragraph(document, prose(10));
                QTextCursor cursor(&document);
                cursor.movePosition(QTextCursor::End);
                QTextImageFormat wide;
                wide.setName(QStringLiteral("ombrine-image://wide"));
                // 500 px is more than the width left beside the 250 px picture, which is 624 − 250
                // − GAP.
                wide.setWidth(500);
                wide.setHeight(300);
                cursor.insertBlock();
                cursor.insertImage(wide);
                add_paragraph(document, prose(60));
                insert_picture(document, 0, QStringLiteral("square"), 0, SQUARE_PAGE_RECT);
            },
            [](BookLayout &layout) {
                const QRectF object = body_rect(0, SQUARE_PAGE_RECT);
                const QTextBlock picture = layout.document()->findBlockByNumber(1);
                const QTextLine line = layout.text_layout(picture)->lineAt(0);
                ASSERT_TRUE(line.isValid());
                EXPECT_GE(line.width(), 500 - 0.01);
                // The picture's line keeps at least its 500 px width and starts at or below the
                // picture's bottom.
                EXPECT_GE(layout.geometry().block_bounding_rect(picture).top() + line.y(), object.bottom());
            } },
        FlowCase { "HangingIndentReachesLeftOfTheParagraphEdge",
            [](QTextDocument &document) {
                QTextBlockFormat hanging;
                hanging.setLeftMargin(48);
                // Left margin 48 with indent −48: the first line starts at the paragraph's left
                // edge 0, and later lines start at 48.
                hanging.setTextIndent(-48);
                add_paragraph(document, prose(200), hanging);
                // The body rectangle spans x 400 to 624 and y −20 to 100, so the first line must
                // end before 400 − GAP.
                insert_picture(
                    document, 0, QStringLiteral("square"), 0, QRectF(MARGIN + 400, MARGIN - 20, 224, 120));
            },
            [](BookLayout &layout) {
                const std::vector<PlacedLine> lines = flowed_lines(layout);
                ASSERT_FALSE(lines.empty());
                EXPECT_NEAR(lines.front().rect.left(), 0, 0.01);
                EXPECT_LE(lines.front().rect.right(), 400 - GAP + 0.01);
                EXPECT_NEAR(lines[1].rect.left(), 48, 0.01);
            } },
        FlowCase { "NoLineCrossesAPage",
            [](QTextDocument &document) {
                for (int i = 0; i < 30; ++i) {
                    // Top margins and 130% line height place lines at uneven offsets against page
                    // boundaries.
                    QTextBlockFormat spaced;
                    spaced.setTopMargin(7);
                    spaced.setLineHeight(130, QTextBlockFormat::ProportionalHeight);
                    add_paragraph(document, prose(90, i), spaced);
                }
                insert_picture(document, 0, QStringLiteral("square"), 1, QRectF(MARGIN + 300, 500, 200, 300));
                // The top-and-bottom picture runs from body y 704 to 904, past page 0's bottom at
                // 864.
                insert_picture(document, 0, QStringLiteral("topbottom"), 0, QRectF(MARGIN, 800, 300, 200));
            },
            [](BookLayout &layout) {
                EXPECT_GE(layout.pages(), 3);
                for (const PlacedLine &line : flowed_lines(layout)) {
                    // A line's page is the floor of top / 864; its bottom, less a small rounding
                    // allowance, must fall on the same page.
                    const int page = int(std::floor(line.rect.top() / BODY_HEIGHT));
                    EXPECT_EQ(page, int(std::floor((line.rect.bottom() - 0.01) / BODY_HEIGHT)))
                        << "line at " << line.rect.top();
                }
            } }),
    [](const auto &info) { return std::string(info.param.name); });

// Compares every flowed line of two layouts of one document.
void expect_same_lines(BookLayout &reused, BookLayout &fresh)
{
    // Lines are compared in order, block by block, to 0.001 px, and the page counts must match.
    const std::vector<PlacedLine> a = flowed_lines(reused);
    const std::vector<PlacedLine> b = flowed_lines(fresh);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].block_number, b[i].block_number);
        EXPECT_NEAR(a[i].rect.left(), b[i].rect.left(), 0.001) << "line " << i;
        EXPECT_NEAR(a[i].rect.top(), b[i].rect.top(), 0.001) << "line " << i;
        EXPECT_NEAR(a[i].rect.width(), b[i].rect.width(), 0.001) << "line " << i;
    }
    EXPECT_EQ(reused.pages(), fresh.pages());
}

TEST(FlowReuse, TypingAtTheStartReshapesOneBlockAndEqualsAFreshBuild)
{
    // 560 paragraphs of 100 words, enough text to reach the picture placed on page 40.
    auto document = prose_document(560, 100);
    BookLayout layout(document.get(), test::page_project());
    // The picture is inserted after the layout exists, so the first refresh already follows an
    // edit.
    insert_picture(*document, document->lastBlock().position(), QStringLiteral("square"), 40,
        QRectF(MARGIN, 300, 240, 260));
    ASSERT_GE(layout.refresh(), 41);
    ASSERT_EQ(layout.engine(), BookLayout::Engine::Flow);

    // A letter keeps every later line where it was; a new line moves them all,
    // and only the blocks whose lines now meet the picture are shaped again.
    const std::pair<QString, int> edits[] = { { QStringLiteral("x"), 1 }, { prose(30), 6 } };
    // Each pair is the typed text and the most blocks the flow may reshape for it.
    for (const auto &[typed, most_reshaped] : edits) {
        QTextCursor cursor(document.get());
        cursor.setPosition(5);
        cursor.insertText(typed);
        layout.refresh();
        const auto *flow = dynamic_cast<const ImageFlow *>(layout.flow());
        ASSERT_NE(flow, nullptr);
        EXPECT_GE(flow->reshaped_blocks(), 1);
        // The count must stay between 1 and the edit's limit. A layout built fresh from the same
        // document is the reference for every line.
        EXPECT_LE(flow->reshaped_blocks(), most_reshaped) << typed.size() << " characters typed";
        BookLayout fresh(document.get(), test::page_project());
        expect_same_lines(layout, fresh);
    }
}

TEST(FlowReuse, MovingTheObjectKeepsThePagesBeforeItAndEqualsAFreshBuild)
{
    auto document = prose_document(60, 100);
    insert_picture(*document, 0, QStringLiteral("square"), 3, QRectF(MARGIN, 300, 240, 260));
    BookLayout layout(document.get(), test::page_project());
    ASSERT_GE(layout.refresh(), 5);

    // Moves the picture 120 px down on page 3 by rewriting its anchor character's format.
    set_picture_property(*document, 0, IMAGE_FLOAT_Y, 420.0);
    layout.refresh();
    const auto *flow = dynamic_cast<const ImageFlow *>(layout.flow());
    ASSERT_NE(flow, nullptr);
    // Blocks on pages 0-2 come from the old flow; only the first block (the
    // picture's own) and those beside the picture are shaped again.
    EXPECT_LT(flow->reshaped_blocks(), 10);
    BookLayout fresh(document.get(), test::page_project());
    expect_same_lines(layout, fresh);
}

TEST(FlowTables, TextAfterAShiftedTallTableStartsBelowItsBottom)
{
    // Regression for issue 16: a table taller than a page shifted by whole
    // pages let the next paragraph start over its tail.
    auto document = test::body_document(624, BODY_HEIGHT);
    for (int i = 0; i < 4; ++i)
        add_paragraph(*document, prose(120, i));
    QTextCursor cursor(document.get());
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    // 70 rows make the table taller than one 864 px page.
    QTextTable *table = cursor.insertTable(70, 2);
    for (int row = 0; row < 70; ++row)
        table->cellAt(row, 0).firstCursorPosition().insertText(QStringLiteral("row %1").arg(row));
    add_paragraph(*document, prose(40));
    // The top-and-bottom picture on page 0 is what makes this a Flow layout.
    insert_picture(*document, 0, QStringLiteral("topbottom"), 0, QRectF(MARGIN, MARGIN + 40, 300, 260));

    BookLayout layout(document.get(), test::page_project());
    ASSERT_EQ(layout.engine(), BookLayout::Engine::Flow);
    const QRectF rect = layout.geometry().frame_bounding_rect(table);
    // Checks the premise that the table exceeds a page.
    ASSERT_GT(rect.height(), BODY_HEIGHT);
    const QTextBlock after = document->lastBlock();
    EXPECT_GE(layout.geometry().block_bounding_rect(after).top(), rect.bottom() - 0.01);
}

TEST(FlowCursor, UpDownAndHitTestsFollowTheVisualLinesBesideAPicture)
{
    auto document = prose_document(4, 150);
    insert_picture(*document, 0, QStringLiteral("square"), 0, SQUARE_PAGE_RECT);
    BookLayout layout(document.get(), test::page_project());
    const std::vector<PlacedLine> lines = flowed_lines(layout);
    // At least twelve lines, so the cursor walk below passes lines both beside and under the
    // picture.
    ASSERT_GE(lines.size(), 12u);

    // Every line's middle hits a character of that line.
    for (const PlacedLine &line : lines) {
        // FuzzyHit at each line's centre must land in that line's block and line.
        const int position = layout.geometry().hit_test(line.rect.center(), Qt::FuzzyHit);
        const QTextBlock block = document->findBlock(position);
        ASSERT_EQ(block.blockNumber(), line.block_number);
        EXPECT_EQ(layout.text_layout(block)->lineForTextPosition(position - block.position()).lineNumber(),
            line.index);
    }
    // A point left of the body, tested with ExactHit, hits nothing and gives −1.
    EXPECT_EQ(layout.geometry().hit_test(QPointF(-50, lines[3].rect.center().y()), Qt::ExactHit), -1);

    // Down walks the lines one by one, beside the picture and below it.
    QTextCursor cursor(document.get());
    // Position 3 is in the first line of block 0, after the picture's anchor character.
    cursor.setPosition(3);
    for (size_t i = 1; i < 12; ++i) {
        ASSERT_TRUE(layout.flow()->move_cursor(cursor, QTextCursor::Down, QTextCursor::MoveAnchor, 1));
        const QTextBlock block = cursor.block();
        const int line = layout.text_layout(block)->lineForTextPosition(cursor.positionInBlock()).lineNumber();
        EXPECT_EQ(block.blockNumber(), lines[i].block_number);
        EXPECT_EQ(line, lines[i].index);
    }
    // Eleven lines up with KeepAnchor returns to block 0 and leaves a selection.
    ASSERT_TRUE(layout.flow()->move_cursor(cursor, QTextCursor::Up, QTextCursor::KeepAnchor, 11));
    EXPECT_EQ(cursor.block().blockNumber(), 0);
    EXPECT_TRUE(cursor.hasSelection());
    // move_cursor returns false for NextWord.
    EXPECT_FALSE(layout.flow()->move_cursor(cursor, QTextCursor::NextWord, QTextCursor::MoveAnchor, 1));
}

TEST(FlowObjects, AWordAnchoredWrappedPictureWrapsWhereItIsDrawn)
{
    // Regression for issue 16: the wrap used the raw offsets on page 1.
    auto document = prose_document(40, 100);
    // Block 20 of 40 paragraphs of 100 words lies past the first page, so the anchor page is above
    // 0.
    const int anchor_block = 20;
    const int position = document->findBlockByNumber(anchor_block).position();
    // The stored rectangle starts at 0,0. The anchor data places the picture against the right
    // margin at its paragraph, and wrapping must use that computed place.
    insert_picture(*document, position, QStringLiteral("square"), 0, QRectF(0, 0, 200, 150),
        QStringLiteral(R"({"source":"docx","hRelative":"margin","hAlign":"right","vRelative":"paragraph"})"));
    BookLayout layout(document.get(), test::page_project());
    ASSERT_EQ(layout.engine(), BookLayout::Engine::Flow);
    QTextCursor cursor(document.get());
    cursor.setPosition(position + 1);
    const QTextImageFormat format = cursor.charFormat().toImageFormat();
    const auto [page, rect] = layout.floating_image_geometry(position, format);
    EXPECT_GT(page, 0);
    const auto *flow = dynamic_cast<const ImageFlow *>(layout.flow());
    // The flow's single object must carry the same page and position as the drawn geometry.
    ASSERT_EQ(flow->objects().size(), 1u);
    EXPECT_EQ(flow->objects()[0].page, page);
    EXPECT_EQ(QRectF(flow->objects()[0].x, flow->objects()[0].y, 200, 150), rect);
    const QRectF object = body_rect(page, rect);
    for (const PlacedLine &line : flowed_lines(layout)) {
        if (meets_band(line.rect, object)) {
            // The picture is right-aligned, so lines in its band end left of the picture minus
            // GAP.
            EXPECT_LE(line.rect.right(), object.left() - GAP + 0.01) << "line at " << line.rect.top();
        }
    }
}

TEST(FlowObjects, DrawnInAscendingZAndKindAndClampedToTheLastPage)
{
    auto document = prose_document(2, 20);
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    document->addResource(QTextDocument::ImageResource, QUrl("ombrine-image://p0"), red);
    // The front picture covers page x 100 to 200, is given z 5, and draws the red p0 resource
    // registered above.
    insert_picture(*document, 0, QStringLiteral("front"), 0, QRectF(100, 100, 100, 100));
    set_picture_property(*document, 0, IMAGE_Z, 5);
    QTextCursor cursor(document.get());
    cursor.movePosition(QTextCursor::End);
    const auto box = [&](const char *json) {
        QTextCharFormat format;
        format.setProperty(TEXT_BOX_DATA, QString::fromUtf8(json));
        // Each box is anchored on a TEXT_BOX_ANCHOR character at the document's end.
        cursor.insertText(QString(TEXT_BOX_ANCHOR), format);
    };
    // A blue box under the red picture, and absurd boxes that must neither
    // crash nor vanish past the last page.
    box(R"({"id":"a","page":0,"x":150,"y":150,"width":100,"height":100,"z":1,"fillColor":"#0000ff"})");
    box(R"({"id":"b","page":99999,"x":400,"y":600,"width":60,"height":60,"fillColor":"#00ff00"})");
    // Box c has coordinates near the limits of a double and a non-numeric height.
    box(R"({"id":"c","page":0,"x":1e308,"y":-1e308,"width":1e300,"height":"tall","padding":1e200})");
    BookLayout layout(document.get(), test::page_project());
    // Two short paragraphs fit on one page, so box b's page 99999 must be clamped to page 0.
    ASSERT_EQ(layout.pages(), 1);
    // Letter at 96 px an inch is 816 × 1056.
    QImage page(816, 1056, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    layout.draw_page(&painter, 0);
    painter.end();
    EXPECT_EQ(page.pixelColor(175, 175), QColor(Qt::red)) << "the picture's z is higher";
    // (230, 230) is outside the picture but inside box a.
    EXPECT_EQ(page.pixelColor(230, 230), QColor(Qt::blue));
    // (430, 630) lies inside box b, which spans 400 to 460 by 600 to 660.
    EXPECT_EQ(page.pixelColor(430, 630), QColor(Qt::green));
}

TEST(TextBoxDrawing, HtmlNeverFetchesAPictureFromDisk)
{
    QTemporaryDir dir;
    QImage red(40, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("local.png"));
    ASSERT_TRUE(red.save(path));
    // The HTML points at a real red image on disk through a file URL.
    const std::string html = "<p><img src=\"" + QUrl::fromLocalFile(path).toString().toStdString()
        + "\" width=\"40\" height=\"40\"/></p>";
    QImage page(300, 200, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    draw_text_box(&painter, { { "html", html }, { "borderWidth", 0 }, { "padding", 0 } }, QRectF(0, 0, 300, 200),
        QFont());
    painter.end();
    // The image would occupy the top-left 40 × 40, so scanning 60 × 60 must find no red pixel.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_NE(page.pixelColor(x, y), QColor(Qt::red)) << x << "," << y;
}

TEST(FlowPdf, NoWordMeetsASquarePicturesRectangle)
{
    QTemporaryDir dir;
    auto document = prose_document(12, 120);
    // The picture spans page x 276 to 496 and y 246 to 486.
    const QRectF picture(MARGIN + 180, MARGIN + 150, 220, 240);
    QImage grey(22, 24, QImage::Format_RGB32);
    grey.fill(Qt::gray);
    document->addResource(QTextDocument::ImageResource, QUrl("ombrine-image://p0"), grey);
    insert_picture(*document, 0, QStringLiteral("square"), 0, picture);
    BookLayout layout(document.get(), test::page_project());
    const QString path = dir.filePath("wrapped.pdf");
    write_pdf(layout, path);
    // -bbox-layout prints each word with its bounding box; only page 1 is extracted, to standard
    // output.
    const QString xml = QString::fromUtf8(test::run_tool(QStringLiteral("pdftotext"),
        { QStringLiteral("-bbox-layout"), QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
            QStringLiteral("1"), path, QStringLiteral("-") }));
    if (xml.isEmpty())
        GTEST_SKIP() << "pdftotext is not available";
    // Coordinates are points; the page is drawn at 96 pixels an inch.
    const QRectF points(picture.x() * 0.75, picture.y() * 0.75, picture.width() * 0.75, picture.height() * 0.75);
    // Captures xMin, yMin, xMax, yMax and the text of each word element.
    static const QRegularExpression WORD(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<)re"));
    int words = 0;
    int beside = 0;
    for (auto match = WORD.globalMatch(xml); match.hasNext();) {
        const auto word = match.next();
        const QRectF box(QPointF(word.captured(1).toDouble(), word.captured(2).toDouble()),
            QPointF(word.captured(3).toDouble(), word.captured(4).toDouble()));
        ++words;
        EXPECT_FALSE(box.intersects(points)) << word.captured(5).toStdString() << " at " << box.x() << ","
                                             << box.y();
        // Counts words whose vertical span overlaps the picture's, which means the text was set
        // beside it.
        beside += box.bottom() > points.top() && box.top() < points.bottom();
    }
    // More than 300 words shows that the page's text was actually extracted.
    EXPECT_GT(words, 300);
    EXPECT_GT(beside, 10) << "text flows beside the picture";
}

} // namespace
