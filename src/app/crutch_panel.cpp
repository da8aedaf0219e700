/*
 * Builds the crutch-word panel as one widget inside a menu, with a checkbox and a coloured line
 * edit for each slot. Opening the menu loads the current settings into the widgets. Any toggle or
 * edit after that saves every slot back into the project settings, refreshes the crutch assistant
 * and marks the session changed. A loading flag stops the widget updates made by load_options from
 * triggering saves.
 */
#include "app/crutch_panel.h"

#include "analysis/crutch_words.h"
#include "app/main_window.h"
#include "editor/crutch_assistant.h"
#include "editor/paged_editor.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace ombrine {

CrutchPanel::CrutchPanel(MainWindow &window, const QString &title, QWidget *parent)
    : QMenu(title, parent)
    , m_window(window)
{
    auto *panel = new QWidget;
    panel->setMinimumWidth(350);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(12, 10, 12, 10);
    master = new QCheckBox(QStringLiteral("Highlight crutch words"));
    layout->addWidget(master);
    auto *hint = new QLabel(QStringLiteral("Whole words · ignores capitalization · never printed"));
    hint->setStyleSheet(QStringLiteral("color: #6f6963;"));
    layout->addWidget(hint);
    auto *rows = new QGridLayout;
    const QStringList &colors = analysis::crutch_colors();
    // Row n takes colour n from crutch_colors, which must hold at least CRUTCH_SLOTS entries
    // because at() is used.
    for (int n = 0; n < analysis::CRUTCH_SLOTS; ++n) {
        auto *check = new QCheckBox;
        check->setAccessibleName(QStringLiteral("Enable crutch word %1").arg(n + 1));
        auto *field = new QLineEdit;
        field->setMaxLength(64);
        field->setPlaceholderText(QStringLiteral("Enter one word"));
        field->setAccessibleName(QStringLiteral("Crutch word %1").arg(n + 1));
        field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: #20252a; border: 1px solid #9daaa5; "
                                            "border-radius: 3px; padding: 5px; }")
                                 .arg(colors.at(n)));
        rows->addWidget(check, n, 0);
        rows->addWidget(field, n, 1);
        checks.push_back(check);
        words.push_back(field);
        // toggled also fires on setChecked and on any setText-driven change, which is why
        // save_options checks the loading flag; textEdited fires only on user edits.
        connect(check, &QCheckBox::toggled, this, [this] { save_options(); });
        connect(field, &QLineEdit::textEdited, this, [this] { save_options(); });
    }
    layout->addLayout(rows);
    message = new QLabel(NORMAL_MESSAGE);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto *done = new QPushButton(QStringLiteral("Done"));
    layout->addWidget(done, 0, Qt::AlignRight);
    connect(done, &QPushButton::clicked, this, &QMenu::close);
    connect(master, &QCheckBox::toggled, this, [this] { save_options(); });

    // A QWidgetAction places the whole panel inside the menu, and the menu owns the action.
    auto *holder = new QWidgetAction(this);
    holder->setDefaultWidget(panel);
    addAction(holder);
    // Reloading on every aboutToShow discards any refused, unsaved row text left from an earlier
    // opening.
    connect(this, &QMenu::aboutToShow, this, &CrutchPanel::load_options);
}

void CrutchPanel::load_options()
{
    m_loading = true;
    PagedEditor &editor = *m_window.editor();
    const CrutchAssistant *assistant = CrutchAssistant::of(editor);
    master->setChecked(assistant && assistant->is_enabled());
    // entries_for must return at least CRUTCH_SLOTS entries, because slots are indexed directly.
    const std::vector<analysis::CrutchEntry> entries = analysis::entries_for(editor.project.settings);
    for (int n = 0; n < analysis::CRUTCH_SLOTS; ++n) {
        checks[size_t(n)]->setChecked(entries[size_t(n)].enabled);
        words[size_t(n)]->setText(entries[size_t(n)].word);
    }
    message->setText(NORMAL_MESSAGE);
    m_loading = false;
}

bool CrutchPanel::save_options()
{
    PagedEditor &editor = *m_window.editor();
    // Returns false without touching the message while loading or when the manuscript is
    // read-only.
    if (m_loading || editor.read_only)
        return false;
    std::vector<analysis::CrutchEntry> entries;
    QStringList seen;
    for (int n = 0; n < analysis::CRUTCH_SLOTS; ++n) {
        const QString word = words[size_t(n)]->text().trimmed();
        if (!word.isEmpty() && !analysis::is_valid_crutch_word(word)) {
            message->setText(QStringLiteral("Enter a single word in each row; phrases and punctuation are not "
                                            "accepted. Change not saved yet."));
            return false;
        }
        // Duplicates are compared case-folded: "Just" in row 1 and "just" in row 3 refuse the save
        // at row 3.
        if (!word.isEmpty() && seen.contains(word.toCaseFolded())) {
            message->setText(
                QStringLiteral("Each word must be different so its color stays unambiguous. Change not saved yet."));
            return false;
        }
        if (!word.isEmpty())
            seen.append(word.toCaseFolded());
        // A row is enabled only when it is checked and non-empty. An empty row is still saved, so
        // every slot keeps its position.
        entries.push_back({ word, checks[size_t(n)]->isChecked() && !word.isEmpty() });
    }
    editor.project.settings["crutchWords"] = analysis::entries_json(entries);
    editor.project.settings["crutchEnabled"] = master->isChecked();
    if (CrutchAssistant *assistant = CrutchAssistant::of(editor)) {
        assistant->session_flag = true;
        assistant->refresh();
    }
    message->setText(NORMAL_MESSAGE);
    // The manuscript is marked changed so this edit reaches autosave just like typed text.
    m_window.session->on_change();
    if (saved)
        saved();
    return true;
}

} // namespace ombrine
