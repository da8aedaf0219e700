/*
 * Checks that a live QTextDocument built from a Project with test::Live keeps block ids, note
 * anchors and drop caps right through edits, undo and redo. It also checks that capture turns the
 * document back into a Project correctly. Note positions are tracked by NoteCursors, a map from
 * note id to a QTextCursor that Qt moves with the text. capture reads those cursors together with
 * the stored project to rebuild each anchor or mark the note orphaned. Drop caps replace a
 * paragraph's opening characters with one image object, hide the original letters, and still save
 * the original runs.
 */
#include "mapping_support.h"

#include "model/drop_caps.h"
#include "model/format_properties.h"
#include "model/text_formats.h"

#include <QAbstractTextDocumentLayout>
#include <QSignalSpy>
#include <QTextBlock>

#include <gtest/gtest.h>

using namespace ombrine;
using test::block;
using test::text_run;

namespace {

QString live_id(const QTextDocument &document, int number)
{
    // The id of the block with the given number.
    return block_id(document.findBlockByNumber(number));
}

// Enter in the middle of a paragraph, as the editor types it: one undo step.
void split_at(QTextDocument &document, int position)
{
    QTextCursor cursor(&document);
    cursor.setPosition(position);
    cursor.beginEditBlock();
    cursor.insertBlock();
    cursor.endEditBlock();
}

TEST(BlockIds, ASplitGivesTheSecondHalfANewIdAndUndoRestoresTheSingleId)
{
    test::Live live(test::project_of({ block("Call me Ishmael.") }));
    const QString original = live_id(live.document, 0);
    split_at(live.document, 8);
    EXPECT_EQ(live_id(live.document, 1), original); // Qt copies the block format

    // Capturing repairs the duplicate id: the first half keeps the original, the second gets a new
    // one.
    const Project captured = live.captured();
    ASSERT_EQ(captured.blocks.size(), 2u);
    EXPECT_EQ(captured.blocks[0]["id"], original.toStdString());
    EXPECT_NE(captured.blocks[1]["id"], original.toStdString());
    EXPECT_EQ(captured.blocks[1]["runs"][0]["text"], "Ishmael.");

    live.document.undo();
    ASSERT_EQ(live.document.blockCount(), 1);
    EXPECT_EQ(live_id(live.document, 0), original);
    // Undoing the split leaves no further undo step, so the id repair did not add one of its own.
    EXPECT_FALSE(live.document.isUndoAvailable());
    const Project undone = live.captured();
    ASSERT_EQ(undone.blocks.size(), 1u);
    EXPECT_EQ(undone.blocks[0]["id"], original.toStdString());

    live.document.redo();
    // Redo brings back the id that capture assigned to the second half.
    EXPECT_EQ(live_id(live.document, 1), QString::fromStdString(captured.blocks[1]["id"]));
}

TEST(BlockIds, APasteOfManyParagraphsIsRepairedInOneLayout)
{
    test::Live live(test::project_of({ block("Chorus") }));
    live.document.setTextWidth(400);
    QTextCursor cursor(&live.document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (int i = 0; i < 50; ++i)
        cursor.insertBlock(); // each copy carries the same id
    cursor.endEditBlock();
    // Forces the paste's own layout now, so the spies below count only what normalize_ids
    // triggers.
    live.document.documentLayout()->documentSize(); // settle the paste's own layout

    QSignalSpy layouts(live.document.documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged);
    QSignalSpy updates(live.document.documentLayout(), &QAbstractTextDocumentLayout::update);
    // normalize_ids returns how many blocks it gave a new id: the 50 copies, not the original.
    EXPECT_EQ(normalize_ids(live.document), 50);
    EXPECT_TRUE(live.document.isLayoutEnabled());
    // The repair must disable layout while it works and re-enable it, causing at most one update.
    EXPECT_LE(updates.count(), 1);

    QSet<QString> ids;
    for (QTextBlock b = live.document.begin(); b.isValid(); b = b.next())
        ids.insert(block_id(b));
    EXPECT_EQ(ids.size(), 51);
    // A second pass finds nothing to repair.
    EXPECT_EQ(normalize_ids(live.document), 0);

    live.document.undo(); // the paste and its repair are one step
    EXPECT_EQ(live.document.blockCount(), 1);
}

// A collapsed note anchored after the given offset. Keys in extra replace the defaults whole, so
// an "anchor" in extra supersedes this one entirely.
Json note_on(const std::string &block_id, int offset, Json extra = Json::object())
{
    Json note = { { "id", uid() }, { "text", "check" },
        { "anchor", { { "blockId", block_id }, { "offset", offset }, { "affinity", "after" } } } };
    note.update(extra);
    return note;
}

// The position is relative to the block's start. A nonzero length selects forward from there.
QTextCursor cursor_at(QTextDocument &document, int block, int offset, int length = 0)
{
    QTextCursor cursor(&document);
    cursor.setPosition(document.findBlockByNumber(block).position() + offset);
    if (length)
        cursor.setPosition(cursor.position() + length, QTextCursor::KeepAnchor);
    return cursor;
}

// Backspace at the start of the second paragraph joins it to the first and
// its id goes with it; the notes in it must follow their text.
TEST(Notes, JoiningParagraphsReanchorsTheirNotesInsteadOfOrphaningThem)
{
    Project project = test::project_of({ block("First."), block("Second part.") });
    const std::string second = project.blocks[1]["id"];
    Json caret = note_on(second, 7);
    Json passage = note_on(second, 0,
        { { "anchor",
            { { "blockId", second }, { "offset", 0 }, { "endBlockId", second }, { "endOffset", 6 },
                { "affinity", "selection" } } } });
    project.notes = { caret, passage };
    test::Live live(project);
    NoteCursors cursors
        = { { caret["id"], cursor_at(live.document, 1, 7) }, { passage["id"], cursor_at(live.document, 1, 0, 6) } };

    QTextCursor backspace = cursor_at(live.document, 1, 0);
    backspace.deletePreviousChar();

    // Capture against the stored project, using the cursors to follow the notes.
    const Project captured = capture(live.document, live.stored, { &cursors, {} });
    const std::string first = captured.blocks[0]["id"];
    EXPECT_EQ(captured.notes[0]["orphaned"], false);
    EXPECT_EQ(captured.notes[0]["anchor"]["blockId"], first);
    // "First." is 6 characters long, so after the join the caret note moves from offset 7 to 6 + 7
    // = 13 in the first block.
    EXPECT_EQ(captured.notes[0]["anchor"]["offset"], 6 + 7);
    EXPECT_EQ(captured.notes[1]["orphaned"], false);
    EXPECT_EQ(captured.notes[1]["anchor"]["offset"], 6);
    // The selection 0..6 shifts by the same 6, to 6..12.
    EXPECT_EQ(captured.notes[1]["anchor"]["endOffset"], 12);
    EXPECT_EQ(captured.notes[1]["anchor"]["affinity"], "selection");
}

TEST(Notes, DeletingTheirParagraphOrphansThemAndUndoAttachesThemAgain)
{
    Project project = test::project_of({ block("Keep."), block("Doomed sentence."), block("Tail.") });
    const std::string doomed = project.blocks[1]["id"];
    Json caret = note_on(doomed, 3);
    Json uncursored = note_on(doomed, 1);
    project.notes = { caret, uncursored };
    test::Live live(project);
    NoteCursors cursors = { { caret["id"], cursor_at(live.document, 1, 3) } };

    QTextCursor cut = cursor_at(live.document, 1, 0);
    // Selecting from the block start to the next block's start removes the whole paragraph and its
    // separator.
    cut.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    Project captured = capture(live.document, live.stored, { &cursors, {} });
    EXPECT_EQ(captured.notes[0]["orphaned"], true);
    EXPECT_EQ(captured.notes[0]["anchor"]["blockId"], doomed);
    // The note without a cursor is orphaned too. Both keep their old blockId, so they can reattach
    // later.
    EXPECT_EQ(captured.notes[1]["orphaned"], true);

    live.document.undo();
    // Capturing again against the previous capture, which holds the orphaned anchors.
    captured = capture(live.document, captured, { &cursors, {} });
    EXPECT_EQ(captured.notes[0]["orphaned"], false);
    EXPECT_EQ(captured.notes[0]["anchor"], caret["anchor"]); // the collapsed cursor is not trusted
    EXPECT_EQ(captured.notes[1]["orphaned"], false);
}

// Issue 19: undo before the next capture restores the paragraph but leaves
// the cursors collapsed at the start of the following one.
TEST(Notes, AParagraphRemovedAndRestoredBetweenCapturesKeepsItsNotesInPlace)
{
    // Here the cut is undone before any capture runs.
    Project project = test::project_of({ block("Keep."), block("Doomed sentence."), block("Tail.") });
    const std::string doomed = project.blocks[1]["id"];
    Json caret = note_on(doomed, 3);
    Json passage = note_on(doomed, 0,
        { { "anchor",
            { { "blockId", doomed }, { "offset", 7 }, { "endBlockId", doomed }, { "endOffset", 15 },
                { "affinity", "selection" } } } });
    project.notes = { caret, passage };
    test::Live live(project);
    NoteCursors cursors
        = { { caret["id"], cursor_at(live.document, 1, 3) }, { passage["id"], cursor_at(live.document, 1, 7, 8) } };

    QTextCursor cut = cursor_at(live.document, 1, 0);
    cut.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    live.document.undo();
    ASSERT_EQ(live.document.findBlockByNumber(1).text(), QStringLiteral("Doomed sentence."));

    const Project captured = capture(live.document, live.stored, { &cursors, {} });
    // The anchors come back exactly as stored, not from the cursors collapsed by the cut.
    EXPECT_EQ(captured.notes[0]["anchor"], caret["anchor"]);
    EXPECT_EQ(captured.notes[1]["anchor"], passage["anchor"]);
    EXPECT_EQ(captured.notes[0]["orphaned"], false);
}

TEST(Notes, SplittingBeforeANoteCarriesItIntoTheNewParagraph)
{
    Project project = test::project_of({ block("Call me Ishmael.") });
    const std::string original = project.blocks[0]["id"];
    Json caret = note_on(original, 10);
    project.notes = { caret };
    test::Live live(project);
    NoteCursors cursors = { { caret["id"], cursor_at(live.document, 0, 10) } };

    split_at(live.document, 8);
    const Project captured = capture(live.document, live.stored, { &cursors, {} });
    EXPECT_EQ(captured.notes[0]["anchor"]["blockId"], captured.blocks[1]["id"]);
    // Splitting at 8 carries the caret at 10 into the new second paragraph, at 10 - 8 = 2.
    EXPECT_EQ(captured.notes[0]["anchor"]["offset"], 2);
}

TEST(DropCaps, AnOpeningQuoteAndLetterShareOnePictureAndSaveWithTheirFormatting)
{
    // A three-line drop cap whose first run is a colored opening quote, followed by a plain run.
    Json opening = block("");
    opening["paragraph"] = { { "dropCapLines", 3 } };
    opening["runs"] = Json::array({ text_run("\u201c", { { "color", "#8a1c2b" } }), text_run("Once upon a time.") });
    test::Live live(test::project_of({ opening }));

    const QTextBlock live_block = live.document.begin();
    const QTextCharFormat picture = live_block.begin().fragment().charFormat();
    // The quote and the letter after it are drawn as a single image object at the block's start.
    ASSERT_TRUE(picture.isImageFormat());
    EXPECT_TRUE(picture.boolProperty(DROP_CAP_RENDER));
    const QString name = picture.toImageFormat().name();
    EXPECT_EQ(name, "ombrine-dropcap://" + QString::fromStdString(opening["id"]));
    const QImage image = live.document.resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
    ASSERT_FALSE(image.isNull());
    // The picture is at least three lines of 16 pixels tall.
    EXPECT_GE(image.height(), 3 * 16);
    EXPECT_EQ(drop_cap_offsets(live_block), (std::vector<int> { 1, 2 })); // after the picture
    // The capped characters sit at offsets 1 and 2, after the picture, and the span ends three
    // characters into the block.
    EXPECT_EQ(drop_cap_span_end(live_block), live_block.position() + 3);

    for (const int offset : { 1, 2 }) {
        // QTextCursor::charFormat returns the format of the character before the cursor, so
        // position offset + 1 reads the character at offset.
        QTextCursor cursor = cursor_at(live.document, 0, offset + 1);
        EXPECT_EQ(cursor.charFormat().property(QTextFormat::FontPixelSize).toDouble(), 1);
        // The hidden source characters are 1 pixel tall and fully transparent.
        EXPECT_EQ(cursor.charFormat().foreground().color().alpha(), 0);
    }
    // Text typed next to the drop cap gets the normal 16-pixel format without the drop-cap source
    // data.
    const QTextCharFormat typing = normal_drop_cap_insertion_format(live.document, live_block);
    EXPECT_FALSE(typing.hasProperty(DROP_CAP_SOURCE_DATA));
    EXPECT_DOUBLE_EQ(typing.property(QTextFormat::FontPixelSize).toDouble(), 16);

    const Json runs = live.captured().blocks[0]["runs"];
    // The saved runs are the original quote and text, with the picture left out.
    EXPECT_EQ(runs, opening["runs"]);

    refresh_drop_caps(live.document); // rebuilding keeps one picture
    // U+FFFC is the object replacement character. Refreshing must replace the picture, not add a
    // second one.
    EXPECT_EQ(live.document.begin().text().count(QChar(0xFFFC)), 1);
    EXPECT_EQ(live.captured().blocks[0]["runs"], opening["runs"]);
}

TEST(DropCaps, OffsetsSkipSpaceAndObjects)
{
    QTextDocument document;
    struct Case
    {
        QString text;
        std::vector<int> offsets;
    };
    // Leading spaces are skipped. An opening quote takes the letter after it, and a space between
    // them is skipped. An object character is skipped. Text of only spaces, or no text, yields no
    // offsets.
    for (const Case &c : { Case { "  Alpha", { 2 } }, Case { "\u201cQuote", { 0, 1 } }, Case { "' x", { 0, 2 } },
             Case { QString(QChar(0xFFFC)) + "B", { 1 } }, Case { "   ", {} }, Case { "", {} } }) {
        document.setPlainText(c.text);
        EXPECT_EQ(drop_cap_offsets(document.begin()), c.offsets) << c.text.toStdString();
    }
}

TEST(DropCaps, RemovingTheLinesPropertyRestoresTheLetter)
{
    Json capped = block("Ahoy");
    capped["paragraph"] = { { "dropCapLines", 2 } };
    test::Live live(test::project_of({ capped }));
    QTextCursor cursor(live.document.begin());
    QTextBlockFormat format = cursor.blockFormat();
    format.clearProperty(DROP_CAP_LINES);
    cursor.setBlockFormat(format);
    // Once the lines property is cleared, refreshing removes the picture and gives the letter back
    // its 16-pixel size.
    refresh_drop_cap(live.document, live.document.begin());
    EXPECT_EQ(live.document.begin().text(), "Ahoy");
    EXPECT_DOUBLE_EQ(
        live.document.begin().begin().fragment().charFormat().property(QTextFormat::FontPixelSize).toDouble(), 16);
    // The saved paragraph no longer carries dropCapLines.
    EXPECT_FALSE(live.captured().blocks[0]["paragraph"].contains("dropCapLines"));
}

} // namespace
