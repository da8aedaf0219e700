#pragma once

#include "common/json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QMenu;
class QScrollArea;
class QToolBar;
class QToolButton;
class QWidget;

namespace ombrine {

class MainWindow;
class PagedEditor;
class StyleEditor;
class ToolbarPanel;

// The panel of command rows above the workspace and the essential formatting
// controls: every button is a view of a registered window command, so menus,
// shortcuts and buttons share one enabled and checked state. Built in two
// stages during window construction (commands with the menus, rows once the
// window's services exist); sync() then follows the caret. GUI thread only.
//
// The implementation is spread over command_toolbar.cpp (rows, panel, modes,
// image row), essential_controls.cpp (menu commands), style_controls.cpp
// (style menu, picker, gallery), font_controls.cpp and toolbar_sync.cpp.
class CommandToolbar : public QObject
{
    Q_OBJECT
public:
    static constexpr int STYLE_GALLERY_SLOTS = 10;
    static constexpr int LABELS_FROM_WIDTH = 850;
    static constexpr int BUTTON_HEIGHT = 30;
    static constexpr int TILE_WIDTH = 150;
    static constexpr int TILE_HEIGHT = 54;
    // How a command button shows itself; Auto follows the window width.
    enum class Face { Icon, Text, IconAndText, Auto };

    explicit CommandToolbar(MainWindow &window);
    ~CommandToolbar() override;

    // With the menus: the essential commands in the Format, Edit and File menus.
    void install_commands(QMenu *format, QMenu *edit, QMenu *file);
    // The rows, the panel (which takes over the central widget) and icons.
    void install_rows();

    // Makes every control show the caret's or the selection's formatting.
    // Safe at any time; cheap when nothing changed.
    void sync();
    // Which lower row shows: the image row, or the format or styles row.
    void sync_contextual();
    void sync_gallery();
    void set_mode(const QString &mode); // "write" or "styles"
    const QString &mode() const { return m_mode; }
    bool synchronising() const { return m_synchronising; }

    QToolButton *toolbar_button(
        QToolBar *toolbar, const QString &title, const QString &label = {}, int width = 36, Face face = Face::Icon);
    // Labels beside icons from LABELS_FROM_WIDTH window pixels on.
    void apply_label_rule(int window_width);

    // The font picker's command: a family for the selection or typing position
    // (the document's default family while the document is empty).
    void choose_font(const QString &family);
    // The size box's text: applies a readable size, else re-synchronises.
    void apply_size_text(const QString &text);
    void apply_line_spacing(double value);
    void apply_style_id(const std::string &id);
    void rename_current_style();
    void delete_current_style();
    void duplicate_current_style();

    QToolBar *file_toolbar = nullptr;
    QToolBar *toolbar = nullptr;
    QToolBar *styles_toolbar = nullptr;
    QToolBar *image_toolbar = nullptr;
    QScrollArea *file_toolbar_scroll = nullptr;
    QScrollArea *format_toolbar_scroll = nullptr;
    QScrollArea *styles_toolbar_scroll = nullptr;
    QScrollArea *image_toolbar_scroll = nullptr;
    ToolbarPanel *toolbar_panel = nullptr;
    QComboBox *style_picker = nullptr;
    QComboBox *font_size_combo = nullptr;
    QToolButton *export_button = nullptr;
    QToolButton *spacing_button = nullptr;
    QMenu *spacing_menu = nullptr;
    std::map<QString, QToolButton *> color_buttons; // "color", "highlight"
    std::vector<std::pair<QAction *, Qt::Alignment>> alignment_buttons;
    std::map<QString, QAction *> character_actions;
    QMenu *styles_menu = nullptr;
    QMenu *m_export_menu = nullptr; // File > Export, which the Export button opens
    std::vector<QToolButton *> style_gallery_buttons;
    QToolButton *style_options_button = nullptr;
    QMenu *style_options_menu = nullptr;
    QMenu *all_styles_menu = nullptr;
    std::vector<std::pair<QToolButton *, QString>> image_layout_buttons;
    std::vector<std::pair<QToolButton *, Qt::Alignment>> image_align_buttons;
    QToolButton *image_forward_button = nullptr;
    QToolButton *image_back_button = nullptr;
    QToolButton *image_properties_button = nullptr;
    QToolButton *image_delete_button = nullptr;
    QToolButton *write_mode_button = nullptr;
    QToolButton *styles_mode_button = nullptr;
    QAction *create_style_action = nullptr;
    QAction *update_style_action = nullptr;
    QAction *rename_style_action = nullptr;
    QAction *delete_style_action = nullptr;
    QAction *manage_styles_action = nullptr;
    QAction *modify_style_menu_action = nullptr;
    QAction *duplicate_style_menu_action = nullptr;
    QAction *save_my_style_menu_action = nullptr;
    // Command title -> its button on a row.
    std::map<QString, QToolButton *> command_buttons;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct StyleEntry
    {
        std::string id;
        QString name;
        Json definition;
        bool personal = false;
    };

    // command_toolbar.cpp
    void build_file_row();
    void build_format_row();
    void build_styles_row();
    void build_image_row();
    QScrollArea *row_scroll(QToolBar *row);
    void fit_rows();
    void refresh_button(QToolButton *button);
    void apply_icons();

    // style_controls.cpp
    void build_style_menu(QMenu *menu);
    void fill_style_menu(QMenu *menu);
    void build_style_picker();
    void build_style_options();
    void fill_all_styles();
    void apply_style_entry(const StyleEntry &entry);
    const std::vector<StyleEntry> &style_entries();
    std::optional<std::vector<Json>> personal_styles() const;
    void sync_style_picker(const Json &style);
    void sync_style_commands(const Json &style);
    std::optional<std::string> editable_custom_style() const;
    void style_command(const QString &error_title, const std::function<void(StyleEditor &)> &command);

    // font_controls.cpp
    void build_font_controls();
    void sync_font_controls(const Json &state);

    // toolbar_sync.cpp
    void sync_character(const Json &state);
    void sync_paragraph(const Json &state);
    void sync_swatches(const Json &state);
    void sync_table_menu();

    PagedEditor &editor() const;
    bool editable() const;

    MainWindow &m_window;
    QString m_mode = QStringLiteral("write");
    bool m_synchronising = false;
    QButtonGroup *m_mode_group = nullptr;
    std::vector<QAction *> m_builtin_style_actions;
    std::map<QString, QVariant> m_swatch_values;
    // The style list is rebuilt only when the registry text or library changed.
    QString m_registry_text;
    std::optional<std::vector<Json>> m_library;
    std::vector<StyleEntry> m_style_entries;
    std::vector<std::pair<std::string, QString>> m_picker_signature;
    std::vector<QPointer<PagedEditor>> m_connected_editors;
};

// Enables or disables a command unless it waits for a part not built yet.
void enable_command(QAction *command, bool enabled);
// Applies a changed dynamic property to the style sheet.
void repolish(QWidget *widget);
// A tooltip shown as plain text even when it looks like markup.
QString plain_tooltip(const QString &text);
// A name for a menu entry or button text, its "&" kept literal.
QString literal_label(const QString &text);

} // namespace ombrine
