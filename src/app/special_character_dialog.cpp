/*
 * Provides the Special Characters dialog: fixed groups of characters shown as a grid of buttons
 * per category, plus a field for any pasted or typed text. Grid buttons and the field both go
 * through choose, which holds the one pending choice in m_choice and updates the preview and the
 * Insert button. insert_choice hands that choice to the callback given at construction, and
 * special_character_dialog points that callback at the window's editor for editable documents.
 */
#include "app/special_character_dialog.h"

#include "app/main_window.h"
#include "app/prompter.h"
#include "editor/paged_editor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace ombrine {

namespace {

QStringList characters(const QString &spaced)
{
    // Groups are written as space-separated strings; SkipEmptyParts drops the gaps left by doubled
    // spaces.
    return spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Builds the Greek capitals, then the small letters, from their code point ranges.
QStringList greek()
{
    QStringList letters;
    for (char16_t code = 0x0391; code <= 0x03A9; ++code)
        if (code != 0x03A2) // unassigned between Ρ and Σ
            letters << QString(QChar(code));
    for (char16_t code = 0x03B1; code <= 0x03C9; ++code)
        if (code != 0x03C2) // final sigma
            letters << QString(QChar(code));
    return letters;
}

} // namespace

const std::vector<std::pair<QString, QStringList>> &special_character_groups()
{
    // A function-local static builds the groups once and returns the same vector on every call, so
    // a combo box index always names the same group.
    static const std::vector<std::pair<QString, QStringList>> groups {
        { QStringLiteral("Typography"), characters(QStringLiteral("“ ” ‘ ’ — – … • · © ® ™ § ¶ † ‡ ′ ″ ° №")) },
        { QStringLiteral("Accented Latin"),
            characters(QStringLiteral("À Á Â Ã Ä Å Æ Ç È É Ê Ë Ì Í Î Ï Ñ Ò Ó Ô Õ Ö Ø Œ Ù Ú Û Ü Ý "
                                      "à á â ã ä å æ ç è é ê ë ì í î ï ñ ò ó ô õ ö ø œ ù ú û ü ý ÿ ß")) },
        { QStringLiteral("Symbols & Math"), characters(QStringLiteral("€ £ ¥ ¢ ± × ÷ ≠ ≤ ≥ ≈ ∞ √ ∑ ∏ ∆ µ ‰ % ° ¬ ¦")) },
        { QStringLiteral("Arrows & Marks"),
            characters(QStringLiteral("← → ↑ ↓ ↔ ↕ ✓ ✔ ✕ ✖ ★ ☆ ♥ ♦ ♣ ♠ ○ ● □ ■ △ ▲ ▽ ▼")) },
        { QStringLiteral("Greek"), greek() },
    };
    return groups;
}

// Keeps what can go into the editor: paired surrogates stay together as one character, while lone
// surrogates, control characters and line or paragraph separators are dropped. Example: a tab
// between "a" and "b" is dropped, giving "ab".
QString insertable_text(const QString &text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        // A high surrogate followed by a low one is copied as a pair, and the index skips the low
        // half.
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            kept += unit;
            kept += text[++i];
            continue;
        }
        if (unit.isSurrogate())
            continue;
        const QChar::Category category = unit.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            continue;
        kept += unit;
    }
    return kept;
}

SpecialCharacterDialog::SpecialCharacterDialog(std::function<void(const QString &)> insert, QWidget *parent)
    : QDialog(parent)
    , m_insert(std::move(insert))
{
    setWindowTitle(QStringLiteral("Special Characters"));
    setModal(true);
    setMinimumWidth(520);
    resize(540, 390);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);

    auto *intro = new QLabel(QStringLiteral("Choose a character to insert at the current cursor position."));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    category = new QComboBox;
    category->setAccessibleName(QStringLiteral("Special character category"));
    category->setMinimumHeight(32);
    // Combo items follow the groups' order, so a combo index is a group index.
    for (const auto &[name, members] : special_character_groups())
        category->addItem(name);
    layout->addWidget(category);

    grid_widget = new QWidget;
    m_grid = new QGridLayout(grid_widget);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(4);
    m_grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *scroll = new QScrollArea;
    scroll->setWidget(grid_widget);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll, 1);

    custom = new QLineEdit;
    custom->setPlaceholderText(QStringLiteral("Or paste/type any Unicode character or symbol"));
    custom->setAccessibleName(QStringLiteral("Custom special character"));
    custom->setMinimumHeight(32);
    layout->addWidget(custom);

    preview = new QLabel;
    layout->addWidget(preview);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    insert_button = new QPushButton(QStringLiteral("Insert"));
    close_button = new QPushButton(QStringLiteral("Close"));
    for (QPushButton *button : { insert_button, close_button }) {
        button->setMinimumSize(100, 32);
        buttons->addWidget(button);
    }
    insert_button->setDefault(true);
    close_button->setAutoDefault(false);
    layout->addLayout(buttons);

    connect(category, &QComboBox::currentIndexChanged, this, &SpecialCharacterDialog::show_group);
    connect(custom, &QLineEdit::textEdited, this, &SpecialCharacterDialog::custom_edited);
    connect(insert_button, &QPushButton::clicked, this, &SpecialCharacterDialog::insert_choice);
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(category, custom);
    setTabOrder(custom, insert_button);
    setTabOrder(insert_button, close_button);
    // The connection came after the items were added, so the first group is shown by a direct
    // call.
    show_group(0);
    category->setFocus();
}

void SpecialCharacterDialog::show_group(int index)
{
    // takeAt(0) empties the grid item by item; each old button and its layout item are deleted
    // before the new group's buttons go in.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // A negative index, as with no current item, is read as group 0; at() throws for an index past
    // the end.
    const QStringList &members = special_character_groups().at(size_t(std::max(0, index))).second;
    for (int i = 0; i < members.size(); ++i) {
        const QString character = members[i];
        auto *button = new QPushButton(character);
        button->setFixedSize(40, 34);
        button->setAutoDefault(false);
        button->setToolTip(QStringLiteral("Insert ") + character);
        button->setAccessibleName(QStringLiteral("Special character ") + character);
        // The character is captured by value, so each button chooses its own character.
        connect(button, &QPushButton::clicked, this, [this, character] { choose(character); });
        // Row-major placement: with COLUMNS at 10, character 23 would go to row 2, column 3.
        m_grid->addWidget(button, i / COLUMNS, i % COLUMNS);
    }
    // Switching group clears the choice, so Insert stays disabled until a character is picked.
    choose({});
}

void SpecialCharacterDialog::choose(const QString &value)
{
    m_choice = value;
    preview->setText(QStringLiteral("Selected: ") + (value.isEmpty() ? QStringLiteral("—") : value));
    // An empty choice disables Insert; insert_choice checks again anyway.
    insert_button->setEnabled(!value.isEmpty());
}

void SpecialCharacterDialog::custom_edited(const QString &text)
{
    // A non-empty filtered entry replaces any choice made from the grid.
    const QString value = insertable_text(text);
    if (!value.isEmpty()) {
        choose(value);
        return;
    }
    // With nothing usable in the field, a choice among the shown group's characters is kept and
    // any other, such as one typed earlier, is cleared.
    const QStringList &shown = special_character_groups().at(size_t(std::max(0, category->currentIndex()))).second;
    if (!shown.contains(m_choice))
        choose({});
}

void SpecialCharacterDialog::insert_choice()
{
    if (m_choice.isEmpty())
        return;
    // After inserting, the field is cleared and custom_edited rerun with empty text, which keeps a
    // grid choice for repeated inserts and clears a typed one.
    m_insert(m_choice);
    custom->clear();
    custom_edited({});
}

void special_character_dialog(MainWindow &window)
{
    // A read-only editor gets no dialog.
    if (window.editor()->read_only)
        return;
    // The callback asks the window for its editor at insert time rather than holding one editor.
    SpecialCharacterDialog dialog(
        [&window](const QString &value) { window.editor()->insert_special_character(value); }, &window);
    window.prompter().run(dialog);
}

} // namespace ombrine
