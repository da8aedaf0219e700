/*
 * Builds the notes shell: the side tab's rail on the left and a fixed dock on the right, whose
 * panel stacks the filter controls, the step buttons, the card list and an add button. One style
 * sheet on the panel styles every card under it, with extra rules for each reader status accent.
 * The constructor only creates and lays out widgets and exposes them as public pointers; it
 * connects no signals. filter_key reads back the data stored on the chosen filter entry.
 */
#include "app/notes_panel.h"

#include "app/margin_layout.h"
#include "app/margin_notes.h"
#include "app/note_rows.h"
#include "app/side_panel_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombrine {

namespace {

// One sheet for every card, so two hundred cards do not each parse their own.
const char *const CARD_STYLE = R"(
QPushButton#noteCard { background: palette(base); border: 1px solid palette(midlight); border-radius: 6px;
    padding: 0px; text-align: left; }
QPushButton#noteCard:hover { border-color: palette(mid); }
QPushButton#noteCard:checked, QPushButton#noteCard:focus { border: 2px solid palette(highlight); }
QPushButton#noteCardButton { font-size: 10px; border: 1px solid palette(mid); border-radius: 4px;
    padding: 2px 8px; background: palette(button); }
QLabel#noteThreadLine { border-left: 2px solid palette(alternate-base); padding-left: 4px; }
)";

// A reader comment's frame takes its status accent on hover, check and focus.
QString card_style()
{
    // Starts from the shared sheet, then adds a hover rule and a check/focus rule for each status,
    // matching cards whose readerAccent property equals that status's accent as QColor::name()
    // spells it, so the property must be set in that same form.
    QString sheet = QString::fromUtf8(CARD_STYLE);
    for (const char *status : { "resolved", "dismissed", "awaiting_reader", "open" }) {
        const QString accent = notes::card_accent(QString::fromLatin1(status)).name();
        const QString card = QStringLiteral("QPushButton#noteCard[readerAccent=\"%1\"]").arg(accent);
        sheet += QStringLiteral("%1:hover { border-color: %2; }\n%1:checked, %1:focus { border: 2px solid %2; }\n")
                     .arg(card, accent);
    }
    return sheet;
}

} // namespace

NotesPanel::NotesPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("notesShell"));
    auto *shell = new QHBoxLayout(this);
    // Zero margins and spacing let the rail and dock sit flush against each other and the shell's
    // edges.
    shell->setContentsMargins(0, 0, 0, 0);
    shell->setSpacing(0);

    tab = new SidePanelTab(SidePanelTab::Side::Right, QStringLiteral("Notes"));
    shell->addWidget(tab->make_rail());

    dock = new QDockWidget(QString::fromUtf8(NOTES_DOCK_TITLE));
    dock->setObjectName(QStringLiteral("notesDock"));
    // With no features the dock cannot be closed, moved or floated, so it stays embedded in this
    // shell.
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setMinimumWidth(notes::PANEL_MIN_WIDTH);
    // Stretch 1 gives the dock all spare width while the rail keeps its own size.
    shell->addWidget(dock, 1);

    panel = new QWidget;
    panel->setObjectName(QStringLiteral("notesPanel"));
    // Set on the panel rather than on each card; style sheets cascade, so the rules reach every
    // card inside margin_notes.
    panel->setStyleSheet(card_style());
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(14, 12, 14, 10);
    layout->setSpacing(9);

    hint = new QLabel(QStringLiteral("Notes and beta feedback — never included in print or export"));
    hint->setObjectName(QStringLiteral("notesHint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    show_all = new QCheckBox(QStringLiteral("Show all notes"));
    layout->addWidget(show_all);

    filter = new QComboBox;
    filter->setAccessibleName(QStringLiteral("Notes filter"));
    filter->setToolTip(QStringLiteral("Choose which manuscript notes and beta-reader comments to show"));
    // Each entry's key is stored as item data, which filter_key reads back, so labels and keys
    // stay separate.
    for (const notes::Filter &entry : notes::FILTERS)
        filter->addItem(QString::fromUtf8(entry.label), QString::fromUtf8(entry.key));
    layout->addWidget(filter);

    return_button = new QPushButton(QStringLiteral("Return to Content Declaration"));
    // Starts hidden.
    return_button->hide();
    layout->addWidget(return_button);

    auto *steps = new QHBoxLayout;
    previous = new QPushButton(QStringLiteral("← Previous"));
    next = new QPushButton(QStringLiteral("Next →"));
    steps->addWidget(previous);
    steps->addWidget(next);
    layout->addLayout(steps);

    // The card list is handed the show-all box and the step buttons, so those must be created
    // before this line.
    margin_notes = new MarginNotes(show_all, previous, next);
    // Stretch 1 gives the card list the panel's spare height.
    layout->addWidget(margin_notes, 1);
    layout->addSpacing(3);

    add_button = new QPushButton(QStringLiteral("+ Note at cursor"));
    layout->addWidget(add_button);

    dock->setWidget(panel);
}

QString NotesPanel::filter_key() const
{
    // Returns an empty string when no entry is selected, because currentData is then an invalid
    // variant.
    return filter->currentData().toString();
}

} // namespace ombrine
