#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QString>

namespace ombrine {

class DocumentSession;
class MainWindow;

struct PaperPreset
{
    const char *name;
    const char *colour;
};
inline constexpr PaperPreset PAPERS[] = { { "White", "#ffffff" }, { "Soft Cream", "#f5f0e4" },
    { "Warm Sepia", "#e8d9be" }, { "Soft Gray", "#e6e8e7" }, { "Dark Paper", "#303633" } };
inline constexpr const char *NIGHT_PAPER = "#292f2d";
inline constexpr const char *DEFAULT_CUSTOM_PAPER = "#f5f0e4";
inline constexpr double DARK_LUMINANCE = 0.18;

// WCAG 2 relative luminance.
double luminance(const QColor &colour);
// The light or dark text colour that contrasts more with `paper`.
QColor foreground(const QColor &paper);
// Formatting marks and ruler ticks: 0.42 paper + 0.58 text, per channel.
QColor marker_color(const QColor &paper);
// "Light", "Dark" or "System" (anything else) over the style's `standard` palette.
QPalette interface_palette(const QString &theme, const QPalette &standard);

// The on-screen paper, text and interface colours of one window; nothing here
// reaches print, export or the document. Settings live in the workspace INI.
class PageAppearance : public QObject
{
    Q_OBJECT
public:
    explicit PageAppearance(MainWindow &window);

    QColor paper() const;
    bool night() const { return m_night; }
    QString preset() const { return m_preset; }
    QString theme() const { return m_theme; }
    QColor custom() const { return m_custom; }
    bool dark_interface() const { return m_dark; }

    // A preset name or "Custom" turns night mode off and selects it; "Night
    // Mode" only turns night mode on; anything else only re-applies.
    void set_preset(const QString &name);
    void set_theme(const QString &theme);
    void set_custom(const QColor &colour);
    void toggle_night(bool checked);
    void apply();
    // The paper, text and canvas of one session's pane, as for every pane in apply().
    void apply_to(DocumentSession &session) const;
    // The "Page Appearance" dialog; every change applies at once.
    void dialog();

private:
    void load();
    void save();

    MainWindow &m_window;
    QString m_preset = QStringLiteral("White");
    QColor m_custom { DEFAULT_CUSTOM_PAPER };
    bool m_night = false;
    QString m_theme = QStringLiteral("System");
    bool m_dark = false;
};

} // namespace ombrine
