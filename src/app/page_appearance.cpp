/*
 * Computes and applies the on-screen colours of one window: paper, text, formatting marks, the
 * workspace canvas and the application palette. PageAppearance loads its choices from the window's
 * preferences INI on construction, and each setter updates its state and calls apply. apply
 * rebuilds the palette, pushes it to the application and every child widget, repaints each
 * session's editor, recolours command icons and saves. Night mode overrides both paper and theme
 * without discarding the stored preset or theme, so turning it off restores them. Text colour is
 * picked by contrast against the paper, and marks blend paper and text.
 */
#include "app/page_appearance.h"

#include "app/form_dialog.h"
#include "app/icons.h"
#include "app/main_window.h"
#include "app/prompter.h"
#include "app/workspace_background.h"
#include "editor/page_ruler.h"
#include "editor/paged_editor.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStyle>

#include <cmath>

namespace ombrine {

namespace {

// The two candidate text colours foreground chooses between.
const QColor LIGHT_TEXT { "#f0e7df" };
const QColor DARK_TEXT { "#24201e" };
const QStringList THEMES = { QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark") };
const QString NIGHT_MODE = QStringLiteral("Night Mode");
const QString CUSTOM = QStringLiteral("Custom");

// Matches only the names in PAPERS; "Night Mode" and "Custom" are not presets.
bool is_preset(const QString &name)
{
    for (const PaperPreset &preset : PAPERS)
        if (name == QLatin1String(preset.name))
            return true;
    return false;
}

// Contrast ratio of two luminances in either order, e.g. 1.0 against 0.0 gives 1.05 / 0.05 = 21.
double contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// A stored boolean as QSettings hands it back; anything unreadable is false.
bool read_flag(const QVariant &value)
{
    // A real bool passes through; an INI file hands back strings, so "true" or "1" count as true
    // whatever their case or surrounding spaces.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed().toLower();
    return text == QLatin1String("true") || text == QLatin1String("1");
}

// One palette role with its colour for the dark and light themes.
struct Role
{
    QPalette::ColorRole role;
    const char *dark;
    const char *light;
};
constexpr Role ROLES[] = {
    { QPalette::Window, "#211d1b", "#f5f3f0" },
    { QPalette::WindowText, "#f0e8e1", "#2a2421" },
    { QPalette::Base, "#2b2623", "#ffffff" },
    { QPalette::AlternateBase, "#332d29", "#f7f1e7" },
    { QPalette::Text, "#f2ebe5", "#2a2421" },
    { QPalette::Button, "#352f2b", "#faf8f5" },
    { QPalette::ButtonText, "#f0e8e1", "#2a2421" },
    { QPalette::Highlight, "#f47b20", "#c84300" },
    { QPalette::HighlightedText, "#24201e", "#ffffff" },
    { QPalette::Link, "#ffad63", "#c84300" },
    { QPalette::LinkVisited, "#d9a78b", "#9f5b3e" },
    { QPalette::Mid, "#7f6b5f", "#9b8b80" },
    { QPalette::Midlight, "#594b43", "#d8c8b5" },
    { QPalette::Light, "#65574e", "#fffaf3" },
    { QPalette::Dark, "#161210", "#64564d" },
    { QPalette::ToolTipBase, "#3a322d", "#fffaf3" },
    { QPalette::ToolTipText, "#f2ebe5", "#2a2421" },
    { QPalette::PlaceholderText, "#b4a69d", "#8b7e75" },
};

} // namespace

double luminance(const QColor &colour)
{
    // Undoes the sRGB curve on each 0 to 1 channel before weighting, so white gives 1 and black
    // gives 0.
    auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

// LIGHT_TEXT wins only on strictly greater contrast, so ties go to dark text; white paper gets
// DARK_TEXT.
QColor foreground(const QColor &paper)
{
    const double background = luminance(paper);
    const double light = contrast(luminance(LIGHT_TEXT), background);
    const double dark = contrast(luminance(DARK_TEXT), background);
    return light > dark ? LIGHT_TEXT : DARK_TEXT;
}

QColor marker_color(const QColor &paper)
{
    const QColor text = foreground(paper);
    // Per channel, 42% paper and 58% text, rounded: on white paper with text #24201e, red is
    // 0.42*255 + 0.58*36 = 127.98, which rounds to 128.
    auto mix = [](int p, int t) { return int(std::lround(0.42 * p + 0.58 * t)); };
    return QColor(mix(paper.red(), text.red()), mix(paper.green(), text.green()), mix(paper.blue(), text.blue()));
}

QPalette interface_palette(const QString &theme, const QPalette &standard)
{
    QPalette palette = standard;
    // setColor without a group sets every colour group, so disabled text would match enabled text;
    // the dark theme then greys disabled text separately.
    if (theme == QLatin1String("Dark") || theme == QLatin1String("Light")) {
        const bool dark = theme == QLatin1String("Dark");
        for (const Role &role : ROLES)
            palette.setColor(role.role, QColor(QLatin1String(dark ? role.dark : role.light)));
        if (dark) {
            for (QPalette::ColorRole role : { QPalette::Text, QPalette::ButtonText, QPalette::WindowText })
                palette.setColor(QPalette::Disabled, role, QColor("#9d9087"));
        }
        return palette;
    }
    // "System" and any unknown name keep the style's palette and swap only the accents, choosing
    // dark or light ones by the window colour's luminance.
    const bool dark = luminance(standard.color(QPalette::Window)) < DARK_LUMINANCE;
    palette.setColor(QPalette::Highlight, QColor(dark ? "#f47b20" : "#c84300"));
    palette.setColor(QPalette::HighlightedText, QColor(dark ? "#24201e" : "#ffffff"));
    palette.setColor(QPalette::Link, QColor(dark ? "#ffad63" : "#c84300"));
    palette.setColor(QPalette::LinkVisited, QColor(dark ? "#d9a78b" : "#9f5b3e"));
    return palette;
}

PageAppearance::PageAppearance(MainWindow &window)
    : QObject(&window)
    , m_window(window)
{
    // Loading and applying here puts the stored look in place at startup; apply also saves
    // straight away.
    load();
    apply();
}

QColor PageAppearance::paper() const
{
    // Night mode overrides the preset. load, set_preset and the initial value keep m_preset to a
    // PAPERS name or Custom, so the white fallback is only a guard.
    if (m_night)
        return QColor(NIGHT_PAPER);
    if (m_preset == CUSTOM)
        return m_custom;
    for (const PaperPreset &preset : PAPERS)
        if (m_preset == QLatin1String(preset.name))
            return QColor(QLatin1String(preset.colour));
    return QColor(Qt::white);
}

void PageAppearance::load()
{
    const QSettings settings(m_window.preferences_path(), QSettings::IniFormat);
    const QString paper = settings.value(QStringLiteral("appearance/paper")).toString();
    // A missing or unknown paper name falls back to White, as an unknown theme falls back to
    // System below.
    m_preset = is_preset(paper) || paper == CUSTOM ? paper : QStringLiteral("White");
    const QColor custom(settings.value(QStringLiteral("appearance/custom")).toString());
    m_custom = custom.isValid() ? custom : QColor(DEFAULT_CUSTOM_PAPER);
    m_night = read_flag(settings.value(QStringLiteral("appearance/night")));
    const QString theme = settings.value(QStringLiteral("appearance/interface")).toString();
    m_theme = THEMES.contains(theme) ? theme : QStringLiteral("System");
}

void PageAppearance::save()
{
    // Makes sure the INI's folder exists before writing.
    QDir().mkpath(QFileInfo(m_window.preferences_path()).absolutePath());
    QSettings settings(m_window.preferences_path(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("appearance/paper"), m_preset);
    // HexRgb drops any alpha; load parses this name back.
    settings.setValue(QStringLiteral("appearance/custom"), m_custom.name(QColor::HexRgb));
    settings.setValue(QStringLiteral("appearance/night"), m_night);
    settings.setValue(QStringLiteral("appearance/interface"), m_theme);
    // Writes to disk now instead of waiting for the settings object to go away.
    settings.sync();
}

void PageAppearance::set_preset(const QString &name)
{
    // Night Mode leaves m_preset alone, so turning night off returns to the earlier paper.
    if (name == NIGHT_MODE) {
        m_night = true;
    } else if (is_preset(name) || name == CUSTOM) {
        m_night = false;
        m_preset = name;
    }
    apply();
}

void PageAppearance::set_theme(const QString &theme)
{
    m_theme = THEMES.contains(theme) ? theme : QStringLiteral("System");
    apply();
}

void PageAppearance::set_custom(const QColor &colour)
{
    // rgb() drops alpha; an invalid colour keeps the old custom colour but still switches to
    // Custom.
    if (colour.isValid())
        m_custom = QColor(colour.rgb());
    set_preset(CUSTOM);
}

void PageAppearance::toggle_night(bool checked)
{
    m_night = checked;
    apply();
}

void PageAppearance::apply_to(DocumentSession &session) const
{
    // session.editor is dereferenced without a check and must be set; workspace_background is
    // optional.
    const QColor page = paper();
    PagedEditor *editor = session.editor;
    editor->paper_color = page;
    editor->text_color = foreground(page);
    editor->marker_color = marker_color(page);
    editor->night_mode = m_night;
    if (session.workspace_background)
        session.workspace_background->set_canvas(QColor(m_dark ? "#1d1917" : "#e6e4e2"), m_night);
    editor->viewport()->update();
    editor->rulers().update();
}

void PageAppearance::apply()
{
    // Night mode forces the dark palette whatever the chosen theme.
    const QPalette palette
        = interface_palette(m_night ? QStringLiteral("Dark") : m_theme, QApplication::style()->standardPalette());
    m_dark = luminance(palette.color(QPalette::Window)) < DARK_LUMINANCE;
    QApplication::setPalette(palette);
    m_window.setPalette(palette);
    // Every descendant gets the palette set explicitly.
    for (QWidget *child : m_window.findChildren<QWidget *>()) {
        child->setPalette(palette);
        // Palette references inside a style sheet resolve when it is set.
        if (!child->styleSheet().isEmpty())
            child->setStyleSheet(child->styleSheet());
    }

    for (DocumentSession *session : m_window.sessions)
        apply_to(*session);

    // Icon ink follows the interface darkness; only commands that already show an icon are
    // recoloured.
    const QColor ink(m_dark ? "#f1d7bd" : "#3d332e");
    for (const auto &[title, name] : COMMAND_ICONS) {
        QAction *command = m_window.command(title);
        if (command && !command->icon().isNull())
            command->setIcon(icon(name, ink));
    }

    m_window.mode_label->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; color: %1; padding: 5px; }")
                                           .arg(palette.color(QPalette::WindowText).name()));
    if (QAction *night = m_window.command(NIGHT_MODE)) {
        // Signals are blocked so syncing the check mark does not fire the action's handlers again;
        // the previous blocked state is restored.
        const bool blocked = night->blockSignals(true);
        night->setChecked(m_night);
        night->blockSignals(blocked);
    }
    // Every apply saves, including the one at construction.
    save();
}

void PageAppearance::dialog()
{
    FormDialog form(QStringLiteral("Page Appearance"), &m_window);
    form.buttons()->setStandardButtons(QDialogButtonBox::Close);
    auto *paper = new QComboBox;
    paper->setAccessibleName(QStringLiteral("Paper"));
    for (const PaperPreset &preset : PAPERS)
        paper->addItem(QLatin1String(preset.name));
    // Night Mode and Custom follow the presets in the list.
    paper->addItem(NIGHT_MODE);
    paper->addItem(CUSTOM);
    auto *theme = new QComboBox;
    theme->setAccessibleName(QStringLiteral("Application interface"));
    theme->addItems(THEMES);
    auto *choose = new QPushButton(QStringLiteral("Choose custom paper color…"));
    auto *hint = new QLabel(QStringLiteral(
        "Paper and interface colors are separate. Night Mode uses dark paper and a dark interface. These settings "
        "affect your screen only; printed and exported pages keep their document formatting."));
    hint->setWordWrap(true);
    form.form()->addRow(QStringLiteral("Paper"), paper);
    form.form()->addRow(QStringLiteral("Application interface"), theme);
    form.form()->addRow(QString(), choose);
    form.form()->addRow(hint);

    // Resets both combos from state with their signals blocked so this cannot loop back into
    // set_preset; after picking Night Mode the paper combo keeps showing Night Mode, since
    // m_preset is unchanged.
    auto sync = [this, paper, theme] {
        const QSignalBlocker paper_blocker(paper);
        const QSignalBlocker theme_blocker(theme);
        paper->setCurrentText(m_night ? NIGHT_MODE : m_preset);
        theme->setCurrentText(m_theme);
    };
    sync();
    // Syncing afterwards makes the combo show the state set_preset actually produced.
    connect(paper, &QComboBox::currentTextChanged, &form, [this, sync](const QString &name) {
        set_preset(name);
        sync();
    });
    connect(theme, &QComboBox::currentTextChanged, &form, [this](const QString &name) { set_theme(name); });
    // The picker opens on the current custom colour; a cancel or an invalid colour changes
    // nothing.
    connect(choose, &QPushButton::clicked, &form, [this, &form, sync] {
        QColorDialog picker(m_custom, &form);
        picker.setWindowTitle(QStringLiteral("Custom paper color"));
        if (m_window.prompter().run(picker) != QDialog::Accepted || !picker.currentColor().isValid())
            return;
        set_custom(picker.currentColor());
        sync();
    });
    // Only a Close button is offered, as every change has already been applied.
    form.finish(m_window.prompter());
}

} // namespace ombrine
