/*
 * Builds the "Workspace background" dialog over a WritingWorkspaceBackground. Every widget change
 * goes straight to set_options, which saves at once. Every changed signal re-reads the object's
 * state into the widgets, so the dialog follows loads, errors and removals as they happen. Signal
 * blockers keep that refresh from feeding back into set_options.
 */
#include "app/form_dialog.h"
#include "app/prompter.h"
#include "app/workspace_background.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace ombrine {

namespace {

// The data strings match MODES in workspace_background.cpp; the titles are what the combo boxes
// show.
const std::pair<const char *, const char *> MODE_NAMES[] = { { "goal", "Goal Progress" }, { "blur", "Always Blurred" },
    { "clear", "Always Clear" }, { "none", "No Background" } };

// Without the goal entry, the box offers the same choices as FALLBACKS.
QComboBox *mode_box(const QString &name, bool with_goal)
{
    auto *box = new QComboBox;
    box->setAccessibleName(name);
    for (const auto &[mode, title] : MODE_NAMES) {
        if (with_goal || QLatin1String(mode) != QLatin1String("goal"))
            box->addItem(QString::fromUtf8(title), QString::fromLatin1(mode));
    }
    return box;
}

} // namespace

void WritingWorkspaceBackground::settings_dialog(QWidget *parent, Prompter &prompter)
{
    FormDialog dialog(QStringLiteral("Workspace background"), parent);
    dialog.setMinimumWidth(440);
    dialog.buttons()->setStandardButtons(QDialogButtonBox::Close);
    QComboBox *mode = mode_box(QStringLiteral("Background mode"), true);
    QComboBox *fallback = mode_box(QStringLiteral("Without a manuscript goal"), false);
    auto *slider = new QSlider(Qt::Horizontal);
    // The same range that set_options clamps to.
    slider->setRange(0, MAX_INTENSITY);
    slider->setAccessibleName(QStringLiteral("Background intensity"));
    auto *percent = new QLabel;
    percent->setMinimumWidth(36);
    auto *intensity = new QWidget;
    auto *intensity_row = new QHBoxLayout(intensity);
    intensity_row->setContentsMargins(0, 0, 0, 0);
    intensity_row->addWidget(slider, 1);
    intensity_row->addWidget(percent);
    auto *choose = new QPushButton;
    auto *remove = new QPushButton(QStringLiteral("Remove image"));
    auto *buttons = new QWidget;
    auto *button_row = new QHBoxLayout(buttons);
    button_row->setContentsMargins(0, 0, 0, 0);
    button_row->addWidget(choose);
    button_row->addWidget(remove);
    button_row->addStretch(1);
    auto *state = new QLabel;
    state->setObjectName(QStringLiteral("workspaceBackgroundState"));
    state->setWordWrap(true);
    auto *hint = new QLabel(QStringLiteral(
        "Changes save automatically for this computer. Your image is copied into Ombrine storage; the original stays "
        "untouched.\nGoal Progress uses Author Tools → Writing Goals → Manuscript goal. Backgrounds and shadows never "
        "print."));
    hint->setWordWrap(true);
    dialog.form()->addRow(QStringLiteral("Background mode"), mode);
    dialog.form()->addRow(QStringLiteral("Without a manuscript goal"), fallback);
    dialog.form()->addRow(QStringLiteral("Background intensity"), intensity);
    dialog.form()->addRow(QString(), buttons);
    dialog.form()->addRow(state);
    dialog.form()->addRow(hint);

    // The widget pointers are captured by value; the dialog owns the widgets. The blockers stop
    // setCurrentIndex and setValue from firing apply, which would call set_options and emit
    // changed again.
    auto refresh = [=, this] {
        const QSignalBlocker mode_blocker(mode);
        const QSignalBlocker fallback_blocker(fallback);
        const QSignalBlocker slider_blocker(slider);
        mode->setCurrentIndex(mode->findData(m_mode));
        fallback->setCurrentIndex(fallback->findData(m_fallback));
        // The fallback only matters in goal mode.
        fallback->setEnabled(m_mode == QLatin1String("goal"));
        slider->setValue(m_intensity);
        percent->setText(QStringLiteral("%1%").arg(m_intensity));
        choose->setText(m_asset.isEmpty() ? QStringLiteral("Choose Background Image…")
                                          : QStringLiteral("Replace Background Image…"));
        choose->setEnabled(!loading());
        remove->setEnabled(!loading() && !m_asset.isEmpty());
        // Loading takes precedence over an error, and an error over the frame state.
        state->setText(loading()     ? QStringLiteral("Preparing image…")
                : !m_error.isEmpty() ? m_error
                : !m_frames.empty()  ? QStringLiteral("Image ready.")
                                     : QStringLiteral("No image loaded."));
    };
    // All three current values go together; set_options normalises them.
    auto apply = [=, this] {
        set_options(mode->currentData().toString(), fallback->currentData().toString(), slider->value());
    };
    refresh();
    // Each connection uses the dialog as its context, so all of them end when the dialog is
    // destroyed at the end of this function.
    connect(this, &WritingWorkspaceBackground::changed, &dialog, refresh);
    connect(mode, &QComboBox::currentIndexChanged, &dialog, apply);
    connect(fallback, &QComboBox::currentIndexChanged, &dialog, apply);
    connect(slider, &QSlider::valueChanged, &dialog, apply);
    connect(remove, &QPushButton::clicked, &dialog, [this] { remove_image(); });
    // The dialog and prompter are captured by reference; this holds because the connection ends
    // with the dialog.
    connect(choose, &QPushButton::clicked, &dialog, [this, &dialog, &prompter] {
        const QString path = prompter.open_file_name(&dialog, QStringLiteral("Choose workspace image"), QString(),
            QStringLiteral("Images (*.jpg *.jpeg *.png *.webp *.bmp)"));
        // An empty path means the writer cancelled the file chooser.
        if (!path.isEmpty())
            choose_image(path);
    });
    // Every change is already saved, so nothing is read back from the dialog afterwards.
    dialog.finish(prompter);
}

} // namespace ombrine
