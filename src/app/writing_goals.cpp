/*
 * Reads writing goals from the project settings, turns goals and word counts into the dialog's
 * texts and bar values, and runs the modal dialog that edits them. goals_from reads each goal
 * through goal_value, which turns any unusable value into 0, meaning no goal. goal_progress
 * depends only on its arguments. The dialog calls it through one refresh lambda on each spin box
 * change, each 500 ms tick and each session restart. Only an accepted dialog on a session still
 * open and writable stores the values back.
 */
#include "app/writing_goals.h"

#include "app/author_dialog_style.h"
#include "app/document_session.h"
#include "app/main_window.h"
#include "app/prompter.h"
#include "common/words.h"
#include "editor/paged_editor.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace ombrine {
namespace {

// A value that is missing, not a number, non-finite, negative or above MAX_GOAL gives 0, so a
// hand-edited setting can never yield a negative goal or overflow int; fractions are cut off, so
// 1500.9 reads as 1500.
int goal_value(const Json &goals, const char *key)
{
    const Json *value = goals.is_object() ? member_or_null(goals, key) : nullptr;
    if (!value || !value->is_number() || value->is_boolean())
        return 0;
    const double number = value->get<double>();
    if (!std::isfinite(number) || number < 0 || number > MAX_GOAL)
        return 0;
    return int(number);
}

// One decimal place: 0.5 gives "0.5%", 150 gives "150.0%".
QString percent(double value)
{
    return QString::number(value, 'f', 1) + QLatin1Char('%');
}

} // namespace

WritingGoals goals_from(const Json &settings)
{
    // Settings without a writingGoals member, or with a null one, give both goals 0.
    const Json *goals = settings.is_object() ? member_or_null(settings, "writingGoals") : nullptr;
    if (!goals)
        return {};
    return { goal_value(*goals, "manuscript"), goal_value(*goals, "session") };
}

GoalProgress goal_progress(const WritingGoals &goals, long long words, long long session_start)
{
    GoalProgress out;
    // Net is negative when words were deleted since the session began; the text shows it with its
    // sign, while the session bar counts it as 0.
    const long long net = words - session_start;
    QString manuscript = QStringLiteral("Manuscript: ") + with_thousands(words) + QStringLiteral(" words");
    if (goals.manuscript > 0) {
        // Example: 1500 words against a goal of 1000 gives share 150; the text reads "150.0%", but
        // the bar value and bar text are clamped to 100 and "100.0%".
        const double share = double(words) / goals.manuscript * 100;
        manuscript += QStringLiteral(" · ") + percent(share);
        out.manuscript_value = int(std::min(100.0, std::round(share)));
        out.manuscript_bar = QStringLiteral("Manuscript ") + percent(std::min(100.0, share));
    } else {
        out.manuscript_bar = QStringLiteral("No manuscript goal");
    }
    QString session = QStringLiteral("Session: ") + signed_thousands(net) + QStringLiteral(" net words");
    if (goals.session > 0) {
        // Example: session_start 1000, words 1500, goal 1000 gives net 500, share 50, bar 50; with
        // 900 words net is -100 and the share is 0.
        const double share = double(std::max(0LL, net)) / goals.session * 100;
        session += QStringLiteral(" · ") + percent(share);
        out.session_value = int(std::min(100.0, std::round(share)));
        out.session_bar = QStringLiteral("Session ") + percent(std::min(100.0, share));
    } else {
        out.session_bar = QStringLiteral("No session goal");
    }
    out.text = manuscript + QLatin1Char('\n') + session + QLatin1Char('\n')
        + QStringLiteral("Session begins when this project opens. Deletions reduce net progress.");
    return out;
}

void writing_goals_dialog(MainWindow &window)
{
    DocumentSession &session = *window.session;
    QDialog dialog(&window);
    dialog.setWindowTitle(QStringLiteral("Writing Goals"));
    dialog.setMinimumWidth(520);
    dialog.resize(560, 430);
    apply_author_dialog_style(dialog);
    auto *layout = new QVBoxLayout(&dialog);
    auto *title = new QLabel(QStringLiteral("Writing Goals"));
    mark_title(*title);
    auto *subtitle = new QLabel(QStringLiteral(
        "Set a target for the manuscript and a separate goal for the writing session you are working in now."));
    mark_subtitle(*subtitle);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    auto *form = new QFormLayout;
    const WritingGoals stored = goals_from(session.project().settings);
    auto make_box = [&](const QString &name, int value) {
        auto *box = new QSpinBox;
        box->setRange(0, MAX_GOAL);
        box->setSingleStep(500);
        box->setGroupSeparatorShown(true);
        box->setSuffix(QStringLiteral(" words"));
        // At 0, the minimum, the box shows "No goal", matching goal_progress, which treats 0 as no
        // goal.
        box->setSpecialValueText(QStringLiteral("No goal"));
        box->setValue(value);
        box->setAccessibleName(name);
        form->addRow(name, box);
        return box;
    };
    QSpinBox *manuscript = make_box(QStringLiteral("Manuscript goal"), stored.manuscript);
    QSpinBox *session_goal = make_box(QStringLiteral("Session goal"), stored.session);
    layout->addLayout(form);
    auto *progress = new QLabel;
    progress->setObjectName(QStringLiteral("goalProgress"));
    progress->setWordWrap(true);
    layout->addWidget(progress);
    auto *manuscript_bar = new QProgressBar;
    auto *session_bar = new QProgressBar;
    for (QProgressBar *bar : { manuscript_bar, session_bar }) {
        bar->setRange(0, 100);
        bar->setTextVisible(true);
        layout->addWidget(bar);
    }
    manuscript_bar->setObjectName(QStringLiteral("manuscriptBar"));
    session_bar->setObjectName(QStringLiteral("sessionBar"));
    auto *begin = new QPushButton(QStringLiteral("Begin a new session"));
    layout->addWidget(begin, 0, Qt::AlignLeft);
    layout->addStretch(1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    mark_primary(*buttons->button(QDialogButtonBox::Save));
    layout->addWidget(buttons);

    // Captures widgets and the session by reference; this holds because the dialog runs modally
    // inside this function, so every connection fires only while these locals live.
    auto refresh = [&] {
        const GoalProgress shown
            = goal_progress({ manuscript->value(), session_goal->value() }, session.word_count, session.session_start);
        progress->setText(shown.text);
        manuscript_bar->setValue(shown.manuscript_value);
        manuscript_bar->setFormat(shown.manuscript_bar);
        session_bar->setValue(shown.session_value);
        session_bar->setFormat(shown.session_bar);
    };
    // Polling every 500 ms lets the shown counts follow session.word_count while the dialog is
    // open; the ticker is a local, destroyed before the dialog.
    QTimer ticker;
    ticker.setInterval(500);
    QObject::connect(&ticker, &QTimer::timeout, &dialog, refresh);
    QObject::connect(manuscript, &QSpinBox::valueChanged, &dialog, refresh);
    QObject::connect(session_goal, &QSpinBox::valueChanged, &dialog, refresh);
    // Words are counted first, so the new session starts from the current text rather than a stale
    // count, and the session then shows net 0.
    QObject::connect(begin, &QPushButton::clicked, &dialog, [&] {
        session.count_words();
        session.session_start = session.word_count;
        refresh();
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    refresh();
    ticker.start();
    // The session may have closed or become read-only while the dialog was open; then the values
    // are dropped even if Save was pressed.
    if (window.prompter().run(dialog) != QDialog::Accepted || session.closed || session.read_only())
        return;
    // Stored in the shape goals_from reads back, 0 included for no goal, before the session's
    // change and workspace-goal hooks run.
    session.editor->project.settings["writingGoals"]
        = Json { { "manuscript", manuscript->value() }, { "session", session_goal->value() } };
    session.on_change();
    session.update_workspace_goal();
}

} // namespace ombrine
