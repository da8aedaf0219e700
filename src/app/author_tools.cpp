/*
 * Builds one window's Author Tools menu and keeps its check marks in step with the active session.
 * The constructor adds the crutch-word panel and toggle, one checkable action per analysis layer
 * and usage flag, an exclusive sensitivity group, and the report and goal commands. Each handler
 * forwards to the session's AnalysisOverlays or CrutchAssistant and then calls sync, which
 * re-reads the real state with signals blocked so setting a check never re-enters a handler.
 * project_changed unchecks all layers and resets the session's analysis and crutch state.
 * add_context_actions offers per-observation commands in the editor's context menu.
 */
#include "app/author_tools.h"

#include "analysis/author_policy.h"
#include "app/author_reports.h"
#include "app/crutch_panel.h"
#include "app/document_settings.h"
#include "app/main_window.h"
#include "app/prompter.h"
#include "app/writing_goals.h"
#include "common/errors.h"
#include "editor/analysis_overlays.h"
#include "editor/crutch_assistant.h"
#include "editor/paged_editor.h"

#include <QActionGroup>
#include <QMenu>

namespace ombrine {
namespace {

// Pairs a menu title with the layer key that AnalysisOverlays uses.
struct Entry
{
    const char *title;
    const char *layer;
};

// The layer keys index m_layers and are passed to set_enabled. Both tables are added by the same
// code and differ only in their tooltip.
constexpr Entry LAYERS[] = { { "Repetition Radar", "repetition" }, { "Sentence Rhythm", "rhythm" },
    { "Adverb Finder", "adverbs" }, { "Filter Words", "filters" }, { "Repeated Sentence Openings", "openings" },
    { "Long Paragraphs", "paragraphs" } };
constexpr Entry FLAGS[]
    = { { "Passive Voice", "passive" }, { "Was/Were + -ing", "progressive" }, { "Be Verb Finder", "beverbs" } };

// Uppercases only the first character, e.g. "likely" becomes "Likely"; empty text is returned
// unchanged.
QString capitalised(const QString &text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

} // namespace

AuthorTools::AuthorTools(MainWindow &window, QMenu &menu)
    : QObject(&window)
    , m_window(window)
    , m_reports(std::make_unique<AuthorReports>(window))
{
    m_crutch_panel = new CrutchPanel(window, QStringLiteral("Crutch Words"), &menu);
    // Saving in the crutch panel re-syncs the menu so it shows whatever the panel stored.
    m_crutch_panel->saved = [this] { sync(); };
    menu.addMenu(m_crutch_panel);
    m_crutch = window.action(&menu, QStringLiteral("Highlight Crutch Words"), nullptr);
    m_crutch->setCheckable(true);
    connect(m_crutch, &QAction::toggled, this, &AuthorTools::toggle_crutch);
    menu.addSeparator();

    // A generic lambda, so it takes both arrays despite their different lengths; each group ends
    // with a separator.
    auto add_layers = [&](const auto &entries, const QString &tooltip) {
        for (const Entry &entry : entries) {
            const QString layer = QLatin1String(entry.layer);
            QAction *action = window.action(&menu, QLatin1String(entry.title), nullptr);
            action->setCheckable(true);
            action->setToolTip(tooltip);
            // layer is captured by value because the loop's entry does not outlive the loop.
            connect(action, &QAction::toggled, this, [this, layer](bool on) { toggle(layer, on); });
            m_layers[layer] = action;
        }
        menu.addSeparator();
    };
    add_layers(LAYERS, QStringLiteral("Screen-only analysis · hover a passage for details"));
    add_layers(FLAGS, QStringLiteral("Screen-only usage flag · hover a passage for details"));

    QMenu *sensitivity = menu.addMenu(QStringLiteral("Author Tools Sensitivity"));
    sensitivity->setToolTipsVisible(true);
    // An exclusive group shows at most one level checked; sync also sets the checks directly.
    auto *levels = new QActionGroup(this);
    levels->setExclusive(true);
    for (const analysis::SensitivityLevel &level : analysis::sensitivity_levels()) {
        QAction *action = window.action(sensitivity, level.title, nullptr);
        action->setCheckable(true);
        action->setToolTip(level.tooltip);
        levels->addAction(action);
        // triggered, unlike toggled, fires only on a user choice and not when sync calls
        // setChecked.
        connect(action, &QAction::triggered, this, [this, name = level.name] { set_sensitivity(name); });
        m_levels[level.name] = action;
    }
    window.action(&menu, QStringLiteral("Reset Author Tool Learning…"), [this] { reset_learning(); });
    menu.addSeparator();
    window.action(&menu, QStringLiteral("Dialogue Tag Review"), [this] { report(true); });
    menu.addSeparator();
    window.action(&menu, QStringLiteral("Writing Statistics"), [this] { report(false); });
    window.action(&menu, QStringLiteral("Writing Goals"), [this] { goals(); });
    menu.setToolTipsVisible(true);
    // Checks are refreshed each time the menu opens, so changes made elsewhere show up.
    connect(&menu, &QMenu::aboutToShow, this, &AuthorTools::sync);
    // Gives the newly built actions their initial checks and resets the session's analysis state.
    project_changed();
}

AuthorTools::~AuthorTools()
{
    close();
}

QAction *AuthorTools::layer_action(const QString &layer) const
{
    const auto it = m_layers.find(layer);
    return it == m_layers.end() ? nullptr : it->second;
}

// Without overlays the toggle has no effect, and sync then unchecks the action again.
void AuthorTools::toggle(const QString &layer, bool on)
{
    if (AnalysisOverlays *overlays = m_window.session->analysis)
        overlays->set_enabled(layer, on);
    sync();
}

// A failing set_sensitivity is shown as a warning, and sync then moves the check back to the level
// the overlays report.
void AuthorTools::set_sensitivity(const QString &level)
{
    try {
        if (AnalysisOverlays *overlays = m_window.session->analysis)
            overlays->set_sensitivity(level);
    } catch (const std::exception &error) {
        m_window.prompter().warning(&m_window, QStringLiteral("Author Tools"), error_text(error));
    }
    sync();
}

// Cancel is the default button; any answer other than Yes leaves the learned data in place.
void AuthorTools::reset_learning()
{
    const auto answer
        = m_window.prompter().ask(&m_window, QMessageBox::Question, QStringLiteral("Reset Author Tool Learning?"),
            QStringLiteral("Clear the words and dialogue rules Ombrine has learned for this manuscript?\n\n"
                           "This does not change your manuscript or turn any Author Tools off."),
            QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Yes)
        return;
    if (AnalysisOverlays *overlays = m_window.session->analysis)
        overlays->reset_learning();
    sync();
}

// Read-only editors, a missing assistant or a state that already matches change nothing, but still
// call sync so the check mark reverts. Otherwise the order is: set the session flag, write
// crutchEnabled into the project settings, notify the session of the change, then refresh the
// assistant.
void AuthorTools::toggle_crutch(bool on)
{
    PagedEditor &editor = *m_window.editor();
    CrutchAssistant *assistant = m_window.session->crutch;
    if (editor.read_only || !assistant || on == assistant->is_enabled())
        return sync();
    assistant->session_flag = true;
    editor.project.settings["crutchEnabled"] = on;
    m_window.session->on_change();
    assistant->refresh();
    sync();
}

// Only sets checks from the current state. With no overlays every layer is unchecked and
// DEFAULT_SENSITIVITY is marked.
void AuthorTools::sync()
{
    const AnalysisOverlays *overlays = m_window.session->analysis;
    for (const auto &[layer, action] : m_layers) {
        const QSignalBlocker quiet(action);
        action->setChecked(overlays && overlays->enabled().contains(layer));
    }
    const QString level = overlays ? overlays->sensitivity() : analysis::DEFAULT_SENSITIVITY;
    for (const auto &[name, action] : m_levels) {
        const QSignalBlocker quiet(action);
        action->setChecked(name == level);
    }
    const QSignalBlocker quiet(m_crutch);
    m_crutch->setChecked(m_window.session->crutch && m_window.session->crutch->is_enabled());
}

// Besides unchecking the layers, this ties the crutch session flag to whether the project is a
// book and sets session_start to the current word_count.
void AuthorTools::project_changed()
{
    for (const auto &[layer, action] : m_layers) {
        const QSignalBlocker quiet(action);
        action->setChecked(false);
    }
    DocumentSession &session = *m_window.session;
    if (session.analysis)
        session.analysis->reset();
    if (session.crutch) {
        session.crutch->session_flag = is_book(session.project());
        session.crutch->schedule();
    }
    session.session_start = session.word_count;
    sync();
}

// Returns false, adding nothing, when the editor has no overlays or there is no hit at position.
// The hit is copied into each lambda and the overlays are held by QPointer, so a command chosen
// after the overlays are destroyed does nothing.
bool AuthorTools::add_context_actions(QMenu &menu, PagedEditor &editor, int position)
{
    AnalysisOverlays *overlays = AnalysisOverlays::of(editor);
    const std::optional<analysis::Hit> found = overlays ? overlays->hit_at(position) : std::nullopt;
    if (!found)
        return false;
    const analysis::Hit hit = *found;
    QPointer<AnalysisOverlays> target(overlays);
    menu.addSection(QStringLiteral("Author Tools"));
    menu.addAction(hit.label.isEmpty() ? QStringLiteral("Author Tool observation") : hit.label)->setEnabled(false);
    // Each empty field of the hit falls back to a generic text, and the confidence defaults to
    // "likely".
    menu.addAction(QStringLiteral("Why was this flagged?"), this, [this, hit] {
        const QString text
            = (hit.explanation.isEmpty() ? QStringLiteral("Ombrine found a writing pattern you may want to review.")
                                         : hit.explanation)
            + QStringLiteral("\n\n")
            + (hit.guidance.isEmpty()
                    ? QStringLiteral("Use your judgment; Author Tools are observations, not automatic corrections.")
                    : hit.guidance)
            + QStringLiteral("\n\nConfidence: ")
            + capitalised(hit.confidence.isEmpty() ? QStringLiteral("likely") : hit.confidence)
            + QStringLiteral("\n\nAuthor Tools never changes the manuscript automatically.");
        m_window.prompter().information(
            &m_window, hit.label.isEmpty() ? QStringLiteral("Author Tools") : hit.label, text);
    });
    menu.addAction(QStringLiteral("Ignore this instance"), this, [target, hit] {
        if (target)
            target->ignore_hit(hit);
    });
    // The word and dialogue-rule entries appear only when the hit carries a word that may be
    // allowed, or a rule and a position inside dialogue.
    if (!hit.word.isEmpty() && hit.allow_word) {
        menu.addAction(QStringLiteral("Allow “%1” in this manuscript").arg(hit.word), this, [target, hit] {
            if (target)
                target->allow_word(hit);
        });
    }
    if (hit.in_dialogue && !hit.rule.isEmpty()) {
        menu.addAction(QStringLiteral("Don't flag this rule in dialogue for this manuscript"), this, [target, hit] {
            if (target)
                target->mute_rule_in_dialogue(hit);
        });
    }
    return true;
}

void AuthorTools::report(bool dialogue)
{
    m_reports->open(dialogue);
}

// Read-only editors get no goals dialog.
void AuthorTools::goals()
{
    if (m_window.editor()->read_only)
        return;
    writing_goals_dialog(m_window);
}

void AuthorTools::close()
{
    if (m_reports)
        m_reports->close();
}

} // namespace ombrine
