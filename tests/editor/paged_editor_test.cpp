/*
 * Exercises the paged editor through its public state and through synthetic keys, clicks, wheel
 * and context-menu events. The tests cover how pages are stacked or set in columns, caret movement
 * and scrolling, zoom around the pointer, the writing view, undo grouping, and fresh block ids.
 * Formatting marks, night mode and highlight overlays are checked on grabbed viewport images,
 * together with the document's revision or modified flag, so painting is shown never to edit the
 * text. Each test installs a project through the shared editor fixture before touching the editor.
 */
#include "common/ids.h"
#include "editor/formatting_marks.h"
#include "editor/paged_editor.h"
#include "layout/book_layout.h"
#include "model/fonts.h"
#include "model/format_properties.h"
#include "model/mapping.h"
#include "model/package.h"

#include "paged_fixture.h"

#include <QContextMenuEvent>
#include <QTimer>
#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::test;

namespace {


// Sixty paragraphs guarantee more than three pages, so both the single-column stacking and the
// side-by-side layout can be observed.
TEST_F(EditorTest, PagesStackDownwardsAndMultiplePagesFollowTheViewportWidth)
{
    install(book_of(60));
    ASSERT_GT(editor->page_count(), 3);
    // Page 1 must start below page 0's full height, leaving a positive gap between the pages.
    EXPECT_GT(editor->page_origin(1).y(), editor->page_origin(0).y() + editor->layout_size().height());
    EXPECT_DOUBLE_EQ(editor->page_origin(1).x(), editor->page_origin(0).x());

    editor->set_multiple_pages(true);
    EXPECT_EQ(editor->page_columns(), 1); // 816 px page in a 1200 px viewport
    // Halving the zoom lets two pages fit the viewport width, so the second page moves beside the
    // first at the same height.
    editor->set_zoom(50);
    EXPECT_EQ(editor->page_columns(), 2);
    EXPECT_DOUBLE_EQ(editor->page_origin(1).y(), editor->page_origin(0).y());
    EXPECT_GT(editor->page_origin(1).x(), editor->page_origin(0).x());
}

// Moves the caret to the very end, types there, then walks down from the first page, checking that
// the caret stays inside the viewport each time.
TEST_F(EditorTest, TypingAtTheEndOfALongBookKeepsTheCaretOnScreen)
{
    install(book_of(60));
    // The last caret position is `characterCount() - 1`, because the document's count includes the
    // final paragraph separator.
    key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(editor->cursor.position(), editor->document->characterCount() - 1);
    EXPECT_EQ(editor->active_page(), editor->page_count() - 1);
    type(QStringLiteral(" The end."));
    editor->repaginate();
    EXPECT_TRUE(editor->document->lastBlock().text().endsWith(QStringLiteral("The end.")));
    EXPECT_TRUE(QRectF(editor->viewport()->rect()).contains(editor->caret_rect()));

    // Down from the last line of a page lands on the next page.
    key(Qt::Key_Home, Qt::ControlModifier);
    const int first_page = editor->active_page();
    // The 80-press bound stops the loop if the caret never leaves the first page, so the test
    // fails instead of hanging.
    for (int i = 0; i < 80 && editor->active_page() == first_page; ++i)
        key(Qt::Key_Down);
    EXPECT_EQ(editor->active_page(), first_page + 1);
    EXPECT_TRUE(QRectF(editor->viewport()->rect()).contains(editor->caret_rect()));
}

// Clicks a few pixels above and below the midpoint of the gap between pages 0 and 1, where no page
// is under the pointer.
TEST_F(EditorTest, ClickBetweenPagesPlacesTheCaretOnTheNearerPage)
{
    install(book_of(60));
    const QRectF first = editor->page_rect(0);
    const QRectF second = editor->page_rect(1);
    const double gap_middle = (first.bottom() + second.top()) / 2;
    // Each click is converted to integer viewport coordinates, 3 px above and 4 px below the gap's
    // midpoint.
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(int(first.center().x()), int(gap_middle - 3)));
    EXPECT_EQ(editor->active_page(), 0);
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(int(first.center().x()), int(gap_middle + 4)));
    EXPECT_EQ(editor->active_page(), 1);
}

// One wheel notch (angle delta 120) with Ctrl zooms from 100% to 110%, and the text under the
// pointer must stay within three characters of where it was.
TEST_F(EditorTest, CtrlWheelZoomKeepsTheWordUnderThePointer)
{
    install(book_of(20));
    const QPointF pointer = editor->page_rect(0).topLeft() + QPointF(300, 300);
    const int before = editor->hit(pointer);
    QWheelEvent wheel(pointer, editor->viewport()->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(editor->viewport(), &wheel);
    // Lets any work the wheel handler queued run before the zoom is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->zoom_percent(), 110);
    // The character under the pointer is still within a few characters.
    EXPECT_LE(std::abs(editor->hit(pointer) - before), 3);
}

// Switching to the writing view changes the page gap; the caret's page must stay the active page
// and move no more than 40 px vertically.
TEST_F(EditorTest, SwitchingToWritingViewKeepsTheCaretPageAtItsHeight)
{
    install(book_of(60));
    editor->cursor.setPosition(editor->document->findBlockByNumber(30).position());
    editor->cursor_updated();
    const int page = editor->active_page();
    const double y = editor->page_origin(page).y();
    editor->set_writing_view(true);
    EXPECT_EQ(editor->gap, PagedEditor::WRITING_GAP);
    EXPECT_EQ(editor->active_page(), page);
    EXPECT_TRUE(QRectF(editor->viewport()->rect()).contains(editor->caret_rect()));
    EXPECT_NEAR(editor->page_origin(page).y(), y, 40);
}

// Typing "abc" and one Ctrl+Z must restore the text in full, so the three keystrokes form one undo
// step.
TEST_F(EditorTest, TypingBurstIsOneUndoStepAndEnterMintsAFreshBlockId)
{
    install(book_of(2));
    key(Qt::Key_End, Qt::ControlModifier);
    const QString before = editor->document->toPlainText();
    type(QStringLiteral("abc"));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->document->toPlainText(), before);

    const QString first_id = block_id(editor->document->lastBlock());
    // The new paragraph made by Return must carry an id of its own, not a copy of the block it was
    // split from.
    key(Qt::Key_Return);
    type(QStringLiteral("Next"));
    const QString second_id = block_id(editor->document->lastBlock());
    EXPECT_FALSE(second_id.isEmpty());
    EXPECT_NE(first_id, second_id);
    // Two original paragraphs plus the one made by Return.
    EXPECT_EQ(editor->document->blockCount(), 3);
}

// The grabbed image only proves a paint ran; the unchanged revision, text and modified flag prove
// the marks were drawn over the document, not inserted into it.
TEST_F(EditorTest, FormattingMarksNeverTouchTheDocument)
{
    Project project = book_of(3, 10);
    // Puts one tab and one U+2028 line separator into block 1, so each of their mark glyphs should
    // appear exactly once.
    project.blocks[1]["runs"][0]["text"] = "tab\there and\u2028break";
    install(project);
    editor->markers = true;
    const int revision = editor->document->revision();
    const QString text = editor->document->toPlainText();
    const QImage shot = editor->viewport()->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_EQ(editor->document->revision(), revision);
    EXPECT_EQ(editor->document->toPlainText(), text);
    EXPECT_FALSE(editor->document->isModified());

    std::vector<QString> glyphs;
    for (const MarkItem &item : formatting_mark_items(*editor, 0))
        glyphs.push_back(item.glyph);
    auto count = [&](const QString &glyph) { return std::count(glyphs.begin(), glyphs.end(), glyph); };
    // One pilcrow per paragraph, a right arrow for the tab, a return arrow for the line separator,
    // and a middle dot per space.
    EXPECT_EQ(count(QStringLiteral("\u00b6")), 3);
    EXPECT_EQ(count(QStringLiteral("\u2192")), 1);
    EXPECT_EQ(count(QStringLiteral("\u21b5")), 1);
    EXPECT_EQ(count(QStringLiteral("\u00b7")), 19); // 9 + 1 + 9 spaces
}

// Builds a 2×2 table after an empty line, then counts pilcrow marks on page 0 through the
// mark-item list rather than from pixels.
TEST_F(EditorTest, ATableInsertedOnAnEmptyLineShowsOneMarkPerParagraphAndCell)
{
    install(book_of(1, 3));
    QTextCursor at(editor->document);
    at.movePosition(QTextCursor::End);
    // `insertBlock` starts the empty line that the table is then inserted on.
    at.insertBlock();
    at.insertTable(2, 2);
    editor->markers = true;

    const auto items = formatting_mark_items(*editor, 0);
    const auto marks = std::count_if(items.begin(), items.end(), [](const MarkItem &item) { return item.glyph == QStringLiteral("\u00b6"); });
    EXPECT_EQ(marks, 1 + 4 + 1); // the paragraph, four cells, the paragraph after the table
}

// Checks that a right click is mapped to the text under it even though the viewport is offset by
// the rulers.
TEST_F(EditorTest, ARightClickPlacesTheCaretWhereItWasMadeBesideTheRulers)
{
    install(book_of(3, 10));
    // The widget is shown so the rulers are laid out and the viewport really sits below and beside
    // them.
    editor->show();
    ASSERT_GT(editor->viewport()->pos().y(), 0) << "the rulers stand above and beside the viewport";
    const QTextBlock third = editor->document->firstBlock().next().next();
    QTextCursor word(editor->document);
    word.setPosition(third.position() + 2);
    const QPoint click = editor->screen_rect(word).center().toPoint();

    // The zero-delay timer fires inside any popup's event loop and closes it, so a context menu
    // cannot block the test.
    QTimer::singleShot(0, [] {
        if (QWidget *menu = QApplication::activePopupWidget())
            menu->close();
    });
    // The event position is in viewport coordinates, the same space `screen_rect` reports in.
    QContextMenuEvent request(QContextMenuEvent::Mouse, click, editor->viewport()->mapToGlobal(click));
    QApplication::sendEvent(editor->viewport(), &request);
    EXPECT_EQ(editor->cursor.block().position(), third.position());
    // The caret must land in the third block, within one character of the clicked one.
    EXPECT_NEAR(editor->cursor.position(), word.position(), 1);
}

// Gives the paper a dark colour, then compares how many light pixels the first page shows with
// night mode off and on.
TEST_F(EditorTest, NightModeDrawsTheTextLightOnDarkPaper)
{
    install(book_of(5));
    editor->paper_color = QColor("#1f2326");
    // Samples every second pixel in each direction inside page 0, clipped to the grabbed image,
    // and counts those brighter than grey level 160.
    auto light_pixels = [&] {
        const QImage shot = editor->viewport()->grab().toImage();
        const QRect page = editor->page_rect(0).toRect().intersected(shot.rect());
        int light = 0;
        for (int y = page.top(); y < page.bottom(); y += 2)
            for (int x = page.left(); x < page.right(); x += 2)
                light += qGray(shot.pixel(x, y)) > 160;
        return light;
    };
    editor->night_mode = false;
    const int by_day = light_pixels();
    editor->night_mode = true;
    const int by_night = light_pixels();
    // Night mode must add more than 500 light samples, which dark text on the dark paper would not
    // produce.
    EXPECT_GT(by_night, by_day + 500);
    EXPECT_FALSE(editor->document->isModified()); // a painting choice, never an edit
}

// The first paragraph has alignment 4 and a bold run followed by a plain one; the second has
// neither, so a selection across both mixes alignment.
TEST_F(EditorTest, FormatStateReportsSharedValuesOrMixed)
{
    Project project = new_project("book");
    // The paragraph object sets alignment 4, and of the two runs only the first carries bold.
    project.blocks.push_back({{"id", uid()}, {"type", "paragraph"}, {"paragraph", {{"alignment", 4}}},
                              {"runs", Json::array({{{"text", "bold"}, {"bold", true}}, {{"text", " plain"}}})}});
    project.blocks.push_back({{"id", uid()}, {"type", "paragraph"}, {"runs", Json::array({{{"text", "left"}}})}});
    install(project);
    QTextCursor &cursor = editor->cursor;
    cursor.setPosition(0);
    cursor.setPosition(8, QTextCursor::KeepAnchor); // "bold pla"
    // Eight characters from 0 cover "bold" and part of " plain", so bold is mixed while everything
    // else is shared across the selection.
    Json state = editor->format_state.state(*editor);
    EXPECT_EQ(state["bold"], "mixed");
    EXPECT_EQ(state["italic"], false);
    EXPECT_EQ(state["alignment"], 4);
    EXPECT_EQ(state["style"], "normal");
    EXPECT_TRUE(state["list"].is_null());

    // From position 2 to the end spans both paragraphs, and their differing alignments report as
    // mixed.
    cursor.setPosition(2);
    cursor.setPosition(editor->document->characterCount() - 1, QTextCursor::KeepAnchor);
    state = editor->format_state.state(*editor);
    // This selection ends at the last position before the final paragraph separator.
    EXPECT_EQ(state["alignment"], "mixed");

    cursor.setPosition(1); // inside "bold", no selection: the cursor's own format
    state = editor->format_state.state(*editor);
    EXPECT_EQ(state["bold"], true);
    EXPECT_EQ(state["alignment"], 4);
    EXPECT_FALSE(editor->document->isModified());
}

// Tab must insert a tab character at the start of the text rather than move keyboard focus to
// another widget.
TEST_F(EditorTest, TabStaysInTheEditor)
{
    install(book_of(1, 3));
    key(Qt::Key_Tab);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_TRUE(editor->document->toPlainText().startsWith(QLatin1Char('\t')));
}

// Two Shift+Right presses select two characters, and a plain Right then collapses the selection.
TEST_F(EditorTest, ShiftArrowsSelectAndPageDownMovesAScreenful)
{
    install(book_of(60));
    key(Qt::Key_Right, Qt::ShiftModifier);
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(editor->cursor.selectedText().size(), 2);
    key(Qt::Key_Right);
    EXPECT_FALSE(editor->cursor.hasSelection());
    // Adding the scroll bar value turns the caret's viewport top into a document position, so the
    // Page Down distance is measured even if the view scrolls.
    const double top = editor->caret_rect().top() + editor->verticalScrollBar()->value();
    key(Qt::Key_PageDown);
    const double after = editor->caret_rect().top() + editor->verticalScrollBar()->value();
    EXPECT_GT(after - top, editor->viewport()->height() * 0.8);
}

} // namespace

// Highlight ranges are painted as rectangles, not as Qt selections; they must
// look the same: the background across the range, line by line, and the
// text over it in the mark's colour, runs with colours of their own included.
TEST_F(EditorTest, HighlightLayersPaintTheirBackgroundAndTextColour)
{
    // Block 1 gets three runs: plain text, a run with its own black colour, and an underlined run.
    // The offsets below pick "coloured" (6–14) and "underlined" (19–29) out of that text.
    Project project = book_of(3);
    project.blocks[1]["runs"] = Json::array({ { { "text", "plain " } }, { { "text", "coloured" }, { "color", "#000000" } },
        { { "text", " and underlined" }, { "underline", true } } });
    install(project);
    const QColor mark("#4f86a5");
    const QColor light("#f7f4ef");
    auto selection_of = [&](int start, int end) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = QTextCursor(editor->document);
        selection.cursor.setPosition(start);
        selection.cursor.setPosition(end, QTextCursor::KeepAnchor);
        selection.format.setBackground(mark);
        return selection;
    };
    const QTextBlock first = editor->document->firstBlock();
    const QTextBlock second = first.next();
    // The first paragraph must wrap; its first line's end is the position where the second line
    // begins.
    const QTextLine wrapped = first.layout()->lineAt(0);
    const int line_end = first.position() + wrapped.textStart() + wrapped.textLength();
    const std::pair<int, int> ranges[] = {
        { line_end - 8, line_end + 6 }, // across the first line break
        { second.position() + 6, second.position() + 14 }, // "coloured"
        { second.position() + 19, second.position() + 29 }, // "underlined"
    };
    // All three ranges go into one overlay layer, registered under a single name.
    Selections layer;
    for (const auto &[start, end] : ranges)
        layer.append(selection_of(start, end));
    editor->overlays.set(QStringLiteral("adverbs"), layer);
    const QImage shot = editor->viewport()->grab().toImage();

    // Builds a rectangle from the start caret's left edge to the end caret's left edge, inset by 2
    // px, using the start line's top and bottom. So each span must lie on one line.
    auto span = [&](int start, int end) {
        QTextCursor a(editor->document), b(editor->document);
        a.setPosition(start);
        b.setPosition(end);
        const QRectF left = editor->screen_rect(a), right = editor->screen_rect(b);
        return QRect(QPoint(int(left.left()) + 2, int(left.top()) + 2), QPoint(int(right.left()) - 2, int(left.bottom()) - 2));
    };
    // A pass needs more than a third of the pixels in the mark colour, more than ten near-white
    // text pixels, and no near-black pixels. Even the black run's text must therefore be drawn in
    // the light colour.
    auto inspect = [&](const QRect &rect, const char *what) {
        int background = 0, readable = 0, dark = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                background += pixel == mark;
                readable += qGray(pixel.rgb()) > 200;
                dark += qGray(pixel.rgb()) < 40;
            }
        EXPECT_GT(background, rect.width() * rect.height() / 3) << what;
        EXPECT_GT(readable, 10) << what;
        EXPECT_EQ(dark, 0) << what;
    };
    // The range that crosses the line break is checked as two spans. The first stops one character
    // short of `line_end`, because that position already belongs to the second line.
    inspect(span(ranges[0].first, line_end - 1), "end of the first line");
    inspect(span(line_end, ranges[0].second), "start of the second line");
    inspect(span(ranges[1].first, ranges[1].second), "a run with a colour of its own");
    inspect(span(ranges[2].first, ranges[2].second), "an underlined run");
    EXPECT_FALSE(editor->document->isModified());
}
