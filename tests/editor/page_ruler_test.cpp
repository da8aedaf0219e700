/*
 * Drives the page rulers with synthetic mouse events and checks what the drags do to the project's
 * page settings and to paragraph formats. RulerTest builds on the shared editor fixture and adds
 * accessors for the two rulers, a press, two moves and release helper, and readers for the margin
 * settings and the body width. The margin tests run as a table of cases, each naming the handle,
 * the pixel travel, the zoom, the caret's page, and which setting should end at which value. The
 * indent tests set block formats first, then drag the markers and read the formats back. The last
 * tests cover a read-only pane, rulers following the caret's page, and the bands the rulers take
 * around the viewport.
 */
#include "common/ids.h"
#include "editor/page_ruler.h"
#include "editor/paged_editor.h"
#include "layout/book_layout.h"
#include "model/fonts.h"
#include "model/package.h"

#include "paged_fixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace ombrine;

namespace {

// Overlays each key of `settings` onto a book from the shared helper, so a case only names the
// settings it changes.
Project book_of(int paragraphs, Json settings)
{
    // The helper is always called with 70 as its second argument, and paragraph count is the only
    // parameter callers vary.
    Project project = test::book_of(paragraphs, 70);
    for (auto &[key, value] : settings.items())
        project.settings[key] = value;
    return project;
}

// Every test here calls `install` before touching the rulers, because the accessors dereference
// whatever the editor's ruler pair currently holds.
class RulerTest : public test::EditorTest
{
protected:
    PageRuler &horizontal() { return *editor->rulers().horizontal(); }
    VerticalPageRuler &vertical() { return *editor->rulers().vertical(); }

    // Press, move in two steps and release, as a hand would, with `modifiers`
    // held while moving.
    static void drag(QWidget &ruler, QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Only the moves and the release carry `modifiers`; the press has none, so Shift can only
        // act during the drag itself.
        QTest::mousePress(&ruler, Qt::LeftButton, Qt::NoModifier, from.toPoint());
        const QPointF middle = (from + to) / 2;
        for (QPointF at : { middle, to }) {
            QMouseEvent move(QEvent::MouseMove, at, ruler.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, modifiers);
            QApplication::sendEvent(&ruler, &move);
        }
        QTest::mouseRelease(&ruler, Qt::LeftButton, modifiers, to.toPoint());
    }

    // An unset key reads as 1440, which is the value the margin cases assume as the untouched
    // default (one inch, since 96 px of travel adds 1440).
    int setting(const char *key) const { return editor->project.settings.value(key, 1440); }
    // The page settings a ruler may touch (the style registry rides in the same map).
    Json margins() const
    {
        // Keys the project lacks come back as null rather than being skipped, so a drag that
        // creates a key still makes `margins()` compare unequal.
        Json result = Json::object();
        for (const char *key : { "inside", "outside", "top", "bottom", "gutter" })
            result[key] = value_or(editor->project.settings, key, nullptr);
        return result;
    }
    // At 100% zoom this width is in the same units as screen pixels: a 96 px margin drag narrows
    // it by exactly 96.
    double body_width() const { return editor->document->pageSize().width(); }
};

// ---- margin handles ------------------------------------------------------------

enum class Handle { Left, Right, Top, Bottom };

// Each row becomes one instance of the parameterised test below, and `name` becomes the instance's
// suffix.
struct MarginCase
{
    const char *name;
    Handle handle;
    double travel; // screen pixels, positive = right or down
    // Holds Shift during the moves, which makes the value follow the pointer exactly instead of
    // snapping.
    bool shift;
    Json settings;
    // Zoom in percent, passed straight to `set_zoom`.
    int zoom;
    // Zero leaves the caret on the first page; a positive value moves the caret onto that page
    // before the drag, which matters for mirrored margins.
    int caret_page;
    // The project setting that should end at `expected`, read through `setting`, so an unset key
    // reads as 1440.
    const char *key;
    int expected;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const MarginCase &c, std::ostream *out)
{
    *out << c.name;
}

class MarginDragTest : public RulerTest, public ::testing::WithParamInterface<MarginCase>
{
};

TEST_P(MarginDragTest, SnapsClampsAndIsOneUndoStep)
{
    const MarginCase &c = GetParam();
    // Thirty paragraphs are only needed when the caret must reach a later page; three keep the
    // other cases fast.
    install(book_of(c.caret_page > 0 ? 30 : 3, c.settings));
    editor->set_zoom(c.zoom);
    // Lets the zoom change settle before the ruler geometry is read.
    QApplication::processEvents();
    if (c.caret_page > 0) {
        editor->cursor.setPosition(editor->hit(editor->page_rect(c.caret_page).center()));
        // The rulers follow the caret's page only once `cursor_updated` runs; the assertion stops
        // the case early if the caret landed on another page.
        editor->cursor_updated();
        ASSERT_EQ(editor->active_page(), c.caret_page);
    }
    // These snapshots are taken before the spy is attached, so they reflect the settings the drag
    // starts from.
    const Json before = margins();
    const double width_before = body_width();
    QSignalSpy dirty(editor.get(), &PagedEditor::pageSettingsChanged);

    QWidget *ruler = nullptr;
    QPointF from;
    QPointF step;
    if (c.handle == Handle::Left || c.handle == Handle::Right) {
        const PageRuler::Geometry at = horizontal().span();
        ruler = &horizontal();
        // The press lands exactly on the body edge the ruler reports, at the height of its handle
        // line, so the handle is hit rather than the ruler's background.
        from = QPointF(c.handle == Handle::Left ? at.body_left : at.body_right, ruler::HANDLE_LINE);
        step = QPointF(c.travel, 0);
    } else {
        const VerticalPageRuler::Geometry at = vertical().span();
        ruler = &vertical();
        // The vertical ruler has no handle-line constant, so its press uses a fixed x of 22.
        from = QPointF(22, c.handle == Handle::Top ? at.body_top : at.body_bottom);
        step = QPointF(0, c.travel);
    }
    drag(*ruler, from, from + step, c.shift ? Qt::ShiftModifier : Qt::NoModifier);

    // At 100% zoom one pixel is 15 units (96 px per 1440). So 1 px from 1440 gives 1455 with
    // Shift, but snaps back to 1440 without it, and 1000 + 15 lands on 990.
    EXPECT_EQ(setting(c.key), c.expected);
    const bool changed = margins() != before;
    // A drag that changed anything must emit exactly one settings signal and leave exactly one
    // undo step; a drag that changed nothing must do neither.
    EXPECT_EQ(dirty.count(), changed ? 1 : 0);
    EXPECT_EQ(editor->can_undo(), changed);
    // Only the dragged setting moves.
    for (const char *other : { "inside", "outside", "top", "bottom" }) {
        if (std::string(other) != c.key) {
            EXPECT_EQ(setting(other), before.value(other, 1440)) << other;
        }
    }
    // Cases that clamp to the current value, such as a drag of a zero margin further out, stop
    // here because there is nothing to undo.
    if (!changed)
        return;
    // Only the side margins change the body width; top and bottom leave it alone.
    if (std::string(c.key) == "inside" || std::string(c.key) == "outside") {
        EXPECT_NE(body_width(), width_before);
    }

    // Undo must restore both the settings and the re-laid body width, and must emit a second
    // settings signal.
    editor->undo();
    EXPECT_EQ(margins(), before);
    EXPECT_DOUBLE_EQ(body_width(), width_before);
    EXPECT_EQ(dirty.count(), 2);
    editor->redo();
    EXPECT_EQ(setting(c.key), c.expected);
}

// The limit cases work from a 12240-wide, 15840-tall page: a margin may grow until 720 (half an
// inch) of body is left beside the opposite margin and any gutter. The zoom case moves 144 px at
// 150%, which is 96 px of page, or 1440 units.
INSTANTIATE_TEST_SUITE_P(Rulers, MarginDragTest,
    ::testing::Values(MarginCase { "OnePixelSnapsBack", Handle::Left, 1, false, {}, 100, 0, "inside", 1440 },
        MarginCase { "ShiftIsPrecise", Handle::Left, 1, true, {}, 100, 0, "inside", 1455 },
        MarginCase { "OffGridSnapsAtFirstMove", Handle::Left, 1, false, { { "inside", 1000 } }, 100, 0, "inside", 990 },
        MarginCase { "LeavesHalfAnInchOfText", Handle::Left, 2000, false, {}, 100, 0, "inside", 12240 - 720 - 1440 },
        MarginCase { "GutterCountsAgainstTheLimit", Handle::Right, -2000, false, { { "gutter", 360 } }, 100, 0,
            "outside", 12240 - 720 - 1440 - 360 },
        MarginCase { "NeverNegative", Handle::Left, -500, false, {}, 100, 0, "inside", 0 },
        MarginCase { "RightHandleInwardsEnlarges", Handle::Right, -96, false, {}, 100, 0, "outside", 2880 },
        MarginCase { "ZoomScalesTheTravel", Handle::Left, 144, false, {}, 150, 0, "inside", 2880 },
        MarginCase { "MirroredOddPageLeftIsOutside", Handle::Left, 96, false, { { "mirrored", true } }, 100, 1,
            "outside", 2880 },
        MarginCase { "MirroredOddPageRightIsInside", Handle::Right, -96, false, { { "mirrored", true } }, 100, 1,
            "inside", 2880 },
        MarginCase { "TopDownwards", Handle::Top, 48, false, {}, 100, 0, "top", 2160 },
        MarginCase { "BottomUpwards", Handle::Bottom, -48, false, {}, 100, 0, "bottom", 2160 },
        MarginCase { "BottomLimit", Handle::Bottom, -3000, false, {}, 100, 0, "bottom", 15840 - 720 - 1440 }),
    [](const auto &info) { return std::string(info.param.name); });

// A drag that ends where it began must not count as an edit, even though the intermediate move
// changed the margin.
TEST_F(RulerTest, AMarginDragThatReturnsToItsStartLeavesTheDocumentClean)
{
    install(book_of(3, {}));
    const PageRuler::Geometry at = horizontal().span();
    const QPointF from(at.body_left, ruler::HANDLE_LINE);
    QSignalSpy dirty(editor.get(), &PagedEditor::pageSettingsChanged);
    QTest::mousePress(&horizontal(), Qt::LeftButton, Qt::NoModifier, from.toPoint());
    // The same press, move and release sequence as `drag`, but the moves go 96 px out and then
    // back to the exact start point.
    for (QPointF at : { from + QPointF(96, 0), from }) {
        QMouseEvent move(QEvent::MouseMove, at, horizontal().mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&horizontal(), &move);
    }
    QTest::mouseRelease(&horizontal(), Qt::LeftButton, {}, from.toPoint());
    // No signal, no undo step and the original value together show the drag was dropped rather
    // than recorded as a no-op change.
    EXPECT_EQ(dirty.count(), 0);
    EXPECT_FALSE(editor->can_undo());
    EXPECT_EQ(setting("inside"), 1440);
}

// Only one move is sent before the checks, so any change seen must come from the move itself, not
// from the release.
TEST_F(RulerTest, TheTextFollowsAMarginDragWhileItRuns)
{
    install(book_of(3, {}));
    const double before = body_width();
    const PageRuler::Geometry at = horizontal().span();
    QTest::mousePress(&horizontal(), Qt::LeftButton, {}, QPoint(int(at.body_left), ruler::HANDLE_LINE));
    const QPointF to(at.body_left + 96, ruler::HANDLE_LINE);
    // 96 px at 100% zoom is one inch, and the checks below expect the body to narrow by that same
    // 96.
    QMouseEvent move(QEvent::MouseMove, to, horizontal().mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&horizontal(), &move);
    EXPECT_DOUBLE_EQ(body_width(), before - 96); // the first step re-lays at once
    // The ruler's own geometry must also follow at once, within a hundredth of a pixel.
    EXPECT_NEAR(horizontal().span().body_left, at.body_left + 96, 0.01);
    QTest::mouseRelease(&horizontal(), Qt::LeftButton, {}, to.toPoint());
}

// ---- indent markers ---------------------------------------------------------------

class IndentTest : public RulerTest
{
protected:
    // Every indent test starts from the same three-paragraph book, installed after the base
    // fixture is set up.
    void SetUp() override
    {
        RulerTest::SetUp();
        install(book_of(3, {}));
    }

    // Writes the three indents directly on the block, bypassing the rulers, so each test can start
    // from a known format.
    void set_format(int block, double left, double first, double right = 0)
    {
        QTextCursor writer(editor->document->findBlockByNumber(block));
        QTextBlockFormat format = writer.blockFormat();
        format.setLeftMargin(left);
        format.setTextIndent(first);
        format.setRightMargin(right);
        writer.setBlockFormat(format);
        // Clearing the stacks keeps this setup out of undo, so a later `can_undo()` of false
        // proves a drag made exactly one step.
        editor->document->clearUndoRedoStacks();
        // Repaginates so the ruler markers reflect the new format before the test reads their
        // positions.
        editor->repaginate();
    }

    // Selects from the first block's start to one character into the last block, so the selection
    // touches every block from `first` to `last` inclusive.
    void select_blocks(int first, int last)
    {
        editor->cursor.setPosition(editor->document->findBlockByNumber(first).position());
        const QTextBlock end = editor->document->findBlockByNumber(last);
        editor->cursor.setPosition(end.position() + 1, QTextCursor::KeepAnchor);
        editor->cursor_updated();
    }

    QTextBlockFormat format(int block) const { return editor->document->findBlockByNumber(block).blockFormat(); }
};

// Block 0 has first-line indent 0 and block 1 has 24, so the first-line value is mixed while the
// left indent (0 in both) is not.
TEST_F(IndentTest, MixedFirstLinesShowHollowAndMoveTogetherInOneUndoStep)
{
    set_format(0, 0, 0);
    set_format(1, 0, 24);
    select_blocks(0, 1);
    const IndentMarkers markers = indent_markers(*editor->document, editor->selected_blocks());
    EXPECT_TRUE(markers.mixed[IndentMarkers::First]);
    EXPECT_FALSE(markers.mixed[IndentMarkers::Left]);

    const QPointF from = horizontal().marker_point(IndentMarkers::First);
    drag(horizontal(), from, from + QPointF(50, 0)); // snaps to 48
    EXPECT_DOUBLE_EQ(format(0).textIndent(), 48);
    // Each block keeps its own offset: both move by the snapped 48, giving 0→48 and 24→72, rather
    // than both being set to one value.
    EXPECT_DOUBLE_EQ(format(1).textIndent(), 72);

    editor->undo();
    EXPECT_DOUBLE_EQ(format(0).textIndent(), 0);
    EXPECT_DOUBLE_EQ(format(1).textIndent(), 24);
    // The setup stacks were cleared, so anything left to undo would be a second step from the same
    // drag.
    EXPECT_FALSE(editor->can_undo()) << "the drag was more than one undo step";
}

TEST_F(IndentTest, HangingDragMovesTheLeftIndentAndKeepsTheFirstLine)
{
    set_format(0, 24, 0);
    select_blocks(0, 0);
    const double first_line = horizontal().marker_point(IndentMarkers::First).x();
    const QPointF from = horizontal().marker_point(IndentMarkers::Hanging);
    drag(horizontal(), from, from + QPointF(48, 0));
    EXPECT_DOUBLE_EQ(format(0).leftMargin(), 72);
    EXPECT_DOUBLE_EQ(format(0).textIndent(), -48);
    EXPECT_DOUBLE_EQ(horizontal().marker_point(IndentMarkers::First).x(), first_line);
}

// The three drags run in order and each builds on the last, so their order matters.
TEST_F(IndentTest, IndentsNeverLeaveLessThanTwentyFourPixelsOfText)
{
    select_blocks(0, 0);
    const double body = editor->document->pageSize().width();
    QPointF from = horizontal().marker_point(IndentMarkers::Right);
    drag(horizontal(), from, from - QPointF(3000, 0));
    // Dragging the right marker far inwards stops where 24 px of text remain.
    EXPECT_DOUBLE_EQ(format(0).rightMargin(), body - 24);
    from = horizontal().marker_point(IndentMarkers::Left);
    drag(horizontal(), from, from + QPointF(3000, 0));
    // With the right indent at body − 24, there is no room left for the left indent to grow.
    EXPECT_DOUBLE_EQ(format(0).leftMargin(), 0) << "the right indent already took all the room";
    from = horizontal().marker_point(IndentMarkers::First);
    drag(horizontal(), from, from - QPointF(3000, 0));
    // With a left indent of 0, a negative first-line indent would start left of the body, so it
    // clamps to 0.
    EXPECT_DOUBLE_EQ(format(0).textIndent(), 0) << "the first line never starts left of the body";
}

// One 300 px move of the left marker must rewrap the block before release, and undo must bring
// back the original line count.
TEST_F(IndentTest, TheTextRewrapsWhileTheDragRuns)
{
    select_blocks(0, 0);
    const QTextBlock block = editor->document->findBlockByNumber(0);
    // `block` is held across the drag and undo, and its layout is re-read each time rather than
    // cached.
    const int lines_before = block.layout()->lineCount();
    const QPointF from = horizontal().marker_point(IndentMarkers::Left);
    QTest::mousePress(&horizontal(), Qt::LeftButton, {}, from.toPoint());
    const QPointF to = from + QPointF(300, 0);
    QMouseEvent move(QEvent::MouseMove, to, horizontal().mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&horizontal(), &move);
    EXPECT_GT(block.layout()->lineCount(), lines_before);
    QTest::mouseRelease(&horizontal(), Qt::LeftButton, {}, to.toPoint());
    editor->undo();
    EXPECT_EQ(block.layout()->lineCount(), lines_before);
}

// A 2 px move stays below the snapping step, so the format, the undo stack and the modified flag
// all stay untouched.
TEST_F(IndentTest, ASmallJitterChangesNothing)
{
    select_blocks(0, 0);
    const QPointF from = horizontal().marker_point(IndentMarkers::Left);
    drag(horizontal(), from, from + QPointF(2, 0));
    EXPECT_DOUBLE_EQ(format(0).leftMargin(), 0);
    EXPECT_FALSE(editor->can_undo());
    EXPECT_FALSE(editor->document->isModified());
}

// With an indent width of 40 and a list indent of 2, the list contributes 2 × 40 = 80 to both the
// left and first-line marker values, while the block's own margins stay 0.
TEST_F(IndentTest, ListIndentIsPartOfTheMarkers)
{
    set_format(0, 0, 0);
    editor->document->setIndentWidth(40);
    QTextCursor writer(editor->document->findBlockByNumber(0));
    QTextListFormat list;
    list.setIndent(2);
    writer.createList(list);
    select_blocks(0, 0);
    const IndentMarkers markers = indent_markers(*editor->document, editor->selected_blocks());
    EXPECT_DOUBLE_EQ(markers.value[IndentMarkers::Left], 80);
    EXPECT_DOUBLE_EQ(markers.value[IndentMarkers::First], 80);
}

// ---- the rulers as a whole -----------------------------------------------------

TEST_F(RulerTest, AReadOnlyPaneShowsRulersButIgnoresDrags)
{
    // All three kinds of drag are tried in turn (margin handle, indent marker, vertical margin),
    // and none may change anything.
    install(book_of(3, {}));
    editor->read_only = true;
    const Json before = margins();
    const PageRuler::Geometry at = horizontal().span();
    drag(horizontal(), QPointF(at.body_left, ruler::HANDLE_LINE), QPointF(at.body_left + 96, ruler::HANDLE_LINE));
    const QPointF marker = horizontal().marker_point(IndentMarkers::Left);
    drag(horizontal(), marker, marker + QPointF(96, 0));
    const VerticalPageRuler::Geometry side = vertical().span();
    drag(vertical(), QPointF(22, side.body_top), QPointF(22, side.body_top + 96));
    EXPECT_TRUE(horizontal().isVisible());
    EXPECT_TRUE(vertical().isVisible());
    EXPECT_EQ(margins(), before);
    EXPECT_DOUBLE_EQ(editor->document->begin().blockFormat().leftMargin(), 0);
    // Checks the document's own undo availability as well, so an indent change that bypassed the
    // editor's undo would still be caught.
    EXPECT_FALSE(editor->document->isUndoAvailable());
}

// Thirty paragraphs give at least three pages, which the assertion guards before the caret is
// moved to page 2.
TEST_F(RulerTest, RulersFrameTheCaretsPageAndFollowIt)
{
    install(book_of(30, {}));
    ASSERT_GT(editor->page_count(), 2);
    EXPECT_EQ(horizontal().span().page, 0);
    editor->cursor.setPosition(editor->hit(editor->page_rect(2).center()));
    editor->cursor_updated();
    EXPECT_EQ(horizontal().span().page, 2);
    EXPECT_EQ(vertical().span().page, 2);
    EXPECT_DOUBLE_EQ(vertical().span().page_top, editor->page_origin(2).y());
    // The body top sits below the page top by the one-inch default top margin, which is 96 px
    // scaled by the editor's zoom factor.
    EXPECT_DOUBLE_EQ(vertical().span().body_top, editor->page_origin(2).y() + 96 * editor->zoom);
}

// The rulers occupy a band of `THICKNESS` along the top and left of the viewport, and give it back
// when hidden.
TEST_F(RulerTest, RulersTakeTheirBandsOnlyWhileShown)
{
    install(book_of(3, {}));
    // The horizontal ruler starts after the corner left by the vertical band, and spans exactly
    // the viewport's width.
    EXPECT_EQ(editor->viewport()->x(), ruler::THICKNESS);
    EXPECT_EQ(editor->viewport()->y(), ruler::THICKNESS);
    EXPECT_EQ(horizontal().geometry(), QRect(ruler::THICKNESS, 0, editor->viewport()->width(), ruler::THICKNESS));
    EXPECT_EQ(vertical().geometry().height(), editor->viewport()->height());
    EXPECT_EQ(horizontal().focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(horizontal().accessibleName(), QStringLiteral("Horizontal page ruler in inches"));
    EXPECT_EQ(vertical().accessibleName(), QStringLiteral("Vertical page ruler in inches"));

    // Hiding moves the viewport to the origin; showing the rulers again must restore both offsets,
    // not just the visibility.
    editor->set_ruler_visible(false);
    EXPECT_EQ(editor->viewport()->pos(), QPoint(0, 0));
    EXPECT_FALSE(horizontal().isVisible());
    EXPECT_FALSE(vertical().isVisible());
    editor->set_ruler_visible(true);
    EXPECT_EQ(editor->viewport()->pos(), QPoint(ruler::THICKNESS, ruler::THICKNESS));
    EXPECT_TRUE(horizontal().isVisible());
}

} // namespace
