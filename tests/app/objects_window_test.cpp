/*
 * Tests floating objects in the main window: inserting pictures and the message shown when one
 * fails, the image toolbar row, the image and text box property dialogs, saving an open text box
 * edit, and a Word export and import round trip of object positions. File pickers, modal dialogs
 * and save paths are answered from the prompter's open_names, dialogs and save_names queues; each
 * use takes the next entry. placed_objects lays out a project independently of the window so
 * placements before and after the round trip can be compared.
 */
#include "app_fixture.h"
#include "support/picture_bytes.h"

#include "app/command_toolbar.h"
#include "app/docx_page_anchors.h"
#include "app/document_session.h"
#include "editor/floating_objects.h"
#include "editor/text_box_editor.h"
#include "export/docx_writer.h"
#include "importers/docx_import.h"
#include "layout/book_layout.h"
#include "layout/object_scan.h"
#include "model/format_properties.h"
#include "model/manuscript_hooks.h"
#include "model/mapping.h"
#include "model/package.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QScrollArea>
#include <QToolButton>

using namespace ombrine;
using test::WindowTest;

namespace {

// Writes the bytes and returns the path, so a file can be made inside a prompter list in a single
// expression.
QString write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// The index-th child of the given type, in findChildren order, or null when there are fewer; the
// dialog tests rely on that order, such as spin box 0 for width and 1 for height.
template <typename Widget> Widget *field(QDialog &dialog, int index = 0)
{
    const QList<Widget *> all = dialog.findChildren<Widget *>();
    return index < all.size() ? all[index] : nullptr;
}

// The alt-text field is found by its placeholder, since the dialog has more than one line edit.
QLineEdit *alt_field(QDialog &dialog)
{
    for (QLineEdit *edit : dialog.findChildren<QLineEdit *>()) {
        if (edit->placeholderText() == QStringLiteral("Describe the image for accessibility"))
            return edit;
    }
    return nullptr;
}

class ObjectWindowTest : public WindowTest
{
protected:
    // Each test gets a new window, so the object list and prompter queues start out empty.
    void SetUp() override { window = make_window(); }
    PagedEditor &editor() { return *window->editor(); }
    FloatingObjects &objects() { return editor().objects(); }
    std::unique_ptr<MainWindow> window;
};

TEST_F(ObjectWindowTest, InsertImageAsksForAPictureAndWarnsWithTheReason)
{
    QAction *insert = window->command(QStringLiteral("Image…"));
    ASSERT_NE(insert, nullptr);
    ASSERT_TRUE(insert->isEnabled());
    // Two queued files: a good 900 by 300 picture for the first insert and bytes that are not an
    // image for the second.
    prompter.open_names = { write(file("harbour.png"), test::picture_bytes("PNG", Qt::darkGreen, 900, 300)),
        write(file("broken.png"), "no pixels") };
    insert->trigger();
    EXPECT_TRUE(prompter.titles.contains(QStringLiteral("Insert Image")));
    ASSERT_EQ(objects().objects().size(), 1u);
    // A picture wider than the text is scaled down to the page's body width.
    EXPECT_NEAR(objects().objects().front().image.width(), editor().page_layout->body_width(), 0.01);

    insert->trigger();
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Insert Image"));
    // A failed insert shows the general message followed by the reason, and adds nothing.
    EXPECT_EQ(prompter.texts.last(),
        QStringLiteral("Ombrine could not insert that image.\n\nThe selected file could not be read as an image."));
    EXPECT_EQ(objects().objects().size(), 1u);

    // A historical pane takes nothing.
    editor().read_only = true;
    prompter.open_names = { file("harbour.png") };
    // In a read-only pane neither the Text Box nor the Image command adds an object.
    window->command(QStringLiteral("Text Box"))->trigger();
    insert->trigger();
    EXPECT_EQ(objects().objects().size(), 1u);
    // The queued file name is still there, so no file dialog was opened.
    EXPECT_EQ(prompter.open_names.size(), 1u) << "no file dialog in read-only mode";
}

TEST_F(ObjectWindowTest, SelectingAPictureShowsTheImageRowWhoseButtonsChangeIt)
{
    prompter.open_names = { write(file("p.png"), test::picture_bytes("PNG", Qt::darkGreen, 192, 96)) };
    window->command(QStringLiteral("Image…"))->trigger();
    CommandToolbar &toolbar = *window->command_toolbar;
    // With no picture selected, syncing the toolbar hides the image row.
    objects().clear_image_selection();
    window->sync_toolbar();
    EXPECT_FALSE(toolbar.image_toolbar_scroll->isVisibleTo(window.get()));

    objects().select_image(objects().objects().front().position);
    ASSERT_TRUE(toolbar.image_toolbar_scroll->isVisibleTo(window.get()));
    // image_layout_buttons pairs each button with its layout name; the square wrap button is found
    // by that name.
    const auto wrap = std::find_if(toolbar.image_layout_buttons.begin(), toolbar.image_layout_buttons.end(),
        [](const auto &entry) { return entry.second == QLatin1String("square"); });
    ASSERT_NE(wrap, toolbar.image_layout_buttons.end());
    EXPECT_FALSE(wrap->first->isChecked());
    // Clicking it sets the selected picture's layout and leaves the button checked.
    QTest::mouseClick(wrap->first, Qt::LeftButton);
    EXPECT_EQ(objects().selected_image_state()->layout, QStringLiteral("square"));
    EXPECT_TRUE(wrap->first->isChecked());
    EXPECT_TRUE(toolbar.image_forward_button->isEnabled());

    // Deleting from the row removes the picture, and with nothing selected the row hides again.
    QTest::mouseClick(toolbar.image_delete_button, Qt::LeftButton);
    EXPECT_TRUE(objects().objects().empty());
    EXPECT_FALSE(toolbar.image_toolbar_scroll->isVisibleTo(window.get()));
}

TEST_F(ObjectWindowTest, ImagePropertiesDialogResizesWithTheLockedRatioAndKeepsAltTextWhenBlank)
{
    prompter.open_names = { write(file("p.png"), test::picture_bytes("PNG", Qt::darkGreen, 192, 96)) };
    window->command(QStringLiteral("Image…"))->trigger();
    objects().select_image(objects().objects().front().position);
    prompter.dialogs.push_back([](QDialog &dialog) {
        // A 192 by 96 pixel picture shows as 2 by 1 inches, which means 96 pixels per inch.
        EXPECT_EQ(field<QDoubleSpinBox>(dialog, 0)->value(), 2.0);
        EXPECT_EQ(field<QDoubleSpinBox>(dialog, 1)->value(), 1.0);
        // With the ratio locked, a width of 3 inches makes the height 1.5, so the picture becomes
        // 288 by 144 pixels.
        field<QDoubleSpinBox>(dialog, 0)->setValue(3.0);
        EXPECT_EQ(field<QDoubleSpinBox>(dialog, 1)->value(), 1.5);
        alt_field(dialog)->setText(QStringLiteral("Boats at the quay"));
        return int(QDialog::Accepted);
    });
    editor().menu_hooks.image_properties();
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Image Properties - Ombrine"));
    QTextImageFormat format = objects().selected_image()->image;
    EXPECT_NEAR(format.width(), 288, 0.01);
    EXPECT_NEAR(format.height(), 144, 0.01);
    EXPECT_EQ(format.stringProperty(IMAGE_ALT_TEXT), QStringLiteral("Boats at the quay"));

    prompter.dialogs.push_back([](QDialog &dialog) {
        // Unlocking the ratio lets the height change alone: 2 inches gives 192 pixels, and the
        // width stays 288.
        field<QCheckBox>(dialog)->setChecked(false);
        field<QDoubleSpinBox>(dialog, 1)->setValue(2.0);
        // Alt text made only of spaces is treated as blank, so the earlier description is kept.
        alt_field(dialog)->setText(QStringLiteral("  "));
        return int(QDialog::Accepted);
    });
    editor().menu_hooks.image_properties();
    format = objects().selected_image()->image;
    EXPECT_NEAR(format.width(), 288, 0.01);
    EXPECT_NEAR(format.height(), 192, 0.01);
    EXPECT_EQ(format.stringProperty(IMAGE_ALT_TEXT), QStringLiteral("Boats at the quay"));
}

TEST_F(ObjectWindowTest, TextBoxPropertiesDialogSetsBorderFillAndKeepsTheBoxOnItsPage)
{
    window->command(QStringLiteral("Text Box"))->trigger();
    ASSERT_TRUE(objects().editing_text_box());
    objects().finish_text_box_edit();
    Json box = objects().selected_text_box()->box;
    // Moves the box to x 700 so that a wider box would run off the page.
    box["x"] = 700;
    objects().write_box(objects().selected_text_box()->position, box);
    prompter.dialogs.push_back([](QDialog &dialog) {
        QPushButton *border = nullptr;
        for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
            // The border colour button is found by its label, the colour's name.
            if (button->text() == QStringLiteral("#4D5559"))
                border = button;
        }
        EXPECT_NE(border, nullptr) << "the border colour shows its name";
        // Two inches at 96 pixels per inch gives a stored width of 192.
        field<QDoubleSpinBox>(dialog, 0)->setValue(2.0); // width, inches
        field<QDoubleSpinBox>(dialog, 2)->setValue(3.5); // border, points
        field<QCheckBox>(dialog)->setChecked(true); // no fill
        return int(QDialog::Accepted);
    });
    editor().menu_hooks.text_box_properties();
    EXPECT_EQ(prompter.titles.last(), QStringLiteral("Text Box Properties"));
    box = objects().selected_text_box()->box;
    EXPECT_EQ(box["width"].get<double>(), 192);
    EXPECT_EQ(box["borderWidth"].get<double>(), 3.5);
    EXPECT_TRUE(box["fillColor"].is_null());
    // The new width would pass the page edge, so the box is moved left until it ends at the page
    // width.
    EXPECT_EQ(box["x"].get<double>(), editor().page_layout->width() - 192);
}

TEST_F(ObjectWindowTest, SavingStoresAnOpenBoxEditAndAutosaveCarriesIt)
{
    window->command(QStringLiteral("Text Box"))->trigger();
    // Typing in an open box editor marks the session dirty.
    QTest::keyClicks(objects().text_box_editor(), QStringLiteral("Chapter notes"));
    EXPECT_TRUE(window->session->dirty) << "typing in a box is an edit";
    // The snapshot takes the box text from the open editor without closing it.
    const Project snapshot = window->session->snapshot();
    EXPECT_EQ(snapshot.blocks.front()["runs"][0]["textBox"]["text"], "Chapter notes");
    EXPECT_TRUE(objects().editing_text_box()) << "a snapshot leaves the editor open";

    prompter.save_names = { file("boxed.omd") };
    // Saving closes the box editor, and the saved file holds the typed text.
    ASSERT_TRUE(window->session->save(false));
    EXPECT_FALSE(objects().editing_text_box());
    const Project saved = load(file("boxed.omd"));
    EXPECT_EQ(saved.blocks.front()["runs"][0]["textBox"]["text"], "Chapter notes");
}

// Page and rectangle of every floating object in a project, as laid out.
struct Placed
{
    // Zero-based page number the object was laid out on.
    int page;
    // Rectangle from the layout, compared within one pixel after the round trip.
    QRectF rect;
    // Wrap layout: the picture's layout property, or the box's "layout" key, which defaults to
    // "front".
    QString layout;
    // Stacking order; a box without "z" counts as 0.
    int z;
    QString words; // alt text or box text
};

// Fills a new document from the project with the manuscript hooks, lays it out as a book, then
// asks the layout for the page and rectangle of each picture or text box.
std::vector<Placed> placed_objects(const Project &project)
{
    QTextDocument document;
    populate(document, project, manuscript_hooks());
    BookLayout layout(&document, project);
    std::vector<Placed> found;
    for (const AnchoredObject &object : anchored_objects(document)) {
        if (object.picture) {
            const auto [page, rect] = layout.floating_image_geometry(object.position, object.image);
            found.push_back({ page, rect, object.image.stringProperty(IMAGE_LAYOUT), object.image.intProperty(IMAGE_Z),
                object.image.stringProperty(IMAGE_ALT_TEXT) });
        } else {
            const auto [page, rect] = layout.text_box_geometry(object.position, object.box);
            found.push_back({ page, rect, qstr(object.box.value("layout", "front")), object.box.value("z", 0),
                qstr(object.box.value("text", "")) });
        }
    }
    // Export moves objects to their page's paragraph: compare by what they say.
    std::sort(found.begin(), found.end(), [](const Placed &a, const Placed &b) { return a.words < b.words; });
    return found;
}

TEST_F(ObjectWindowTest, WordExportAndImportBringEveryObjectBackInPlace)
{
    // Forty paragraphs make several pages; objects stand on pages 0, 1 and 2.
    std::vector<Json> blocks;
    std::string words;
    for (int i = 0; i < 90; ++i)
        words += i ? " lamps along the quay" : "Harbour";
    for (int i = 0; i < 40; ++i)
        blocks.push_back({ { "id", uid() }, { "type", "paragraph" }, { "runs", Json::array({ { { "text", words } } }) } });
    Project project = new_project("book");
    const std::string picture_id = uid();
    // The picture's bytes are stored in the project's extra entries under images/ and the
    // picture's id, which the image run refers to.
    project.extra["images/" + picture_id] = test::picture_bytes("PNG", Qt::darkGreen, 60, 40);
    blocks[0]["runs"].push_back({ { "image",
        { { "id", picture_id }, { "layout", "square" }, { "page", 2 }, { "x", 300.5 }, { "y", 420 }, { "z", 3 },
            { "floatWidth", 3000 }, { "floatHeight", 2000 }, { "altText", "Harbour lamps" } } } });
    blocks[1]["runs"].push_back({ { "textBox",
        { { "id", uid() }, { "text", "Margin thought" }, { "page", 1 }, { "x", 120 }, { "y", 300 }, { "width", 250 },
            { "height", 90 }, { "z", 1 }, { "layout", "topbottom" } } } });
    blocks[2]["runs"].push_back({ { "textBox",
        { { "id", uid() }, { "text", "Behind" }, { "page", 0 }, { "x", 400 }, { "y", 600 }, { "width", 200 },
            { "height", 80 }, { "z", 0 }, { "layout", "behind" } } } });
    project.blocks = blocks;
    // Sorted by words, the order is "Behind", then "Harbour lamps", then "Margin thought", which
    // is why the indexes below map to pages 0, 2 and 1.
    const std::vector<Placed> before = placed_objects(project);
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[0].page, 0); // "Behind"
    EXPECT_EQ(before[1].page, 2); // the picture
    // "Margin thought" sorts last and stands on page 1.
    EXPECT_EQ(before[2].page, 1);

    ASSERT_TRUE(window->install_project(project, std::nullopt, false));
    prompter.save_names = { file("objects.docx") };
    window->command(QStringLiteral("Microsoft Word (.docx)…"))->trigger();
    // If the export fails, the prompter's messages are printed to show why.
    ASSERT_TRUE(QFileInfo::exists(file("objects.docx"))) << prompter.texts.join(" | ").toStdString();

    // The exported file is imported and laid out the same way; each object must come back on the
    // same page, within a pixel, with its layout, z and words unchanged.
    const std::vector<Placed> after = placed_objects(import_docx(file("objects.docx")).project);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i].words.toStdString());
        EXPECT_EQ(after[i].page, before[i].page);
        EXPECT_NEAR(after[i].rect.x(), before[i].rect.x(), 1);
        EXPECT_NEAR(after[i].rect.y(), before[i].rect.y(), 1);
        EXPECT_NEAR(after[i].rect.width(), before[i].rect.width(), 1);
        EXPECT_NEAR(after[i].rect.height(), before[i].rect.height(), 1);
        EXPECT_EQ(after[i].layout, before[i].layout);
        EXPECT_EQ(after[i].z, before[i].z);
        EXPECT_EQ(after[i].words, before[i].words);
    }
}

} // namespace
