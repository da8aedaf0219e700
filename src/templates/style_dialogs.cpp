/*
 * Runs the style dialogs: naming a style, modifying a definition, creating one from the selection,
 * and managing the styles of the document or of the personal library. Every dialog gets its parent
 * and callbacks (run, warn, confirm, bind, styles_changed) from a StyleDialogContext, along with
 * the editor and library it acts on. Definitions are JSON objects. The modify dialog shows their
 * paragraph distances in points and writes them back in twips, a twentieth of a point. The manage
 * dialog keeps m_entries parallel to its list rows, and each action goes through act, which
 * reports failures and rebuilds the list with the affected style reselected.
 */
#include "templates/style_dialogs.h"

#include "common/errors.h"
#include "model/style_registry.h"
#include "model/styles.h"
#include "model/units.h"
#include "templates/popup_style.h"
#include "templates/style_library.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ombrine {

namespace {

// Indices of the line spacing mode combo; they must match the order of its items.
constexpr int MULTIPLE = 0;
constexpr int EXACTLY = 1;
constexpr int AT_LEAST = 2;

// An absent or non-string value yields an empty QString.
QString text_of(const Json &object, const char *key)
{
    const Json value = value_or(object, key, Json(""));
    return value.is_string() ? qstr(value.get<std::string>()) : QString();
}

// Absent and non-numeric values both give `fallback`.
double number_of(const Json &object, const char *key, double fallback)
{
    const Json value = value_or(object, key, Json());
    return value.is_number() ? value.get<double>() : fallback;
}

// Whole numbers stay integers on disk, as the built-in definitions hold them.
Json stored_number(double value)
{
    // Rounds to one decimal and stores whole values as integers: 12.0 is stored as 12, while 12.25
    // becomes 12.3.
    const double rounded = std::round(value * 10) / 10;
    if (rounded == std::floor(rounded))
        return Json(static_cast<long long>(rounded));
    return Json(rounded);
}

Json twips_of_points(double points)
{
    // Points to twips with half-even rounding: 12.3 pt is stored as 246.
    return Json(static_cast<long long>(round_half_even(points * 20)));
}

QDoubleSpinBox *points_box(double minimum, double maximum, double value)
{
    // The box has no parent; the form row it is added to takes ownership.
    auto *box = new QDoubleSpinBox;
    box->setDecimals(1);
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

QPushButton *popup_button(const QString &text, bool primary)
{
    auto *button = new QPushButton(text);
    button->setObjectName(primary ? QStringLiteral("popupPrimary") : QStringLiteral("popupSecondary"));
    button->setMinimumHeight(32);
    // Only the primary button is auto-default, so Enter never triggers a secondary action.
    button->setAutoDefault(primary);
    return button;
}

QLabel *hint(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("popupHint"));
    label->setWordWrap(true);
    return label;
}

void prepare(const StyleDialogContext &context, QDialog &dialog)
{
    // The style is applied before the optional bind hook runs.
    apply_popup_style(dialog);
    if (context.bind)
        context.bind(dialog);
}

// The colour as stored: Qt's own spelling ("#rrggbb", lower case), null for empty.
Json stored_colour(const QString &text)
{
    // Empty text is stored as null, meaning automatic or none; otherwise Qt's canonical name is
    // stored, so "red" becomes "#ff0000". Callers reject unparsable text through problem() before
    // saving.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return nullptr;
    return QColor(trimmed).name().toStdString();
}

// Empty text is acceptable because it means no colour.
bool acceptable_colour(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() || QColor::isValidColor(trimmed);
}

QString name_of(const Json &definition)
{
    return text_of(definition, "displayName");
}

std::string id_of(const Json &definition)
{
    const Json id = value_or(definition, "id", Json(""));
    return id.is_string() ? id.get<std::string>() : std::string();
}

} // namespace

// ---- name dialog ---------------------------------------------------------------

std::optional<StyleName> name_dialog(
    const StyleDialogContext &context, const QString &title, const QString &initial, bool scope)
{
    // The dialog lives on the stack; the layouts and widgets below it become its children.
    QDialog dialog(context.parent);
    dialog.setWindowTitle(title);
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    auto *name = new QLineEdit(initial);
    name->setObjectName(QStringLiteral("popupInput"));
    name->setAccessibleName(QStringLiteral("Style name"));
    name->setMaxLength(MAX_STYLE_NAME);
    name->selectAll();
    form->addRow(QStringLiteral("Style name"), name);
    // Without `scope` there is no combo, so the result is never personal.
    QComboBox *place = nullptr;
    if (scope) {
        place = new QComboBox;
        place->setObjectName(QStringLiteral("popupCombo"));
        place->setAccessibleName(QStringLiteral("Save in"));
        place->addItems({ QStringLiteral("This Document"), QStringLiteral("My Ombrine Styles") });
        form->addRow(QStringLiteral("Save in"), place);
    }
    layout->addLayout(form);
    if (scope)
        layout->addWidget(hint(QStringLiteral("Personal styles are available in other documents on this computer.\n"
                                              "A copy travels with each document where you use the style.")));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *save = popup_button(QStringLiteral("Save"), true);
    QPushButton *cancel = popup_button(QStringLiteral("Cancel"), false);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    save->setDefault(true);
    // Save stays disabled while the name is blank or only spaces, and every edit re-checks it.
    save->setEnabled(!name->text().trimmed().isEmpty());
    QObject::connect(name, &QLineEdit::textChanged, save,
        [save](const QString &text) { save->setEnabled(!text.trimmed().isEmpty()); });
    QObject::connect(save, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    prepare(context, dialog);
    name->setFocus();
    // The trimmed name is checked again after the dialog closes; combo index 1 ("My Ombrine
    // Styles") marks the style as personal.
    if (context.run(dialog) != QDialog::Accepted || name->text().trimmed().isEmpty())
        return std::nullopt;
    return StyleName { name->text().trimmed(), place && place->currentIndex() == 1 };
}

// ---- modify --------------------------------------------------------------------

StyleDefinitionDialog::StyleDefinitionDialog(const Json &definition, const QStringList &families, QWidget *parent)
    : QDialog(parent)
    , m_definition(definition)
{
    // The whole definition is kept so result_definition can return it with only the edited keys
    // replaced.
    setWindowTitle(QStringLiteral("Modify Style — ") + name_of(definition));
    const Json paragraph = value_or(definition, "paragraph", Json::object());
    auto *layout = new QVBoxLayout(this);
    auto *tabs = new QTabWidget;
    layout->addWidget(tabs);

    auto *text_page = new QWidget;
    auto *text_form = new QFormLayout(text_page);
    font = new QComboBox;
    font->setObjectName(QStringLiteral("popupCombo"));
    font->addItems(families);
    const QString current_font = text_of(definition, "font");
    // A stored font missing from the family list is appended, so the combo can select it and
    // saving leaves it unchanged.
    if (!current_font.isEmpty() && !families.contains(current_font))
        font->addItem(current_font);
    font->setCurrentText(current_font);
    text_form->addRow(QStringLiteral("Font"), font);
    size = points_box(6, 200, number_of(definition, "size", 12));
    text_form->addRow(QStringLiteral("Size (pt)"), size);
    const auto check = [&](QFormLayout *form, const QString &label, const Json &from, const char *key) {
        auto *box = new QCheckBox(label);
        // Only a literal true ticks the box; absent, null or other values leave it unticked.
        box->setChecked(value_or(from, key, Json(false)) == Json(true));
        form->addRow(box);
        return box;
    };
    bold = check(text_form, QStringLiteral("Bold"), definition, "bold");
    italic = check(text_form, QStringLiteral("Italic"), definition, "italic");
    underline = check(text_form, QStringLiteral("Underline"), definition, "underline");
    strike = check(text_form, QStringLiteral("Strikethrough"), definition, "strike");
    const auto colour = [&](const QString &label, const char *key) {
        auto *field = new QLineEdit(text_of(definition, key));
        field->setObjectName(QStringLiteral("popupInput"));
        field->setPlaceholderText(QStringLiteral("Automatic / none, or #RRGGBB"));
        field->setAccessibleName(label);
        text_form->addRow(label, field);
        return field;
    };
    color = colour(QStringLiteral("Text color"), "color");
    highlight = colour(QStringLiteral("Highlight"), "highlight");
    tabs->addTab(text_page, QStringLiteral("Text"));

    auto *paragraph_page = new QWidget;
    auto *paragraph_form = new QFormLayout(paragraph_page);
    alignment = new QComboBox;
    alignment->setObjectName(QStringLiteral("popupCombo"));
    static const std::pair<const char *, int> ALIGNMENTS[]
        = { { "Left", 1 }, { "Center", 4 }, { "Right", 2 }, { "Justified", 8 } };
    for (const auto &[label, value] : ALIGNMENTS)
        alignment->addItem(QString::fromLatin1(label), value);
    // findData gives -1 for a stored value not in the list, which falls back to the first item,
    // Left.
    const int aligned = alignment->findData(int(number_of(paragraph, "alignment", 1)));
    alignment->setCurrentIndex(std::max(0, aligned));
    paragraph_form->addRow(QStringLiteral("Alignment"), alignment);
    spacing_mode = new QComboBox;
    spacing_mode->setObjectName(QStringLiteral("popupCombo"));
    spacing_mode->addItems(
        { QStringLiteral("Multiple (%)"), QStringLiteral("Exactly (pt)"), QStringLiteral("At least (pt)") });
    paragraph_form->addRow(QStringLiteral("Line spacing mode"), spacing_mode);
    spacing_label = new QLabel;
    spacing = new QDoubleSpinBox;
    spacing->setDecimals(1);
    paragraph_form->addRow(spacing_label, spacing);
    const Json exact = value_or(paragraph, "lineSpacingExact", Json());
    const Json minimum = value_or(paragraph, "lineSpacingMinimum", Json());
    // An exact value takes precedence over a minimum one; when neither is numeric the mode is
    // Multiple.
    const int mode = exact.is_number() ? EXACTLY : minimum.is_number() ? AT_LEAST : MULTIPLE;
    spacing_mode->setCurrentIndex(mode);
    // mode_changed sets the range and a default value, so it must run before the stored value is
    // loaded. It is connected only afterwards, so the setCurrentIndex above does not trigger it.
    mode_changed(mode);
    if (mode == MULTIPLE)
        spacing->setValue(number_of(paragraph, "lineSpacing", 120));
    else
        spacing->setValue((mode == EXACTLY ? exact : minimum).get<double>() / 20);
    connect(spacing_mode, &QComboBox::currentIndexChanged, this, &StyleDefinitionDialog::mode_changed);

    // Distances are stored in twips and shown in points, so 240 appears as 12; only the first-line
    // indent may be negative.
    before = points_box(0, 1440, number_of(paragraph, "before", 0) / 20);
    after = points_box(0, 1440, number_of(paragraph, "after", 0) / 20);
    left = points_box(0, 1440, number_of(paragraph, "left", 0) / 20);
    right = points_box(0, 1440, number_of(paragraph, "right", 0) / 20);
    first_line = points_box(-1440, 1440, number_of(paragraph, "firstLine", 0) / 20);
    paragraph_form->addRow(QStringLiteral("Space before (pt)"), before);
    paragraph_form->addRow(QStringLiteral("Space after (pt)"), after);
    paragraph_form->addRow(QStringLiteral("Left indent (pt)"), left);
    paragraph_form->addRow(QStringLiteral("Right indent (pt)"), right);
    paragraph_form->addRow(QStringLiteral("First-line indent (pt)"), first_line);
    page_break = check(paragraph_form, QStringLiteral("Page break before"), paragraph, "pageBreakBefore");
    keep_next = check(paragraph_form, QStringLiteral("Keep with next"), paragraph, "keepNext");
    keep_together = check(paragraph_form, QStringLiteral("Keep lines together"), paragraph, "keepTogether");
    tabs->addTab(paragraph_page, QStringLiteral("Paragraph"));

    layout->addWidget(
        hint(QStringLiteral("Updates paragraphs using this style. Local formatting differences are preserved.")));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    save = popup_button(QStringLiteral("Save"), true);
    QPushButton *cancel = popup_button(QStringLiteral("Cancel"), false);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    font->setFocus();
}

// Switching modes resets the value to that mode's default rather than converting it: 150 %
// switched to Exactly shows 14 pt.
void StyleDefinitionDialog::mode_changed(int mode)
{
    const bool multiple = mode == MULTIPLE;
    spacing_label->setText(multiple ? QStringLiteral("Line spacing (%)") : QStringLiteral("Line spacing (pt)"));
    spacing->setAccessibleName(spacing_label->text());
    if (multiple) {
        spacing->setRange(50, 500);
        spacing->setValue(120);
    } else {
        spacing->setRange(1, 200);
        spacing->setValue(14);
    }
}

// An empty result means the fields can be saved; any other text is the warning to show.
QString StyleDefinitionDialog::problem() const
{
    if (font->currentText().trimmed().isEmpty() || !acceptable_colour(color->text())
        || !acceptable_colour(highlight->text()))
        return QStringLiteral("Enter a font and valid colors, or leave colors empty.");
    return {};
}

Json StyleDefinitionDialog::result_definition() const
{
    // Keys this dialog does not edit are carried over from the original definition.
    Json result = m_definition;
    result["font"] = font->currentText().trimmed().toStdString();
    result["size"] = stored_number(size->value());
    result["bold"] = bold->isChecked();
    result["italic"] = italic->isChecked();
    result["underline"] = underline->isChecked();
    result["strike"] = strike->isChecked();
    result["color"] = stored_colour(color->text());
    result["highlight"] = stored_colour(highlight->text());
    Json &paragraph = result["paragraph"];
    // A missing or non-object paragraph is replaced by an empty object before its keys are
    // written.
    if (!paragraph.is_object())
        paragraph = Json::object();
    paragraph["alignment"] = alignment->currentData().toInt();
    paragraph["before"] = twips_of_points(before->value());
    paragraph["after"] = twips_of_points(after->value());
    paragraph["left"] = twips_of_points(left->value());
    paragraph["right"] = twips_of_points(right->value());
    paragraph["firstLine"] = twips_of_points(first_line->value());
    paragraph["pageBreakBefore"] = page_break->isChecked();
    paragraph["keepNext"] = keep_next->isChecked();
    paragraph["keepTogether"] = keep_together->isChecked();
    // Both point spacings are cleared first, so at most one survives. Exactly 14 pt stores
    // lineSpacingExact 280, lineSpacingMinimum null and lineSpacing 120.
    paragraph["lineSpacingExact"] = nullptr;
    paragraph["lineSpacingMinimum"] = nullptr;
    const int mode = spacing_mode->currentIndex();
    if (mode == MULTIPLE) {
        paragraph["lineSpacing"] = stored_number(spacing->value());
    } else {
        paragraph[mode == EXACTLY ? "lineSpacingExact" : "lineSpacingMinimum"] = twips_of_points(spacing->value());
        paragraph["lineSpacing"] = 120;
    }
    return result;
}

// After a warning the same dialog runs again with the user's edits intact; cancelling returns
// nothing.
std::optional<Json> edit_definition(const StyleDialogContext &context, const Json &definition)
{
    StyleDefinitionDialog dialog(definition, context.font_families, context.parent);
    prepare(context, dialog);
    while (context.run(dialog) == QDialog::Accepted) {
        const QString problem = dialog.problem();
        if (problem.isEmpty())
            return dialog.result_definition();
        context.warn(QStringLiteral("Style formatting"), problem);
    }
    return std::nullopt;
}

// ---- create --------------------------------------------------------------------

void create(const StyleDialogContext &context)
{
    // Does nothing without an editor or when the document is read-only.
    if (!context.editor || context.editor->is_read_only())
        return;
    const std::optional<StyleName> chosen = name_dialog(context, QStringLiteral("Create Style from Selection"));
    if (!chosen)
        return;
    try {
        // The library is passed only when the user chose "My Ombrine Styles"; otherwise the style
        // is created in the document alone.
        create_from_selection(*context.editor, chosen->name, chosen->personal ? context.library : nullptr);
    } catch (const std::exception &error) {
        context.warn(QStringLiteral("Create style"), error_text(error));
    }
    // Listeners are told whether or not creation succeeded.
    if (context.styles_changed)
        context.styles_changed();
}

// ---- manage --------------------------------------------------------------------

ManageStylesDialog::ManageStylesDialog(const StyleDialogContext &context)
    : QDialog(context.parent)
    , m_context(context)
{
    setWindowTitle(QStringLiteral("Manage Styles"));
    auto *layout = new QVBoxLayout(this);
    scope = new QComboBox;
    scope->setObjectName(QStringLiteral("popupCombo"));
    scope->setAccessibleName(QStringLiteral("Styles to manage"));
    scope->addItems({ QStringLiteral("This Document"), QStringLiteral("My Ombrine Styles") });
    layout->addWidget(scope);
    auto *middle = new QHBoxLayout;
    list = new QListWidget;
    list->setObjectName(QStringLiteral("popupList"));
    list->setAccessibleName(QStringLiteral("Styles"));
    list->setMinimumHeight(210);
    middle->addWidget(list, 1);
    auto *actions = new QVBoxLayout;
    modify = popup_button(QStringLiteral("Modify"), false);
    rename = popup_button(QStringLiteral("Rename"), false);
    duplicate = popup_button(QStringLiteral("Duplicate"), false);
    remove = popup_button(QStringLiteral("Delete"), false);
    for (QPushButton *button : { modify, rename, duplicate, remove })
        actions->addWidget(button);
    actions->addStretch(1);
    middle->addLayout(actions);
    layout->addLayout(middle);
    layout->addWidget(hint(QStringLiteral("Document changes update all paragraphs using the style and can be undone.\n"
                                          "Personal library changes affect future uses; existing document copies stay "
                                          "independent.")));
    auto *footer = new QHBoxLayout;
    save_to_library = popup_button(QStringLiteral("Save to My Styles"), false);
    done = popup_button(QStringLiteral("Done"), true);
    footer->addWidget(save_to_library);
    footer->addStretch(1);
    footer->addWidget(done);
    layout->addLayout(footer);
    done->setDefault(true);

    // Changing scope rebuilds the list from the other source.
    connect(scope, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(list, &QListWidget::currentRowChanged, this, &ManageStylesDialog::enable_buttons);
    connect(modify, &QPushButton::clicked, this, &ManageStylesDialog::modify_selected);
    connect(rename, &QPushButton::clicked, this, &ManageStylesDialog::rename_selected);
    connect(duplicate, &QPushButton::clicked, this, &ManageStylesDialog::duplicate_selected);
    connect(remove, &QPushButton::clicked, this, &ManageStylesDialog::delete_selected);
    connect(save_to_library, &QPushButton::clicked, this, &ManageStylesDialog::save_selected);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    refresh();
    list->setFocus();
}

bool ManageStylesDialog::personal_scope() const
{
    return scope->currentIndex() == 1;
}

// `select` names the style to keep selected; when it is empty the current selection is kept, and
// if that id is gone the first row is selected.
void ManageStylesDialog::refresh(const std::string &select)
{
    const std::string keep = select.empty() ? selected_id() : select;
    m_entries.clear();
    if (personal_scope()) {
        // If reading the library fails, a warning is shown and the list stays empty.
        try {
            const Json &saved = m_context.library->read();
            for (const auto &[id, entry] : saved.items())
                m_entries.push_back(entry);
        } catch (const std::exception &error) {
            m_context.warn(QStringLiteral("My Ombrine Styles"), error_text(error));
        }
        // Library entries are ordered by case-folded display name; the stable sort keeps equal
        // names in library order.
        std::stable_sort(m_entries.begin(), m_entries.end(),
            [](const Json &a, const Json &b) { return name_of(a).toCaseFolded() < name_of(b).toCaseFolded(); });
    } else {
        // The registry is synced before listing, so the entries reflect the editor's current
        // settings.
        sync_registry(*m_context.editor);
        m_entries = style_entries(m_context.editor->settings());
    }
    // Signals are blocked so clearing and reselecting do not call enable_buttons mid-rebuild; it
    // runs once at the end instead.
    const QSignalBlocker blocker(list);
    list->clear();
    int chosen = m_entries.empty() ? -1 : 0;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        list->addItem(name_of(m_entries[i]));
        if (!keep.empty() && id_of(m_entries[i]) == keep)
            chosen = int(i);
    }
    list->setCurrentRow(chosen);
    enable_buttons();
}

std::string ManageStylesDialog::selected_id() const
{
    const int row = list ? list->currentRow() : -1;
    return row >= 0 && size_t(row) < m_entries.size() ? id_of(m_entries[size_t(row)]) : std::string();
}

std::optional<Json> ManageStylesDialog::selected_definition() const
{
    const int row = list->currentRow();
    if (row < 0 || size_t(row) >= m_entries.size())
        return std::nullopt;
    return m_entries[size_t(row)];
}

// Built-in styles can be modified and duplicated but not renamed, deleted or saved to the library,
// and saving to the library is offered only in document scope.
void ManageStylesDialog::enable_buttons()
{
    const std::string id = selected_id();
    const bool any = !id.empty();
    const bool custom = any && !is_builtin(Json(id));
    modify->setEnabled(any);
    duplicate->setEnabled(any);
    rename->setEnabled(custom);
    remove->setEnabled(custom);
    save_to_library->setEnabled(custom && !personal_scope());
}

// A failed action becomes a warning and leaves `affected` empty; the list is refreshed either way.
void ManageStylesDialog::act(const std::function<std::string()> &action)
{
    std::string affected;
    try {
        affected = action();
    } catch (const std::exception &error) {
        m_context.warn(QStringLiteral("Styles"), error_text(error));
    }
    refresh(affected);
}

void ManageStylesDialog::modify_selected()
{
    const std::optional<Json> chosen = selected_definition();
    if (!chosen)
        return;
    // Document edits go through the editor; personal edits are saved to the library. Both return
    // the same id so the row stays selected.
    act([&]() -> std::string {
        const std::optional<Json> edited = edit_definition(m_context, *chosen);
        if (!edited)
            return id_of(*chosen);
        if (personal_scope())
            m_context.library->save(*edited);
        else
            change_definition(*m_context.editor, id_of(*chosen), *edited);
        return id_of(*chosen);
    });
}

void ManageStylesDialog::rename_selected()
{
    const std::optional<Json> chosen = selected_definition();
    if (!chosen || is_builtin(Json(id_of(*chosen))))
        return;
    act([&]() -> std::string {
        const std::optional<StyleName> name
            = name_dialog(m_context, QStringLiteral("Rename Style"), name_of(*chosen), false);
        if (!name)
            return id_of(*chosen);
        if (personal_scope()) {
            // A personal rename updates the copy's displayName and its paragraph "style" together.
            Json renamed = *chosen;
            renamed["displayName"] = name->name.toStdString();
            renamed["paragraph"]["style"] = name->name.toStdString();
            m_context.library->save(renamed);
        } else {
            ombrine::rename(*m_context.editor, id_of(*chosen), name->name);
        }
        return id_of(*chosen);
    });
}

void ManageStylesDialog::duplicate_selected()
{
    const std::optional<Json> chosen = selected_definition();
    if (!chosen)
        return;
    act([&]() -> std::string {
        const std::optional<StyleName> name = name_dialog(
            m_context, QStringLiteral("Duplicate Style"), name_of(*chosen) + QStringLiteral(" Copy"), false);
        if (!name)
            return id_of(*chosen);
        // In document scope the editor makes the copy; when it returns no id, the original stays
        // selected.
        if (!personal_scope())
            return ombrine::duplicate(*m_context.editor, id_of(*chosen), name->name).value_or(id_of(*chosen));
        // A personal copy gets a new custom id, written both as its id and as its paragraph
        // styleId.
        const std::string id = new_custom_id();
        Json copy = *chosen;
        copy["id"] = id;
        copy["displayName"] = name->name.toStdString();
        copy["paragraph"]["style"] = name->name.toStdString();
        copy["paragraph"]["styleId"] = id;
        m_context.library->save(copy);
        return id;
    });
}

void ManageStylesDialog::delete_selected()
{
    const std::optional<Json> chosen = selected_definition();
    if (!chosen || is_builtin(Json(id_of(*chosen))))
        return;
    // The warning differs by scope: a library removal leaves document copies, while a document
    // delete turns the style into direct formatting.
    const QString question = personal_scope()
        ? QStringLiteral("Remove this personal style? Existing document copies will stay available.")
        : QStringLiteral("Delete this style? Paragraphs will keep their appearance as direct formatting.");
    if (!m_context.confirm(QStringLiteral("Delete Style"), question))
        return;
    act([&]() -> std::string {
        if (personal_scope())
            m_context.library->remove(id_of(*chosen));
        else
            delete_style(*m_context.editor, id_of(*chosen));
        // A deleted style has no row to reselect.
        return {};
    });
}

void ManageStylesDialog::save_selected()
{
    const std::optional<Json> chosen = selected_definition();
    // Same rule as the Save to My Styles button in enable_buttons: only custom styles, and only
    // from document scope.
    if (!chosen || personal_scope() || is_builtin(Json(id_of(*chosen))))
        return;
    act([&]() -> std::string {
        m_context.library->save(*chosen);
        return id_of(*chosen);
    });
}

// Like create, it does nothing without a writable editor, and it notifies listeners once the
// dialog closes.
void manage(const StyleDialogContext &context)
{
    if (!context.editor || context.editor->is_read_only())
        return;
    ManageStylesDialog dialog(context);
    prepare(context, dialog);
    context.run(dialog);
    if (context.styles_changed)
        context.styles_changed();
}

} // namespace ombrine
