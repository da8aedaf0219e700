// The font family picker and the font size box of the format row.
#include "app/font_controls.h"

#include "app/command_toolbar.h"
#include "app/document_settings.h"
#include "app/main_window.h"
#include "editor/editing_commands.h"
#include "editor/paged_editor.h"
#include "model/fonts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTextDocument>

#include <cmath>

namespace ombrine {

namespace {

// Offered in the size box; typed values outside this list are still accepted.
constexpr int SIZE_CHOICES[] = { 6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 32, 36, 48, 72 };
// The hidden size state reads this for a mixed selection.
constexpr int MIXED_SIZE = 5;

} // namespace

// Rebuilds the list grouped under bold headings and keeps the current family selected by its
// UserRole data. Headings have no UserRole data and only ItemIsEnabled, so findData never lands on
// one. Activating a heading yields an empty family, which the activated handler ignores.
void populate_font_picker(QComboBox *picker)
{
    const QString previous = picker->currentData().toString();
    auto *model = new QStandardItemModel(picker);
    for (const FontGroup &group : font_groups()) {
        auto *heading = new QStandardItem(group.title);
        heading->setFlags(Qt::ItemIsEnabled);
        QFont bold = picker->font();
        bold.setBold(true);
        heading->setFont(bold);
        heading->setSizeHint(QSize(240, 28));
        model->appendRow(heading);
        for (const QString &family : group.families) {
            auto *row = new QStandardItem(family);
            row->setData(family, Qt::UserRole);
            row->setToolTip(family);
            QFont face(family);
            face.setPointSize(12);
            // Each family is shown in its own face at 12 points.
            row->setFont(face);
            row->setSizeHint(QSize(240, 34));
            model->appendRow(row);
        }
    }
    picker->setModel(model); // deletes the previous model, which the picker owns
    // A styled delegate honours each item's font and size hint.
    picker->setItemDelegate(new QStyledItemDelegate(picker));
    picker->setMaxVisibleItems(12);
    picker->view()->setMinimumWidth(260);
    int index = picker->findData(previous.isEmpty() ? QString::fromLatin1(DEFAULT_FONT) : previous);
    if (index < 0)
        index = picker->findData(QString::fromLatin1(DEFAULT_FONT));
    // If neither the previous family nor DEFAULT_FONT is listed, the index is -1 and no family is
    // selected.
    picker->setCurrentIndex(index);
}

// Lower-cases the text, removes every "pt", parses the rest, then clamps and rounds. "14 pt" gives
// 14, and "10.5pt" gives lround(10.5) = 11. "abc" and non-finite values give nullopt.
std::optional<int> parse_font_size(const QString &text)
{
    QString number = text.toLower();
    number.remove(QLatin1String("pt"));
    bool ok = false;
    const double value = number.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return int(std::lround(std::clamp(value, double(MIN_TEXT_POINTS), double(MAX_TEXT_POINTS))));
}

void CommandToolbar::build_font_controls()
{
    QComboBox *picker = new QComboBox;
    m_window.font_picker = picker;
    picker->setFixedSize(118, BUTTON_HEIGHT);
    picker->setAccessibleName(QStringLiteral("Font family"));
    picker->setToolTip(QStringLiteral("Font family"));
    picker->setPlaceholderText(QStringLiteral("Mixed fonts"));
    // The picker takes no focus, so choosing a family leaves keyboard focus where it was.
    picker->setFocusPolicy(Qt::NoFocus);
    populate_font_picker(picker);
    // activated is sent only for a user's choice, not for the programmatic index changes in
    // sync_font_controls.
    connect(picker, &QComboBox::activated, this, [this, picker](int index) {
        const QString family = picker->itemData(index, Qt::UserRole).toString();
        if (!family.isEmpty())
            choose_font(family);
    });

    font_size_combo = new QComboBox;
    font_size_combo->setEditable(true);
    // NoInsert keeps typed sizes out of the item list, and with no completer typing is never
    // auto-completed from the list.
    font_size_combo->setInsertPolicy(QComboBox::NoInsert);
    font_size_combo->setCompleter(nullptr);
    for (int points : SIZE_CHOICES)
        font_size_combo->addItem(QStringLiteral("%1 pt").arg(points), points);
    font_size_combo->setMaxVisibleItems(14);
    font_size_combo->setFixedSize(66, BUTTON_HEIGHT);
    font_size_combo->setAccessibleName(QStringLiteral("Font size"));
    font_size_combo->setToolTip(QStringLiteral("Font size"));
    connect(font_size_combo, &QComboBox::activated, this,
        [this](int index) { apply_size_text(font_size_combo->itemText(index)); });
    // Return is taken before the box sees it. Keys reach the box (its line
    // edit's focus proxy), which hands them to the line edit by a direct call
    // that no filter on the line edit sees.
    font_size_combo->installEventFilter(this);
    font_size_combo->lineEdit()->installEventFilter(this);

    // The numeric size state other parts read: MIXED_SIZE for a mixed selection.
    m_window.size_box = new QSpinBox(font_size_combo);
    m_window.size_box->hide();
    // The range starts at MIXED_SIZE so that value displays as the special text "Mixed".
    m_window.size_box->setRange(MIXED_SIZE, MAX_TEXT_POINTS);
    m_window.size_box->setSpecialValueText(QStringLiteral("Mixed"));
    m_window.size_box->setValue(12);
}

void CommandToolbar::choose_font(const QString &name)
{
    // Ignored while the controls are being synchronised, which stops programmatic updates from
    // formatting text, and ignored when the editor cannot be edited.
    if (m_synchronising || !editable())
        return;
    PagedEditor &current = editor();
    const QString family = supported_font(name);
    // In an empty document the family also becomes the document's font setting and the session is
    // marked changed. The family is then applied to the selection either way.
    if (current.document->isEmpty()) {
        Json settings = current.project.settings;
        settings["font"] = family.toStdString();
        install_settings(current, settings);
        m_window.session->on_change();
    }
    current.format_text(QStringLiteral("font"), family);
    sync();
    current.setFocus();
}

void CommandToolbar::apply_size_text(const QString &text)
{
    if (m_synchronising)
        return;
    const std::optional<int> points = parse_font_size(text);
    if (points && editable()) {
        editor().format_text(QStringLiteral("size"), *points);
        sync();
        editor().setFocus();
        return;
    }
    // Bad text, or an editor that cannot be edited, sends the box back to the current selection's
    // size with its signals blocked.
    const QSignalBlocker blocker(font_size_combo);
    sync_font_controls(editor().format_state.state(editor()));
}

void CommandToolbar::sync_font_controls(const Json &state)
{
    if (!font_size_combo)
        return;
    // A missing size reads as 12, and any non-number counts as mixed.
    const Json size = state.value("size", Json(12));
    const bool mixed = !size.is_number();
    const int points = mixed ? MIXED_SIZE : int(std::lround(size.get<double>()));
    {
        const QSignalBlocker blocker(m_window.size_box);
        m_window.size_box->setValue(mixed ? MIXED_SIZE : std::clamp(points, MIN_TEXT_POINTS, MAX_TEXT_POINTS));
    }
    {
        const QSignalBlocker blocker(font_size_combo);
        // A size that is not in the list, such as 13, gives index -1, but the edit text still
        // shows "13 pt".
        const int index = mixed ? -1 : font_size_combo->findData(points);
        const QString text = mixed ? QStringLiteral("Mixed") : QStringLiteral("%1 pt").arg(points);
        if (font_size_combo->currentIndex() != index)
            font_size_combo->setCurrentIndex(index);
        if (font_size_combo->currentText() != text)
            font_size_combo->setEditText(text);
    }
    QComboBox *picker = m_window.font_picker;
    const Json family = state.value("font", Json("mixed"));
    // A missing family or the value "mixed" gives index -1, which shows the "Mixed fonts"
    // placeholder.
    const int index = family.is_string() && family != "mixed" ? picker->findData(qstr(family.get<std::string>())) : -1;
    const QSignalBlocker blocker(picker);
    if (picker->currentIndex() != index)
        picker->setCurrentIndex(index);
}

} // namespace ombrine
