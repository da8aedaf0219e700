/*
 * Tests for pictures and text boxes placed in the paged editor, driven through FloatingObjects and
 * real mouse and key events. ObjectTest adds helpers that insert a generated picture file, list
 * picture and box entries, repaginate before reading screen rectangles, and drag with the mouse.
 * Most tests install long dummy paragraphs, place the caret, insert an object, and run a command.
 * They then compare document snapshots, object entries or the image bytes stored in project.extra,
 * and check undo and redo. The later tests cover hit-testing order, the clipboard, save and
 * reload, and the box editor's HTML loading.
 */
#include "editing_fixture.h"
#include "support/picture_bytes.h"

#include "editor/clipboard.h"
#include "editor/floating_objects.h"
#include "editor/text_box_editor.h"
#include "common/errors.h"
#include "layout/book_layout.h"
#include "model/text_formats.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>

#include <set>

using namespace ombrine;
using test::EditingTest;

namespace {

// Stored picture bytes are checked against this prefix, whatever format the source file had.
const QByteArray PNG_SIGNATURE("\x89PNG\r\n\x1a\n", 8);

// A PNG whose header claims 40000 × 40000 pixels.
const QByteArray HUGE_HEADER = QByteArray::fromHex(
    "89504e470d0a1a0a0000000d49484452"
    "00009c4000009c400806000000510c0e"
    "0500000011494441547801" "9c636018"
    "05a360140c770000" "03e80001b3a6d346"
    "0000000049454e44ae426082");

// The QFile closes when it leaves scope, so the bytes are on disk before the returned path is
// used.
QString write(QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

class ObjectTest : public EditingTest
{
protected:
    FloatingObjects &objects() { return editor->objects(); }

    // Entries with the picture flag set; boxes() returns the others.
    std::vector<ObjectEntry> pictures()
    {
        std::vector<ObjectEntry> found;
        for (const ObjectEntry &entry : objects().objects()) {
            if (entry.picture)
                found.push_back(entry);
        }
        return found;
    }

    std::vector<ObjectEntry> boxes()
    {
        std::vector<ObjectEntry> found;
        for (const ObjectEntry &entry : objects().objects()) {
            if (!entry.picture)
                found.push_back(entry);
        }
        return found;
    }

    // Inserts a picture file and returns the new picture's entry.
    ObjectEntry insert_picture(int width = 300, int height = 200, const char *format = "PNG")
    {
        // The names already present are recorded first. The new picture is the first entry whose
        // name is not among them, so this works when pictures already exist. If nothing new
        // appears, the test fails and an empty entry is returned.
        const QString path = write(
            dir, QStringLiteral("picture.%1").arg(format), test::picture_bytes(format, Qt::darkCyan, width, height));
        std::set<QString> before;
        for (const ObjectEntry &entry : pictures())
            before.insert(entry.image.name());
        EXPECT_TRUE(objects().insert_image(path));
        for (const ObjectEntry &entry : pictures()) {
            if (!before.count(entry.image.name()))
                return entry;
        }
        ADD_FAILURE() << "no picture inserted";
        return {};
    }

    QRectF rect_of(const ObjectEntry &entry)
    {
        // Repaginates first, so the rectangle reflects the latest command. An object with no
        // screen rectangle fails the test and yields an empty rectangle.
        editor->repaginate();
        const std::optional<QRectF> rect = objects().screen_rect(entry);
        EXPECT_TRUE(rect.has_value());
        return rect.value_or(QRectF());
    }

    void click(QPointF point) { QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, point.toPoint()); }
    void drag(QPointF from, QPointF to)
    {
        QWidget *viewport = editor->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, from.toPoint());
        // The move to the midpoint gives the editor a motion event between press and release, not
        // a single jump.
        QTest::mouseMove(viewport, ((from + to) / 2).toPoint());
        QTest::mouseMove(viewport, to.toPoint());
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to.toPoint());
    }

    std::vector<Json> paragraphs(int count, int words = 60)
    {
        std::vector<Json> blocks;
        std::string text;
        // The first word is "Harbour", followed by words-1 copies of " quay lamps". The default 60
        // makes each paragraph wrap over several lines.
        for (int i = 0; i < words; ++i)
            text += i ? " quay lamps" : "Harbour";
        for (int i = 0; i < count; ++i)
            blocks.push_back(test::paragraph(text));
        return blocks;
    }

    QTemporaryDir dir;
};

// Source pixel size and format, with the size the inserted picture is expected to show.
struct InsertCase
{
    const char *name;
    int width, height;
    const char *format;
    double shown_width, shown_height;
};

class InsertedPicture : public ObjectTest, public ::testing::WithParamInterface<InsertCase>
{
};

TEST_P(InsertedPicture, ShrinksToTheBodyWidthNeverGrowsAndIsStoredAsPng)
{
    install({ test::paragraph("Before") });
    place(0, 6);
    const InsertCase &c = GetParam();
    // The caret sits at the end of "Before", so the picture goes after the text.
    const ObjectEntry picture = insert_picture(c.width, c.height, c.format);
    EXPECT_NEAR(picture.image.width(), c.shown_width, 0.01);
    EXPECT_NEAR(picture.image.height(), c.shown_height, 0.01);
    const std::optional<QString> id = image_id_from_resource(picture.image.name());
    ASSERT_TRUE(id);
    // The picture's resource name yields its id, and the id names the stored bytes in
    // project.extra.
    const QByteArray stored = editor->project.extra.at(image_extra_name(id->toStdString()));
    EXPECT_TRUE(stored.startsWith(PNG_SIGNATURE));
    // After the text, the picture takes its own block, then an empty block follows for typing.
    EXPECT_EQ(test::texts(*editor->document), (std::vector<QString> { "Before", QString(OBJECT_REPLACEMENT), "" }));
    EXPECT_EQ(editor->cursor.block().blockNumber(), 2) << "typing continues after the picture";
}

// Wide: 2000 × 1000 scaled by 624/2000 = 0.312 gives 624 × 312. Jpeg: 1248 × 300 is halved to 624
// × 150. Narrow: 300 × 200 is under 624 wide and stays as it is. The names double as test
// suffixes.
INSTANTIATE_TEST_SUITE_P(Sizes, InsertedPicture,
    ::testing::Values(InsertCase { "Wide", 2000, 1000, "PNG", 624, 312 },
        InsertCase { "Narrow", 300, 200, "PNG", 300, 200 }, InsertCase { "Jpeg", 1248, 300, "JPG", 624, 150 }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ObjectTest, PictureInsertedMidParagraphSplitsItIntoThreeBlocksInOneUndoStep)
{
    install({ test::paragraph("Hello world") });
    // Offset 5 falls between "Hello" and " world".
    place(0, 5);
    insert_picture();
    EXPECT_EQ(test::texts(*editor->document),
        (std::vector<QString> { "Hello", QString(OBJECT_REPLACEMENT), " world" }));
    std::set<QString> ids;
    for (QTextBlock block = editor->document->begin(); block.isValid(); block = block.next())
        ids.insert(block.blockFormat().stringProperty(BLOCK_ID));
    EXPECT_EQ(ids.size(), 3u) << "every paragraph has its own id";
    // A single undo must bring back the one original paragraph.
    editor->undo();
    EXPECT_EQ(test::texts(*editor->document), (std::vector<QString> { "Hello world" }));
}

struct CaretPlace
{
    const char *name;
    int caret;
    std::vector<QString> texts;
};

class PictureBesideText : public ObjectTest, public ::testing::WithParamInterface<CaretPlace>
{
};

// The writer's words keep their paragraph's indent and id wherever the picture
// lands; only an empty paragraph to type into takes the plain settings.
TEST_P(PictureBesideText, LeavesNoEmptyParagraphAndTheTextKeepsItsSettings)
{
    // Non-default indent and spacing, so the check below can tell kept settings from plain ones.
    install({ test::paragraph("Hello world", { { "paragraph", { { "firstLine", 720 }, { "after", 240 } } } }) });
    const QTextBlockFormat before = editor->document->firstBlock().blockFormat();
    place(0, GetParam().caret);
    insert_picture();
    EXPECT_EQ(test::texts(*editor->document), GetParam().texts);
    std::set<QString> ids;
    bool original_id_kept = false;
    for (QTextBlock block = editor->document->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        ids.insert(format.stringProperty(BLOCK_ID));
        // At least one resulting block must carry the paragraph's original id.
        original_id_kept |= format.stringProperty(BLOCK_ID) == before.stringProperty(BLOCK_ID);
        if (block.text().isEmpty() || block.text() == QString(OBJECT_REPLACEMENT))
            continue;
        EXPECT_DOUBLE_EQ(format.textIndent(), before.textIndent()) << block.text().toStdString();
        EXPECT_DOUBLE_EQ(format.bottomMargin(), before.bottomMargin()) << block.text().toStdString();
        EXPECT_EQ(format.lineHeightType(), before.lineHeightType()) << block.text().toStdString();
    }
    EXPECT_EQ(ids.size(), GetParam().texts.size()) << "every paragraph has its own id";
    EXPECT_TRUE(original_id_kept);
    editor->undo();
    EXPECT_EQ(test::texts(*editor->document), (std::vector<QString> { "Hello world" }));
}

// At the start the picture goes before the text with no empty paragraph; at the end an empty
// paragraph follows it for typing.
INSTANTIATE_TEST_SUITE_P(Carets, PictureBesideText,
    ::testing::Values(CaretPlace { "AtTheStart", 0, { QString(OBJECT_REPLACEMENT), "Hello world" } },
        CaretPlace { "InTheMiddle", 5, { "Hello", QString(OBJECT_REPLACEMENT), " world" } },
        CaretPlace { "AtTheEnd", 11, { "Hello world", QString(OBJECT_REPLACEMENT), "" } }),
    [](const auto &info) { return std::string(info.param.name); });

struct BadFile
{
    const char *name;
    // A function, so each instance builds its bytes when the test runs.
    std::function<QByteArray()> bytes;
};

class BadPicture : public ObjectTest, public ::testing::WithParamInterface<BadFile>
{
};

TEST_P(BadPicture, IsRefusedWithTheWritersMessageAndNothingChanges)
{
    install({ test::paragraph("Untouched") });
    const auto before = test::snapshot(*editor->document);
    const auto extra = editor->project.extra;
    const QString path = write(dir, QStringLiteral("bad.png"), GetParam().bytes());
    // A return without an exception fails the test. The UserError's message is checked exactly.
    try {
        objects().insert_image(path);
        FAIL() << "no error";
    } catch (const UserError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("The selected file could not be read as an image."));
    }
    // Neither the document nor the stored extras may change when the file is refused.
    EXPECT_EQ(test::snapshot(*editor->document), before);
    EXPECT_EQ(editor->project.extra, extra);
}

// Truncated keeps only the first 60 bytes of a valid 400 × 400 PNG.
INSTANTIATE_TEST_SUITE_P(Files, BadPicture,
    ::testing::Values(BadFile { "NotAPicture", [] { return QByteArray("plain words, not pixels"); } },
        BadFile { "Truncated", [] { return test::picture_bytes("PNG", Qt::darkCyan, 400, 400).left(60); } },
        BadFile { "AbsurdHeader", [] { return HUGE_HEADER; } },
        BadFile { "Empty", [] { return QByteArray(); } }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ObjectTest, ObjectsGoneByUndoOrDeletionClearTheirSelectionInsteadOfNamingTheirNeighbour)
{
    // Regression for issue 16: a selection kept as a bare position.
    install({ test::paragraph("x") });
    // Two 20 × 20 images are inserted straight through a cursor, each backed by its own resource,
    // at positions 0 and 1.
    QTextCursor cursor(editor->document);
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (const char *id : { "ombrine-image://a", "ombrine-image://b" }) {
        editor->document->addResource(QTextDocument::ImageResource, QUrl(id), image);
        QTextImageFormat format;
        format.setName(QString::fromLatin1(id));
        cursor.insertImage(format);
    }
    objects().select_image(0);
    ASSERT_TRUE(objects().selected_image());
    QTextCursor remove(editor->document);
    remove.setPosition(0);
    remove.setPosition(1, QTextCursor::KeepAnchor);
    remove.removeSelectedText(); // "b" now stands where "a" was
    // Removing the first image moves the second into position 0, yet the selection must not pass
    // to it.
    EXPECT_FALSE(objects().selected_image());
    const auto before = test::snapshot(*editor->document);
    // With nothing selected, delete refuses and leaves the document as it was.
    EXPECT_FALSE(objects().delete_selected_image());
    EXPECT_EQ(test::snapshot(*editor->document), before);

    const ObjectEntry inserted = insert_picture();
    // Selecting the picture, then undoing its insertion, must also clear the selection.
    objects().select_image(inserted.position);
    editor->undo();
    EXPECT_FALSE(objects().selected_image());
}

TEST_F(ObjectTest, CommandsOnObjectsAreOneUndoStepEach)
{
    install(paragraphs(3));
    place(1, 0);
    const ObjectEntry picture = insert_picture();
    objects().insert_text_box();
    objects().finish_text_box_edit();
    // Positions are read once, after both objects exist. Undo and redo of each command must leave
    // them where they were.
    const int box = boxes().front().position;
    const int image = pictures().front().position;
    // Undo moves the caret, which drops an object selection: each command
    // selects its object first.
    const auto picture_command = [&](std::function<bool()> command) {
        // command is copied into the returned lambda; image and box are read by reference when it
        // runs.
        return [&, command] {
            objects().select_image(image);
            return command();
        };
    };
    const auto box_command = [&](std::function<bool()> command) {
        return [&, command] {
            objects().select_text_box(box);
            return command();
        };
    };
    // The commands run in this order on one picture and one box, so each starts from the state the
    // previous one left after redo. The deletes come last.
    const std::vector<std::pair<const char *, std::function<bool()>>> commands = {
        { "layout square", picture_command([&] { return objects().set_selected_image_layout("square"); }) },
        { "bring forward", picture_command([&] { return objects().change_selected_image_z(1); }) },
        { "properties",
            picture_command([&] { return objects().set_selected_image_properties(150, 90, "Harbour at dusk"); }) },
        { "inline again", picture_command([&] { return objects().set_selected_image_layout("inline"); }) },
        { "align right", picture_command([&] { return objects().align_selected_image(Qt::AlignRight); }) },
        { "box layout", box_command([&] { return objects().set_selected_text_box_layout("topbottom"); }) },
        { "box backward", box_command([&] { return objects().change_selected_text_box_z(-1); }) },
        { "box properties", box_command([&] {
             return objects().set_selected_text_box_properties({ { "width", 200 }, { "fillColor", nullptr } });
         }) },
        { "delete box", box_command([&] { return objects().delete_selected_text_box(); }) },
        { "delete picture", picture_command([&] { return objects().delete_selected_image(); }) },
    };
    Q_UNUSED(picture);
    // Each command must return true and change the snapshot. One undo must restore the exact
    // earlier snapshot, and redo the exact later one.
    for (const auto &[name, run] : commands) {
        const auto before = test::snapshot(*editor->document);
        ASSERT_TRUE(run()) << name;
        const auto after = test::snapshot(*editor->document);
        EXPECT_NE(after, before) << name;
        editor->undo();
        EXPECT_EQ(test::snapshot(*editor->document), before) << name;
        editor->redo();
        EXPECT_EQ(test::snapshot(*editor->document), after) << name;
        // A delete is undone again, so later commands still find their object.
        if (std::string_view(name).starts_with("delete"))
            editor->undo();
    }
    // In read-only mode even a selected picture refuses a layout change.
    editor->read_only = true;
    objects().select_image(image);
    EXPECT_FALSE(objects().set_selected_image_layout("front")) << "read-only";
}

TEST_F(ObjectTest, SwitchingToSquareKeepsThePictureWhereItIsAndTextWrapsAroundIt)
{
    install(paragraphs(6));
    place(1, 0);
    const ObjectEntry picture = insert_picture(240, 160);
    objects().select_image(picture.position);
    const QRectF inline_rect = rect_of(picture);
    ASSERT_TRUE(objects().set_selected_image_layout("square"));
    const ObjectEntry floating = *objects().selected_image();
    const QRectF floating_rect = rect_of(floating);
    // Changing to square must not move the picture: its new floating rectangle matches the inline
    // one within half a pixel.
    EXPECT_NEAR(floating_rect.left(), inline_rect.left(), 0.5);
    EXPECT_NEAR(floating_rect.top(), inline_rect.top(), 0.5);
    EXPECT_NEAR(floating_rect.width(), 240, 0.01);
    EXPECT_EQ(editor->page_layout->engine(), BookLayout::Engine::Flow);
    // Going back to inline keeps the 240 × 160 size.
    ASSERT_TRUE(objects().set_selected_image_layout("inline"));
    EXPECT_NEAR(objects().selected_image()->image.width(), 240, 0.01);
    EXPECT_NEAR(objects().selected_image()->image.height(), 160, 0.01);
}

TEST_F(ObjectTest, DraggedPictureStopsAtThePageEdgeMovesToAnotherPageAndUndoesInOneStep)
{
    install(paragraphs(40));
    editor->set_zoom(50); // two pages on screen
    place(1, 0);
    const ObjectEntry inserted = insert_picture(200, 150);
    objects().select_image(inserted.position);
    // The picture floats in front of the text, so it can be dragged freely.
    ASSERT_TRUE(objects().set_selected_image_layout("front"));
    editor->verticalScrollBar()->setValue(0);
    const auto before = test::snapshot(*editor->document);

    QRectF rect = rect_of(*objects().selected_image());
    const QRectF page = editor->page_rect(0);
    // The drop is 150 px past the page's right edge. The picture's x is held at page width − 200,
    // its own width, so its right edge meets the page edge and it stays on page 0.
    drag(rect.center(), QPointF(page.right() + 150, rect.center().y()));
    QTextImageFormat format = objects().selected_image()->image;
    EXPECT_NEAR(format.doubleProperty(IMAGE_FLOAT_X), editor->page_layout->width() - 200, 0.01);
    EXPECT_EQ(format.intProperty(IMAGE_FLOAT_PAGE), 0);

    rect = rect_of(*objects().selected_image());
    const QRectF second = editor->page_rect(1);
    // The drop point on the second page must lie inside the viewport, or the drag would miss it.
    ASSERT_LT(second.top() + 100, editor->viewport()->height());
    // The centre is moved so the picture's top lands 100 screen px below the second page's top. At
    // 50% zoom that is 200 layout units, checked within 2.
    drag(rect.center(), QPointF(second.center().x(), second.top() + 100 + rect.height() / 2));
    format = objects().selected_image()->image;
    EXPECT_EQ(format.intProperty(IMAGE_FLOAT_PAGE), 1);
    EXPECT_NEAR(format.doubleProperty(IMAGE_FLOAT_Y), 200, 2);

    // One undo per drag brings back the snapshot from before both.
    editor->undo();
    editor->undo();
    EXPECT_EQ(test::snapshot(*editor->document), before);
}

TEST_F(ObjectTest, ResizingKeepsTheAspectRatioAndTheBoxStopsAt48)
{
    install(paragraphs(2));
    place(1, 0);
    const ObjectEntry picture = insert_picture(300, 150);
    objects().select_image(picture.position);
    QRectF rect = rect_of(picture);
    // 300 × 150 dragged 100 px left narrows to 200. The height follows the 2:1 ratio to 100, not
    // the 40 px downward part of the drag.
    drag(rect.bottomRight(), rect.bottomRight() + QPointF(-100, 40));
    EXPECT_NEAR(objects().selected_image()->image.width(), 200, 0.5);
    EXPECT_NEAR(objects().selected_image()->image.height(), 100, 0.5);

    objects().insert_text_box();
    objects().finish_text_box_edit();
    const ObjectEntry box = boxes().front();
    rect = rect_of(box);
    // Shrinking a box by 400 px each way stops at 48 × 36.
    drag(rect.bottomRight(), rect.bottomRight() - QPointF(400, 400));
    const Json map = objects().selected_text_box()->box;
    EXPECT_EQ(map["width"].get<double>(), 48);
    EXPECT_EQ(map["height"].get<double>(), 36);
    editor->undo();
    // One undo restores the box's default width.
    EXPECT_EQ(objects().selected_text_box()->box["width"].get<double>(), FloatingObjects::BOX_WIDTH);
}

TEST_F(ObjectTest, TypedLetterOpensTheBoxEditorEscapeDiscardsAndClickingAwayStores)
{
    install(paragraphs(2));
    place(0, 0);
    // Inserting a box opens its editor at once. Escape closes the editor but leaves the box
    // selected.
    ASSERT_TRUE(objects().insert_text_box());
    ASSERT_TRUE(objects().editing_text_box());
    QTest::keyClick(objects().text_box_editor(), Qt::Key_Escape);
    EXPECT_FALSE(objects().editing_text_box());
    ASSERT_TRUE(objects().selected_text_box());

    editor->setFocus();
    // With the box selected, a typed letter opens the editor and becomes its first character, so
    // "ello" completes "Hello".
    type(QStringLiteral("H"));
    ASSERT_TRUE(objects().editing_text_box());
    QTest::keyClicks(objects().text_box_editor(), QStringLiteral("ello"));
    EXPECT_EQ(objects().text_box_editor()->toPlainText(), QStringLiteral("Hello"));
    QTest::keyClick(objects().text_box_editor(), Qt::Key_Escape);
    EXPECT_EQ(boxes().front().box.value("text", ""), "") << "Escape discards the whole edit";

    editor->setFocus();
    type(QStringLiteral("Q"));
    QTest::keyClicks(objects().text_box_editor(), QStringLiteral("uay"));
    const QRectF box = rect_of(boxes().front());
    // The click lands 120 px below the box's bottom-left corner, away from it. This stores the
    // edit and clears the box selection.
    click(box.bottomLeft() + QPointF(10, 120));
    EXPECT_FALSE(objects().editing_text_box());
    EXPECT_FALSE(objects().selected_text_box());
    EXPECT_EQ(boxes().front().box.value("text", ""), "Quay");
    // The stored text goes away with a single undo.
    editor->undo();
    EXPECT_EQ(boxes().front().box.value("text", ""), "") << "one undo step";
}

TEST_F(ObjectTest, SnapshotsCarryAnOpenBoxEditWithoutClosingIt)
{
    install(paragraphs(1));
    objects().insert_text_box();
    QTest::keyClicks(objects().text_box_editor(), QStringLiteral("Lamps"));
    // The box edit is read while the editor is still open.
    const std::optional<BoxEdit> edit = objects().open_box_edit();
    ASSERT_TRUE(edit);
    Project captured = capture(*editor->document, editor->project);
    const Json block_before = captured.blocks.front();
    // Writing the edit into a captured project puts its text in the first run's textBox and
    // changes that block's revisionId.
    ASSERT_TRUE(store_box_edit(captured, *edit));
    const Json &box = captured.blocks.front()["runs"][0]["textBox"];
    EXPECT_EQ(box["text"], "Lamps");
    EXPECT_NE(captured.blocks.front()["revisionId"], block_before["revisionId"]);
    EXPECT_FALSE(store_box_edit(captured, *edit)) << "nothing differs the second time";
    // Capturing and storing never closes the open editor.
    EXPECT_TRUE(objects().editing_text_box());
}

struct TopmostCase
{
    const char *name;
    const char *picture_layout;
    int picture_z;
    const char *box_layout;
    int box_z;
    bool box_wins;
};

class Topmost : public ObjectTest, public ::testing::WithParamInterface<TopmostCase>
{
};

TEST_P(Topmost, FrontBoxBeatsPicturesThenFrontBeatsBehindThenZThenBox)
{
    const TopmostCase &c = GetParam();
    install(paragraphs(1));
    place(0, 0);
    const ObjectEntry picture = insert_picture(200, 200);
    objects().select_image(picture.position);
    objects().set_selected_image_layout(QString::fromLatin1(c.picture_layout));
    QTextImageFormat format = objects().selected_image()->image;
    // The 200 × 200 picture is placed on page 0 at (100, 100), covering (100, 100) to (300, 300).
    // The box is placed at (150, 150) on the same page.
    format.setProperty(IMAGE_FLOAT_PAGE, 0);
    format.setProperty(IMAGE_FLOAT_X, 100.0);
    format.setProperty(IMAGE_FLOAT_Y, 100.0);
    format.setProperty(IMAGE_Z, c.picture_z);
    objects().write_image(picture.position, format);
    place(0, 0);
    objects().insert_text_box();
    objects().finish_text_box_edit();
    Json box = boxes().front().box;
    box["page"] = 0;
    box["x"] = 150;
    box["y"] = 150;
    box["z"] = c.box_z;
    box["layout"] = c.box_layout;
    objects().write_box(boxes().front().position, box);
    editor->repaginate();
    // The probe is layout point (200, 200) on page 0, scaled by zoom and offset by the page origin
    // into viewport coordinates. It lies inside the picture, 50 units past the box's corner.
    const QPointF point = editor->page_origin(0) + QPointF(200, 200) * editor->zoom;
    const std::optional<ObjectEntry> top = objects().topmost_floating_at(point);
    ASSERT_TRUE(top);
    // The hit test and a real click must agree on which object wins.
    EXPECT_EQ(!top->picture, c.box_wins);
    click(point);
    EXPECT_EQ(objects().selected_text_box().has_value(), c.box_wins);
    EXPECT_EQ(objects().selected_image().has_value(), !c.box_wins);
}

// A front box beats the picture even at lower z, and whether the picture is in front or wrapped. A
// wrapped picture beats a box behind the text despite the box's z of 9. Among objects behind the
// text, higher z wins and a tie goes to the box.
INSTANTIATE_TEST_SUITE_P(Layers, Topmost,
    ::testing::Values(TopmostCase { "FrontBoxOverHigherPicture", "front", 5, "front", 0, true },
        TopmostCase { "FrontBoxOverHigherWrappedPicture", "square", 9, "front", 0, true },
        TopmostCase { "FrontPictureOverBehindBox", "square", 0, "behind", 9, false },
        TopmostCase { "HigherZWinsBehindTheText", "behind", 3, "behind", 1, false },
        TopmostCase { "BoxOverPictureAtEqualZ", "behind", 1, "behind", 1, true }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ObjectTest, CopiedFloatingPicturePastesInlineAtItsFloatingSizeAsPngUnderANewId)
{
    install(paragraphs(2));
    place(1, 0);
    const ObjectEntry picture = insert_picture(300, 300);
    objects().select_image(picture.position);
    objects().set_selected_image_layout("front");
    // The copied picture is floating and resized to 180 × 120 with alt text.
    objects().set_selected_image_properties(180, 120, "Lamp post");
    ASSERT_TRUE(objects().copy_selected_image());
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // The clipboard carries the editor's own picture metadata and a plain image.
    ASSERT_TRUE(data->hasFormat(IMAGE_MIME));
    ASSERT_TRUE(data->hasImage());

    // The paste lands in block 0, ahead of the original in block 1, and the test takes it as the
    // first entry.
    place(0, 3);
    ASSERT_TRUE(editor->paste());
    const std::vector<ObjectEntry> all = pictures();
    ASSERT_EQ(all.size(), 2u);
    const ObjectEntry &pasted = all.front();
    EXPECT_FALSE(pasted.floating());
    EXPECT_NEAR(pasted.image.width(), 180, 0.01);
    EXPECT_NEAR(pasted.image.height(), 120, 0.01);
    EXPECT_EQ(pasted.image.stringProperty(IMAGE_ALT_TEXT), QStringLiteral("Lamp post"));
    // The pasted picture gets a resource name of its own, not the original's.
    EXPECT_NE(pasted.image.name(), picture.image.name());

    // Bytes in another format are kept as PNG.
    QMimeData jpeg;
    // A hand-built payload: metadata with a small size and JPEG bytes. After the paste, every
    // stored picture must begin with the PNG signature.
    jpeg.setData(IMAGE_MIME, R"({"version":1,"width":40,"height":30,"alignment":4,"altText":""})");
    jpeg.setData(IMAGE_BYTES_MIME, test::picture_bytes("JPG", Qt::darkCyan, 80, 60));
    ASSERT_TRUE(editor->paste(&jpeg));
    for (const ObjectEntry &entry : pictures()) {
        const QString id = *image_id_from_resource(entry.image.name());
        EXPECT_TRUE(editor->project.extra.at(image_extra_name(id.toStdString())).startsWith(PNG_SIGNATURE));
    }
    // A payload whose bytes are no picture falls through to the ordinary paste.
    QMimeData broken;
    broken.setData(IMAGE_MIME, "{}");
    broken.setData(IMAGE_BYTES_MIME, HUGE_HEADER);
    broken.setText(QStringLiteral("plain"));
    const size_t count = pictures().size();
    // The paste still succeeds through the plain text, and no picture is added.
    EXPECT_TRUE(editor->paste(&broken));
    EXPECT_EQ(pictures().size(), count);
}

TEST_F(ObjectTest, KeysDeleteTheSelectedObjectAndDoubleClickOpensABox)
{
    install(paragraphs(2));
    place(1, 0);
    const ObjectEntry picture = insert_picture();
    objects().select_image(picture.position);
    // With a picture selected, Backspace removes it and leaves the caret where the picture stood.
    key(Qt::Key_Backspace);
    EXPECT_TRUE(pictures().empty());
    EXPECT_EQ(editor->cursor.position(), picture.position);

    objects().insert_text_box();
    objects().finish_text_box_edit();
    objects().clear_text_box_selection();
    const QRectF rect = rect_of(boxes().front());
    // A double-click on an unselected box opens its editor.
    QTest::mouseDClick(editor->viewport(), Qt::LeftButton, {}, rect.center().toPoint());
    EXPECT_TRUE(objects().editing_text_box());
    QTest::keyClick(objects().text_box_editor(), Qt::Key_Escape);
    editor->setFocus();
    // After Escape the box stays selected, so Delete from the editor removes it.
    key(Qt::Key_Delete);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(ObjectTest, SavedAndReopenedObjectsComeBackInPlace)
{
    install(paragraphs(30));
    place(2, 0);
    const ObjectEntry picture = insert_picture(320, 200);
    objects().select_image(picture.position);
    objects().set_selected_image_layout("square");
    QTextImageFormat format = objects().selected_image()->image;
    // The picture is moved to page 1 at (300.5, 410) with z 2 and alt text "Quay". A fractional x
    // shows whether coordinates survive the round trip.
    format.setProperty(IMAGE_FLOAT_PAGE, 1);
    format.setProperty(IMAGE_FLOAT_X, 300.5);
    format.setProperty(IMAGE_FLOAT_Y, 410.0);
    format.setProperty(IMAGE_Z, 2);
    format.setProperty(IMAGE_ALT_TEXT, QStringLiteral("Quay"));
    objects().write_image(picture.position, format);
    place(5, 0);
    objects().insert_text_box();
    QTest::keyClicks(objects().text_box_editor(), QStringLiteral("Boxed"));
    objects().finish_text_box_edit();

    const Project saved = capture(*editor->document, editor->project);
    const QString path = dir.filePath(QStringLiteral("objects.omd"));
    // The captured project is saved to the temporary folder and loaded into a second editor. The
    // first editor stays open for comparison.
    safe_save(path, saved);
    auto reopened = make_editor();
    install_project(load(path), reopened.get());
    std::vector<ObjectEntry> before = objects().objects();
    std::vector<ObjectEntry> after = reopened->objects().objects();
    ASSERT_EQ(after.size(), before.size());
    // Entries are compared pairwise by index: same position, layout and z.
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].position, before[i].position);
        EXPECT_EQ(after[i].layout(), before[i].layout());
        EXPECT_EQ(after[i].z(), before[i].z());
        if (after[i].picture) {
            const auto a = reopened->page_layout->floating_image_geometry(after[i].position, after[i].image);
            const auto b = editor->page_layout->floating_image_geometry(before[i].position, before[i].image);
            // The geometry's first member must match exactly; x and width must agree within 0.1.
            EXPECT_EQ(a.first, b.first);
            EXPECT_NEAR(a.second.x(), b.second.x(), 0.1);
            EXPECT_NEAR(a.second.width(), b.second.width(), 0.1);
            EXPECT_EQ(after[i].image.stringProperty(IMAGE_ALT_TEXT), QStringLiteral("Quay"));
        } else {
            // A box's whole JSON record must come back unchanged.
            EXPECT_EQ(after[i].box, before[i].box);
        }
    }
}

} // namespace

namespace {

TEST(TextBoxEditorField, HtmlFromARecordNeverFetchesAFile)
{
    QTemporaryDir dir;
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString path = dir.filePath(QStringLiteral("secret.png"));
    ASSERT_TRUE(red.save(path));
    const QUrl url = QUrl::fromLocalFile(path);
    const Json box
        = { { "id", "b" }, { "html", "<p>Lamps <img src=\"" + url.toString().toStdString() + "\"/></p>" } };
    QWidget parent;
    // The parent widget gives the field a window to be shown in.
    TextBoxEditor field(box, QFont(), &parent);
    field.show();
    EXPECT_TRUE(field.toPlainText().startsWith(QStringLiteral("Lamps")));
    // The text loads, yet the field's document holds nothing for the file's URL, so the image was
    // not read from disk.
    EXPECT_FALSE(field.document()->resource(QTextDocument::ImageResource, url).isValid());
    EXPECT_FALSE(field.edited()) << "opening a box is not an edit";
}

} // namespace
