#pragma once

#include "editor/context_menu.h"
#include "editor/floating_objects.h"
#include "editor/format_state.h"
#include "editor/image_hooks.h"
#include "editor/overlay_layers.h"
#include "editor/text_marks.h"
#include "model/project.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QMimeData;
class QTextDocument;

namespace ombrine {

class BookLayout;
class ObjectGestures;
class PageRulers;
class PointerDispatch;
class SelectionMove;
class TableResize;

// The manuscript's editing surface: one live document and one cursor shown as
// real pages laid out by BookLayout. Every geometry question goes through the
// layout; the widget only maps events and repaints what is on screen.
class PagedEditor : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int PRINT_GAP = 28;
    static constexpr int WRITING_GAP = 6;

    explicit PagedEditor(QWidget *parent = nullptr);
    ~PagedEditor() override;

    // Public state other parts of the program set directly (then call
    // cursor_updated or update()).
    QTextDocument *document = nullptr; // owned
    QTextCursor cursor;
    Project project;
    std::unique_ptr<BookLayout> page_layout;
    bool read_only = false;
    double zoom = 1.0;
    int gap = PRINT_GAP;
    bool multiple_pages = false;
    bool markers = true;
    bool night_mode = false;
    QColor paper_color{"#ffffff"};
    QColor text_color{"#20251f"};
    QColor marker_color{"#7b827a"};
    bool ruler_visible = true;
    std::optional<int> focus_scroll_floor;
    Selections spelling;
    Selections crutch_highlights;
    OverlayLayers overlays;
    FormatState format_state;
    std::function<void(QPainter &, const QRect &)> workspace_background;
    std::function<void(int direction)> step_zoom; // the window's zoom steps, when present
    QString preedit;
    // The style registry text last copied into the project settings.
    QString synced_registry_text;

    void set_project(const Project &project);
    // Makes a captured record current without touching the live document.
    void set_current_project(const Project &captured);
    void set_zoom(int percent);
    void set_writing_view(bool on);
    void set_multiple_pages(bool on);
    void set_ruler_visible(bool on);
    bool writing_view() const { return gap == WRITING_GAP; }
    int zoom_percent() const { return qRound(zoom * 100); }

    void repaginate();
    void update_scrollbars();
    void ensure_cursor_visible();
    void cursor_updated();
    bool repagination_pending() const { return m_repaginate.isActive(); }

    // Geometry, in viewport pixels unless named otherwise.
    int page_count() const;
    int page_columns() const;
    int page_rows() const;
    double grid_width() const;
    QPointF page_origin(int page) const;
    QSizeF layout_size() const;
    QRectF page_rect(int page) const;
    std::vector<int> visible_pages() const;
    std::optional<int> page_at(QPointF point) const;
    int active_page();
    QRectF cursor_body_rect(const QTextCursor &cursor);
    QRectF caret_rect();
    // The caret rectangle `at` would have, in viewport pixels.
    QRectF screen_rect(const QTextCursor &at);
    int hit(QPointF point);

    // Ends a typing burst so that the next keystroke starts a new undo step.
    void end_typing_group();

    // Editing commands for the window, toolbar and menus. Each ends the typing
    // burst, is one undo step and, apart from selecting and copying, does
    // nothing in read-only mode.
    void newline();
    void insert_break(const QString &kind); // "pageBreak" or "sceneBreak"
    void toggle_list(const QString &kind);  // "bullet" or "number"
    void indent_list(int delta);
    void format_text(const QString &name, const QVariant &value = {});
    void change_size(double points);
    void change_indent(int steps);
    void align(Qt::Alignment alignment);
    void undo();
    void redo();
    bool can_undo() const;
    bool can_redo() const;
    void select_all();
    void copy();
    void cut();
    // Uses the clipboard when `data` is null. Returns whether text went in.
    bool paste(const QMimeData *data = nullptr);
    bool insert_special_character(const QString &text);
    void insert_optional_hyphen();
    void remove_optional_hyphens();
    void replace_word(const QTextCursor &word, const QString &replacement);
    void leave_scene_marker();
    std::vector<QTextBlock> selected_blocks() const;
    std::unique_ptr<QMimeData> selection_mime() const;
    // Project settings with the live style registry copied in.
    Json live_settings() const;
    // The text menu for the caret as it stands, the pointer at `click`
    // (viewport pixels); the caller owns it.
    std::unique_ptr<QMenu> context_menu(QPoint click = {});

    // Pictures and text boxes, and the left-button gestures (more can be added
    // after the object gestures, such as table dividers).
    FloatingObjects &objects() { return *m_objects; }
    PointerDispatch &pointer() { return *m_pointer; }
    PageRulers &rulers() { return *m_rulers; }
    // "Move Selection": lift the selection, drop it where the pointer is.
    SelectionMove &selection_move() { return *m_move; }
    bool start_move_selection(std::optional<QPointF> point = std::nullopt);
    bool finish_move_selection();
    void cancel_move_selection();
    std::optional<ImageState> selected_image_state() { return m_objects->selected_image_state(); }

    // Tells the writer why a command refused (title, text); an information box
    // when unset.
    std::function<void(const QString &, const QString &)> inform;
    ContextMenuHooks menu_hooks;
    // Tab and Shift+Tab in a table (true when the caret was in one); unset,
    // Tab is an ordinary key there too.
    std::function<bool(bool backwards)> table_navigation;
    ImageHooks image_hooks;

signals:
    void changed();
    void positionChanged();
    void visibleChanged();
    // A margin set on a ruler, or its undo or redo: the document changed.
    void pageSettingsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct ZoomAnchor
    {
        int page = 0;
        QPointF local;
        QPointF screen;
    };

    void contents_changed();
    void scrolled();
    void blink();
    ZoomAnchor anchor_at(QPointF screen);
    void restore_anchor(const ZoomAnchor &anchor);
    void switch_view(const std::function<void()> &change);
    Selections paint_selections();
    void paint_page(QPainter &painter, int page, const Selections &selections);

    // Editing primitives of the basic key map.
    void insert_text(const QString &text);
    void tell(const QString &title, const QString &text);
    // Puts the selection on the clipboard; false (and the writer told) when it cannot be copied.
    bool selection_to_clipboard(const QString &command);
    bool editable_command();
    void delete_char(bool backward, bool word);
    void move(QTextCursor::MoveOperation operation, bool select, int count = 1);
    void move_page(bool down, bool select);

    QTimer m_repaginate;
    QTimer m_blink;
    QTimer m_typing_group;
    bool m_typing_open = false;
    bool m_caret_visible = true;
    bool m_reveal_after_reflow = false;
    int m_page_count_floor = 0;
    std::optional<ZoomAnchor> m_zoom_anchor;
    std::optional<ZoomAnchor> m_pending_wheel_anchor;
    int m_zoom_serial = 0;
    QString m_touch_owner;
    int m_touch_id = -1;
    std::unique_ptr<PointerDispatch> m_pointer;
    std::unique_ptr<FloatingObjects> m_objects;
    std::unique_ptr<ObjectGestures> m_object_gestures;
    std::unique_ptr<PageRulers> m_rulers;
    std::unique_ptr<TableResize> m_table_resize;
    std::unique_ptr<SelectionMove> m_move;
    // Night-mode foreground for the whole text, rebuilt per document revision.
    std::optional<std::pair<int, int>> m_night_key;
    Selections m_night_selection;
    std::vector<TextMark> m_marks; // of the paint in progress
};

} // namespace ombrine
