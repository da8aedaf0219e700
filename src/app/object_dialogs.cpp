/*
 * Provides the property dialogs for the editor's selected picture and text box, the image insert
 * command, and the hookup of both dialogs to the editor's object menus. Each dialog reads the
 * selection's current values, shows sizes in inches in a FormDialog run through the Prompter, and
 * on acceptance writes pixels back through FloatingObjects. Either dialog returns false without
 * opening when nothing suitable is selected or the editor is read-only. ColourButton keeps an
 * optional colour, with an invalid colour standing for transparent, and reports a user's pick
 * through its picked callback.
 */
#include "app/object_dialogs.h"

#include "app/form_dialog.h"
#include "app/prompter.h"

#include "common/errors.h"
#include "editor/floating_objects.h"
#include "editor/paged_editor.h"
#include "model/format_properties.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace ombrine {
namespace {

// The model stores sizes in pixels and the dialogs show inches, e.g. 288 px / 96 = 3 in.
constexpr double PIXELS_PER_INCH = 96;
// Qt file dialog filter syntax: entries are separated by ";;", the first being the default.
const char *const IMAGE_FILTER = "Images (*.png *.jpg *.jpeg *.webp);;PNG Images (*.png);;JPEG Images (*.jpg "
                                 "*.jpeg);;WebP Images (*.webp)";

// Yields the fallback when member_or_null finds nothing or the value is not a number, so a string
// "12" still gives the fallback.
double number(const Json &map, std::string_view key, double fallback)
{
    const Json *value = member_or_null(map, key);
    return value && value->is_number() ? value->get<double>() : fallback;
}

// A button that shows a colour by name on the colour itself and picks another.
class ColourButton : public QPushButton
{
public:
    ColourButton(const QColor &colour, const QString &title, Prompter &prompter)
        : m_colour(colour)
    {
        setMinimumHeight(30);
        // The prompter is captured by reference, so it must outlive the button; the dialog opens
        // on white when the current colour is transparent.
        connect(this, &QPushButton::clicked, this, [this, title, &prompter] {
            QColorDialog dialog(m_colour.isValid() ? m_colour : QColor(Qt::white), this);
            dialog.setWindowTitle(title);
            // Only an accepted dialog with a valid pick changes the colour, and picked runs after
            // set_colour so the callback already sees the new colour.
            if (prompter.run(dialog) == QDialog::Accepted && dialog.selectedColor().isValid()) {
                set_colour(dialog.selectedColor());
                if (picked)
                    picked();
            }
        });
        set_colour(colour);
    }

    QColor colour() const { return m_colour; }
    void set_colour(const QColor &colour)
    {
        m_colour = colour;
        // An invalid colour means transparent: the label says so and the style sheet is cleared
        // back to the default look.
        if (!colour.isValid()) {
            setText(QStringLiteral("Transparent"));
            setStyleSheet({});
            return;
        }
        setText(colour.name().toUpper());
        // Label text is white on dark swatches (HSL lightness under 128) and black otherwise, e.g.
        // #303633 has lightness (54+48)/2 = 51, so white.
        const QString ink = colour.lightness() < 128 ? QStringLiteral("#ffffff") : QStringLiteral("#000000");
        setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; }").arg(colour.name(), ink));
    }
    // Runs only after a pick in the dialog, never on a plain set_colour call.
    std::function<void()> picked;

private:
    QColor m_colour;
};

} // namespace

bool image_properties_dialog(PagedEditor &editor, Prompter &prompter, QWidget *parent)
{
    FloatingObjects &objects = editor.objects();
    const std::optional<ObjectEntry> picture = objects.selected_image();
    if (!picture || editor.read_only)
        return false;
    const QTextImageFormat &format = picture->image;
    // Starting size per axis: the stored float size if the picture floats and it is positive, else
    // the displayed size if it exceeds FLOATING_ANCHOR_SIZE, else 96 px, so an unsized inline
    // picture opens at 1 in.
    const auto start = [&](int floating, double displayed) {
        const double value = picture->floating() ? format.doubleProperty(floating) : 0;
        return value > 0 ? value : displayed > FLOATING_ANCHOR_SIZE ? displayed : PIXELS_PER_INCH;
    };
    const double width = start(IMAGE_FLOAT_WIDTH, format.width()) / PIXELS_PER_INCH;
    const double height = start(IMAGE_FLOAT_HEIGHT, format.height()) / PIXELS_PER_INCH;
    // The ratio is fixed from the starting size, e.g. 4 in by 2 in gives 2, so with the lock on
    // typing width 3 sets height 1.5.
    const double ratio = height > 0 ? width / height : 1;

    FormDialog dialog(QStringLiteral("Image Properties - Ombrine"), parent);
    QDoubleSpinBox *width_field = number_field(0.05, 100, 2, 0.1, QStringLiteral(" in"), width);
    QDoubleSpinBox *height_field = number_field(0.05, 100, 2, 0.1, QStringLiteral(" in"), height);
    auto *lock = new QCheckBox(QStringLiteral("Lock aspect ratio"));
    lock->setChecked(true);
    auto *alt = new QLineEdit;
    alt->setPlaceholderText(QStringLiteral("Describe the image for accessibility"));
    alt->setText(format.stringProperty(IMAGE_ALT_TEXT));
    // Blocking the target's signals keeps its own valueChanged from firing and recomputing the
    // field just edited.
    const auto follow = [lock](QDoubleSpinBox *target, double value) {
        if (!lock->isChecked())
            return;
        const QSignalBlocker blocker(target);
        target->setValue(value);
    };
    QObject::connect(width_field, &QDoubleSpinBox::valueChanged, &dialog,
        [=](double value) { follow(height_field, value / ratio); });
    QObject::connect(height_field, &QDoubleSpinBox::valueChanged, &dialog,
        [=](double value) { follow(width_field, value * ratio); });
    dialog.form()->addRow(QStringLiteral("Width"), width_field);
    dialog.form()->addRow(QStringLiteral("Height"), height_field);
    dialog.form()->addRow(QString(), lock);
    dialog.form()->addRow(QStringLiteral("Alt text"), alt);
    dialog.form()->addRow(new QLabel(QStringLiteral("Size is the displayed size in the document.")));
    // A cancelled dialog writes nothing.
    if (!dialog.finish(prompter))
        return false;
    // Converts both fields back to pixels; the result is whatever FloatingObjects reports about
    // applying them.
    return objects.set_selected_image_properties(
        width_field->value() * PIXELS_PER_INCH, height_field->value() * PIXELS_PER_INCH, alt->text());
}

bool text_box_properties_dialog(PagedEditor &editor, Prompter &prompter, QWidget *parent)
{
    FloatingObjects &objects = editor.objects();
    const std::optional<ObjectEntry> box = objects.selected_text_box();
    if (!box || editor.read_only)
        return false;
    const Json &map = box->box;
    const Json *fill = member_or_null(map, "fillColor");
    // Transparent only when fillColor is present but unusable: null, not a string, empty or
    // unparsable. A missing key is not transparent.
    const bool transparent = map.contains("fillColor")
        && (!fill || !fill->is_string() || fill->get<std::string>().empty() || !QColor(qstr(fill->get<std::string>())).isValid());
    // A present, parsable string gives its colour; a missing key falls back to white.
    const QColor fill_colour = transparent ? QColor()
        : fill && fill->is_string()        ? QColor(qstr(fill->get<std::string>()))
                                           : QColor(QStringLiteral("#ffffff"));
    const Json *border = member_or_null(map, "borderColor");
    // A missing or unparsable border colour falls back to #4d5559.
    QColor border_colour = border && border->is_string() ? QColor(qstr(border->get<std::string>())) : QColor();
    if (!border_colour.isValid())
        border_colour = QColor(QStringLiteral("#4d5559"));

    FormDialog dialog(QStringLiteral("Text Box Properties"), parent);
    // Missing sizes default to 288 by 144 px, which open as 3 by 1.5 in.
    QDoubleSpinBox *width
        = number_field(0.5, 100, 3, 0.25, QStringLiteral(" in"), number(map, "width", 288) / PIXELS_PER_INCH);
    QDoubleSpinBox *height
        = number_field(0.375, 100, 3, 0.25, QStringLiteral(" in"), number(map, "height", 144) / PIXELS_PER_INCH);
    // Border width stays in points as stored, with no conversion; it defaults to 1.
    QDoubleSpinBox *thickness = number_field(0, 12, 1, 0.5, QStringLiteral(" pt"), number(map, "borderWidth", 1.0));
    auto *border_button = new ColourButton(border_colour, QStringLiteral("Border Color"), prompter);
    auto *fill_button = new ColourButton(fill_colour, QStringLiteral("Fill Color"), prompter);
    auto *no_fill = new QCheckBox(QStringLiteral("No fill / transparent"));
    no_fill->setChecked(transparent);
    QDoubleSpinBox *padding = number_field(0, 72, 1, 1, QStringLiteral(" px"), number(map, "padding", 8.0));
    // The colour to restore when No fill is unticked; it starts white if the box was transparent.
    QColor last_fill = fill_colour.isValid() ? fill_colour : QColor(Qt::white);
    // A pick records the new colour and unticks No fill; the toggled handler then reapplies
    // last_fill, which is now the picked colour.
    fill_button->picked = [&] {
        last_fill = fill_button->colour();
        no_fill->setChecked(false);
    };
    // Ticking shows Transparent on the button; unticking brings back last_fill.
    QObject::connect(no_fill, &QCheckBox::toggled, &dialog,
        [&](bool on) { fill_button->set_colour(on ? QColor() : last_fill); });
    dialog.form()->addRow(QStringLiteral("Width"), width);
    dialog.form()->addRow(QStringLiteral("Height"), height);
    dialog.form()->addRow(QStringLiteral("Border thickness"), thickness);
    dialog.form()->addRow(QStringLiteral("Border color"), border_button);
    dialog.form()->addRow(QStringLiteral("Fill color"), fill_button);
    dialog.form()->addRow(QString(), no_fill);
    dialog.form()->addRow(QStringLiteral("Internal padding"), padding);
    if (!dialog.finish(prompter))
        return false;
    // No fill is stored as JSON null, which the reading code above treats as transparent on the
    // next open, because the key is present but is not a string.
    const Json fill_value = no_fill->isChecked() ? Json(nullptr) : Json(sstr(fill_button->colour().name()));
    // Sizes go back in pixels; the colour names are #rrggbb as QColor::name() gives them.
    return objects.set_selected_text_box_properties({ { "width", width->value() * PIXELS_PER_INCH },
        { "height", height->value() * PIXELS_PER_INCH }, { "borderWidth", thickness->value() },
        { "borderColor", sstr(border_button->colour().name()) }, { "fillColor", fill_value },
        { "padding", padding->value() } });
}

void insert_image_command(PagedEditor &editor, Prompter &prompter, QWidget *parent)
{
    if (editor.read_only)
        return;
    const QString path = prompter.open_file_name(
        parent, QStringLiteral("Insert Image"), QDir::homePath(), QString::fromLatin1(IMAGE_FILTER));
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty())
        return;
    // Only UserError is caught and shown in a warning; any other exception propagates.
    try {
        editor.objects().insert_image(path);
    } catch (const UserError &error) {
        prompter.warning(parent, QStringLiteral("Insert Image"),
            QStringLiteral("Ombrine could not insert that image.\n\n") + error.message());
    }
}

void install_object_dialogs(PagedEditor &editor, Prompter &prompter, QWidget *parent)
{
    // The hooks keep a pointer to the editor and a reference to the prompter, so both must outlive
    // the editor's use of its hooks; the dialogs' return values are discarded.
    PagedEditor *target = &editor;
    editor.menu_hooks.image_properties = [target, &prompter, parent] {
        image_properties_dialog(*target, prompter, parent);
    };
    editor.menu_hooks.text_box_properties = [target, &prompter, parent] {
        text_box_properties_dialog(*target, prompter, parent);
    };
}

} // namespace ombrine
