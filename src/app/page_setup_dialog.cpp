/*
 * Builds the page setup form from project settings and turns it back into settings. Lengths are
 * shown in inches but stored in twips (1440 per inch). Each length box keeps the stored JSON value
 * in a "twips" property, so settings() can hand that value back unchanged when the box was not
 * touched. The size combo carries each preset's twips as a QSize. For a book whose trim size
 * matches no preset, it adds a "Current" entry that holds the exact stored pair in a second data
 * role. page_setup() runs the dialog and commits only a result that differs from the current
 * settings.
 */
#include "app/page_setup_dialog.h"

#include "app/document_settings.h"
#include "app/main_window.h"
#include "app/prompter.h"
#include "app/status_texts.h"
#include "common/errors.h"
#include "editor/paged_editor.h"
#include "model/units.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSize>

namespace ombrine {

namespace {

constexpr double TWIPS_PER_INCH = 1440;

// Reads a length in twips, using the fallback when the key is missing or holds anything but a
// number.
double stored(const Json &settings, const char *key, double fallback)
{
    const Json value = value_or(settings, key, Json());
    return value.is_number() ? value.get<double>() : fallback;
}

// The stored twips when the box still shows what it was opened with, so a
// length the writer did not touch never drifts by a rounding.
Json twips_of(const QDoubleSpinBox *box)
{
    if (!changed(box) && box->property("twips").isValid())
        return Json::parse(box->property("twips").toString().toStdString());
    // Otherwise converts the shown inches, rounding half to even: 8.5 in gives 12240 twips, and
    // one step of 0.125 in moves the value by 180.
    return Json(static_cast<long long>(round_half_even(box->value() * TWIPS_PER_INCH)));
}

} // namespace

PageSetupDialog::PageSetupDialog(const Json &settings, bool book, HelpService *help, QWidget *parent)
    : FormDialog(book ? QStringLiteral("Book page setup") : QStringLiteral("Page setup"), parent)
    , m_settings(settings)
{
    set_help(help);
    const double width = stored(settings, "width", 12240);
    const double height = stored(settings, "height", 15840);
    size = new QComboBox;
    const auto add_presets = [this](const auto &presets) {
        for (const PagePreset &preset : presets)
            size->addItem(QString::fromUtf8(preset.label), QSize(preset.width, preset.height));
    };
    if (book)
        add_presets(PRESETS);
    else
        add_presets(DOCUMENT_PRESETS);
    // A preset matches only when both stored lengths are whole numbers equal to its twips, so
    // 12240 × 15840 selects Letter while 12240.5 × 15840 matches nothing.
    int chosen = -1;
    for (int i = 0; i < size->count(); ++i)
        if (size->itemData(i).toSize() == QSize(int(width), int(height)) && width == int(width)
            && height == int(height))
            chosen = i;
    if (chosen < 0 && book) {
        // Keeps an imported or hand-set trim size unless the writer picks another.
        size->addItem(
            QStringLiteral("Current — %1 × %2 in").arg(inches(width), inches(height)), QSize(int(width), int(height)));
        // Keeps the raw stored values rather than the doubles read above, so settings() can write
        // them back exactly.
        const Json exact { value_or(settings, "width", Json(12240)), value_or(settings, "height", Json(15840)) };
        size->setItemData(size->count() - 1, QString::fromStdString(exact.dump()), Qt::UserRole + 1);
        chosen = size->count() - 1;
    }
    if (!book)
        size->addItem(QStringLiteral("Custom…"));
    // A document with no matching preset lands on "Custom…", the last entry; a book always has a
    // chosen entry by this point.
    size->setCurrentIndex(chosen < 0 ? size->count() - 1 : chosen);
    add_row(
        book ? QStringLiteral("Trim size") : QStringLiteral("Paper size"), size, QStringLiteral("formatter.trim_size"));

    if (!book) {
        // Custom sizes run from 1 to 100 inches and start at the stored size, so a first switch to
        // "Custom…" shows the current page.
        custom_width = length_box(100, width);
        custom_width->setMinimum(1);
        custom_height = length_box(100, height);
        custom_height->setMinimum(1);
        if (settings.contains("width"))
            custom_width->setProperty("twips", QString::fromStdString(settings["width"].dump()));
        if (settings.contains("height"))
            custom_height->setProperty("twips", QString::fromStdString(settings["height"].dump()));
        add_row(QStringLiteral("Custom width"), custom_width);
        add_row(QStringLiteral("Custom height"), custom_height);
    }
    // Connected after the first selection, so size_chosen has not run yet and the enabled state is
    // set by hand below; only the data-less "Custom…" entry enables the boxes.
    connect(size, &QComboBox::currentIndexChanged, this, &PageSetupDialog::size_chosen);
    if (custom_width) {
        const bool custom = !size->currentData().isValid();
        custom_width->setEnabled(custom);
        custom_height->setEnabled(custom);
    }

    orientation = new QComboBox;
    orientation->addItem(QStringLiteral("Portrait"), QStringLiteral("portrait"));
    orientation->addItem(QStringLiteral("Landscape"), QStringLiteral("landscape"));
    // Any stored orientation other than "landscape", or none at all, shows portrait.
    orientation->setCurrentIndex(value_or(settings, "orientation", "portrait") == "landscape" ? 1 : 0);
    add_row(QStringLiteral("Orientation"), orientation);

    const auto margin = [&](const char *key, const QString &label, const QString &topic) {
        // Margins go up to 5 inches; a missing gutter defaults to 0 and any other missing margin
        // to one inch (1440 twips).
        QDoubleSpinBox *box = length_box(5, stored(settings, key, key == std::string_view("gutter") ? 0 : 1440));
        if (settings.contains(key))
            box->setProperty("twips", QString::fromStdString(settings[key].dump()));
        add_row(label, box, topic);
        return box;
    };
    const QString margins = QStringLiteral("formatter.margins");
    top = margin("top", QStringLiteral("Top"), margins);
    bottom = margin("bottom", QStringLiteral("Bottom"), margins);
    // Both kinds use the same keys; a document only labels inside and outside as left and right.
    inside = margin("inside", book ? QStringLiteral("Inside") : QStringLiteral("Left"), margins);
    outside = margin("outside", book ? QStringLiteral("Outside") : QStringLiteral("Right"), margins);
    if (book)
        gutter = margin("gutter", QStringLiteral("Gutter"), QStringLiteral("formatter.gutter"));
}

QDoubleSpinBox *PageSetupDialog::length_box(double maximum_inches, double twips)
{
    return number_field(0, maximum_inches, 3, 0.125, QStringLiteral(" in"), twips / TWIPS_PER_INCH);
}

void PageSetupDialog::size_chosen()
{
    if (!custom_width)
        return;
    const QVariant preset = size->currentData();
    custom_width->setEnabled(!preset.isValid());
    custom_height->setEnabled(!preset.isValid());
    // A preset copies its size into the custom boxes, so Letter shows 8.5 and 11 in; switching
    // back to "Custom…" keeps those values as a starting point.
    if (preset.isValid()) {
        custom_width->setValue(preset.toSize().width() / TWIPS_PER_INCH);
        custom_height->setValue(preset.toSize().height() / TWIPS_PER_INCH);
    }
}

Json PageSetupDialog::settings() const
{
    Json next = m_settings;
    // Only a book's "Current" entry has the exact pair, so it is checked first; a preset's QSize
    // comes next, and the custom boxes are read only for the data-less "Custom…" entry.
    const QVariant preset = size->currentData();
    const QVariant exact = size->currentData(Qt::UserRole + 1);
    if (exact.isValid()) { // the size the dialog opened with, to the last twip
        const Json pair = Json::parse(exact.toString().toStdString());
        next["width"] = pair[0];
        next["height"] = pair[1];
    } else if (preset.isValid()) {
        next["width"] = preset.toSize().width();
        next["height"] = preset.toSize().height();
    } else {
        next["width"] = twips_of(custom_width);
        next["height"] = twips_of(custom_height);
    }
    next["orientation"] = orientation->currentData().toString().toStdString();
    next["top"] = twips_of(top);
    next["bottom"] = twips_of(bottom);
    next["inside"] = twips_of(inside);
    next["outside"] = twips_of(outside);
    if (gutter)
        next["gutter"] = twips_of(gutter);
    return next;
}

void page_setup(MainWindow &window)
{
    PagedEditor &editor = *window.editor();
    if (editor.read_only)
        return;
    // is_book picks the presets, the labels and whether a gutter row exists.
    PageSetupDialog dialog(editor.project.settings, is_book(editor.project), window.help_service, &window);
    if (!dialog.finish(window.prompter()))
        return;
    const Json settings = dialog.settings();
    // A result equal to the current settings is not committed.
    if (settings == editor.project.settings)
        return;
    try {
        // A UserError from committing becomes a warning; other exceptions are not caught here.
        commit_settings(window, settings);
    } catch (const UserError &error) {
        window.prompter().warning(&window, QStringLiteral("Invalid page setup"), error_text(error));
    }
}

} // namespace ombrine
