/*
 * Builds the main window's toolbar panel: four rows (file and editing, formatting, styles gallery,
 * image formatting), each a QToolBar inside its own horizontally scrolling area, stacked above the
 * window's previous central widget. Most buttons are bound to the window's named commands through
 * toolbar_button, and refresh_button rebuilds their label, face and tooltip whenever the command
 * changes, since the action otherwise overwrites them. Below the always-visible file row,
 * sync_contextual shows exactly one of the other rows: the image row while an image is selected,
 * else the styles or formatting row by mode. fit_rows then sizes the scroll areas and the panel to
 * the rows actually shown. install_rows needs the window's commands and central widget to exist,
 * because it takes that widget over.
 */
#include "app/command_toolbar.h"

#include "app/author_tools.h"
#include "app/crutch_panel.h"
#include "app/icons.h"
#include "app/main_window.h"
#include "app/toolbar_panel.h"
#include "editor/editing_commands.h"
#include "editor/paged_editor.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace ombrine {

namespace {

// The rows' own look: flat buttons, the checked and mixed states, tiles, and
// combo boxes whose arrow is the drawn chevron.
const char *ROW_STYLE = R"(
QToolBar { background: transparent; border: none; spacing: 2px; padding: 1px 4px; }
QToolButton { border: 1px solid transparent; border-radius: 5px; padding: 1px 3px; color: palette(button-text); }
QToolButton:hover { background: rgba(40, 90, 83, 26); border-color: rgba(40, 90, 83, 60); }
QToolButton:checked { background: rgba(40, 90, 83, 46); border-color: rgba(40, 90, 83, 110); }
QToolButton:disabled { color: #9a948d; }
QToolButton[mixed="true"] { border: 1px dashed #8a6d3b; background: rgba(244, 185, 66, 40); }
QToolButton[greyed="true"] { color: #9a948d; }
QToolButton[tile="true"] { background: rgba(255, 255, 255, 150); border: 1px solid rgba(40, 90, 83, 50);
    border-radius: 6px; padding: 2px 8px; }
QToolButton[tile="true"]:checked { background: rgba(40, 90, 83, 40); border: 2px solid #285a53; }
QToolButton[newStyle="true"] { border: 1px dashed #7b827a; background: transparent; color: #5d645c; }
QToolButton[newStyle="true"]:disabled { color: #a7a29b; border-color: #c9c3bb; }
QToolButton::menu-indicator { subcontrol-position: right center; right: 4px; }
QComboBox { border: 1px solid rgba(40, 90, 83, 70); border-radius: 5px; padding: 1px 14px 1px 6px;
    background: palette(base); color: palette(text); }
QComboBox::drop-down { width: 0px; border: none; }
QComboBox::down-arrow { image: none; width: 0px; }
QScrollBar:horizontal { height: 8px; }
)";

// Turns a menu title into button text, e.g. "Find and Replace…" becomes "Find and Replace",
// "&Save" becomes "Save" and "Fish && Chips" becomes "Fish & Chips".
QString plain_title(const QString &title)
{
    QString text = title;
    text.remove(QChar(0x2026));
    text.remove(QLatin1String("..."));
    // "&&" stands for a literal ampersand; a single one marks the mnemonic.
    text.replace(QLatin1String("&&"), QString(QChar(0xE000)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0xE000), QLatin1Char('&'));
    return text.trimmed();
}

QFrame *separator()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    // Nine pixels wide so the vertical line has some space on each side between button groups.
    line->setFixedWidth(9);
    line->setStyleSheet(QStringLiteral("color: rgba(40, 90, 83, 70);"));
    return line;
}

QToolBar *new_row(const QString &title, const QString &object_name)
{
    auto *row = new QToolBar(title);
    row->setObjectName(object_name);
    row->setIconSize(QSize(16, 16));
    // Rows are fixed in place inside their scroll areas; a movable or floatable toolbar could be
    // dragged out of the panel.
    row->setMovable(false);
    row->setFloatable(false);
    return row;
}

// The "▾" drawn over a combo box's right edge; it follows the box and lets the
// mouse through.
class Chevron : public QLabel
{
public:
    // Parented to the combo box, so it is drawn over it and deleted with it; the style sheet hides
    // the native arrow, leaving this label as the only one.
    explicit Chevron(QComboBox *box)
        : QLabel(QStringLiteral("▾"), box)
    {
        setFixedSize(7, 12);
        setAlignment(Qt::AlignCenter);
        // Clicks pass through to the combo box underneath, so pressing the chevron still opens the
        // list.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont chevron = font();
        chevron.setPixelSize(10);
        chevron.setBold(true);
        setFont(chevron);
        setStyleSheet(QStringLiteral("color: palette(text); background: transparent;"));
        // The chevron filters its own box's events to follow every change of size or position.
        box->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::LayoutRequest:
            place();
            break;
        default:
            break;
        }
        // Always false, so the combo box still handles each event it observes.
        return false;
    }

private:
    void place()
    {
        const QWidget *box = parentWidget();
        // Right edge with a 3-pixel inset, vertically centred: a 96×24 box puts the 7×12 chevron
        // at x 86, y 6.
        move(box->width() - width() - 3, (box->height() - height()) / 2);
        // Raised so the box's own painting of later children cannot cover it.
        raise();
    }
};

// A button that opens `menu` when pressed.
QToolButton *menu_button(const QString &text, const QIcon &face, QSize size, const QString &tooltip, QMenu *menu)
{
    auto *button = new QToolButton;
    button->setText(text);
    button->setIcon(face);
    // No icon gives text only, an icon without text gives icon only, both give text beside icon.
    button->setToolButtonStyle(face.isNull() ? Qt::ToolButtonTextOnly
            : text.isEmpty()                 ? Qt::ToolButtonIconOnly
                                             : Qt::ToolButtonTextBesideIcon);
    button->setFixedSize(size);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tooltip);
    // InstantPopup opens the menu on press instead of needing the arrow part of a split button.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setMenu(menu);
    return button;
}

QLabel *row_label(const QString &text, int width, int height)
{
    auto *label = new QLabel(text);
    label->setFixedSize(width, height);
    label->setAlignment(Qt::AlignCenter);
    QFont strong = label->font();
    strong.setBold(true);
    label->setFont(strong);
    return label;
}

} // namespace

QString plain_tooltip(const QString &text)
{
    // Plain text is returned as is; text Qt would take as rich text, such as "<b>", is escaped and
    // kept on one line so it shows literally.
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

QString literal_label(const QString &text)
{
    QString escaped = text;
    // Doubles every ampersand so text such as "R&D" shows as written instead of making the "D" a
    // mnemonic.
    return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
}

void repolish(QWidget *widget)
{
    // Style sheet selectors on dynamic properties such as "mixed" or "greyed" are only
    // re-evaluated after an unpolish and polish, so callers use this after changing such a
    // property.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void enable_command(QAction *command, bool enabled)
{
    // Null commands are ignored, and commands carrying the not-yet-available tooltip stay disabled
    // whatever is asked.
    if (command && command->toolTip() != QLatin1String(NOT_YET_AVAILABLE))
        command->setEnabled(enabled);
}

CommandToolbar::CommandToolbar(MainWindow &window)
    : QObject(&window)
    , m_window(window)
{
}

CommandToolbar::~CommandToolbar() = default;

PagedEditor &CommandToolbar::editor() const
{
    // Assumes the window always has a current editor; every toolbar action works on whichever
    // editor that is.
    return *m_window.editor();
}

bool CommandToolbar::editable() const
{
    return !m_window.editor()->read_only;
}

void CommandToolbar::install_rows()
{
    // Icons are set before any row is built, because each button's face choice depends on whether
    // its command has an icon.
    apply_icons();
    build_file_row();
    build_format_row();
    build_styles_row();
    build_image_row();

    toolbar_panel = new ToolbarPanel;
    toolbar_panel->setStyleSheet(QString::fromLatin1(ROW_STYLE));
    auto *rows = new QVBoxLayout(toolbar_panel);
    rows->setContentsMargins(0, 2, 0, 5);
    rows->setSpacing(2);
    file_toolbar_scroll = row_scroll(file_toolbar);
    format_toolbar_scroll = row_scroll(toolbar);
    styles_toolbar_scroll = row_scroll(styles_toolbar);
    image_toolbar_scroll = row_scroll(image_toolbar);
    for (QScrollArea *scroll :
        { file_toolbar_scroll, format_toolbar_scroll, styles_toolbar_scroll, image_toolbar_scroll })
        rows->addWidget(scroll);
    // Only the file and formatting rows show at first; sync_contextual swaps the lower rows later.
    styles_toolbar_scroll->hide();
    image_toolbar_scroll->hide();
    // Resizes of the styles viewport resync the gallery so the tiles follow the visible width.
    styles_toolbar_scroll->viewport()->installEventFilter(this);

    // The window's old central widget moves under the panel with stretch 1, so only it grows when
    // the window is taller.
    QWidget *workspace = m_window.takeCentralWidget();
    auto *central = new QWidget;
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(toolbar_panel);
    column->addWidget(workspace, 1);
    m_window.setCentralWidget(central);
    // The window's resizes reach eventFilter, which reapplies the width-dependent label rule.
    m_window.installEventFilter(this);

    // The label rule and row heights are applied once now because no resize may arrive before the
    // window first shows.
    apply_label_rule(m_window.width());
    fit_rows();
}

void CommandToolbar::apply_icons()
{
    for (const auto &[title, name] : COMMAND_ICONS)
        if (QAction *command = m_window.command(title))
            command->setIcon(icon(name));
}

QScrollArea *CommandToolbar::row_scroll(QToolBar *row)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Not resizable, so the row keeps its natural width and scrolls sideways when wider than the
    // window instead of being squeezed.
    scroll->setWidgetResizable(false);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    row->adjustSize();
    // The row's height is fixed to its hint so fit_rows can add the scroll bar height on top of a
    // stable value.
    row->setFixedHeight(row->sizeHint().height());
    scroll->setWidget(row);
    scroll->setAutoFillBackground(false);
    // The scroll range changes when the bar appears or disappears, which changes the area's needed
    // height.
    connect(scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fit_rows(); });
    return scroll;
}

// Each row's scroll area is as high as the row plus its scroll bar when one is
// needed; the panel is as high as the rows it shows.
void CommandToolbar::fit_rows()
{
    if (!toolbar_panel)
        return;
    // Starts from the column's top and bottom margins (2 and 5); e.g. two shown rows of 30 pixels
    // with no bar give 7 + 30 + 2 + 30 = 69.
    int height = 2 + 5;
    int shown = 0;
    for (QScrollArea *scroll :
        { file_toolbar_scroll, format_toolbar_scroll, styles_toolbar_scroll, image_toolbar_scroll }) {
        QWidget *row = scroll->widget();
        // Each row is widened to its size hint first, so a row that gained buttons is measured at
        // full width.
        row->resize(row->sizeHint().width(), row->height());
        // The range check catches a bar still shown from the last layout even when the widths now
        // fit.
        const bool bar = row->width() > scroll->width() || scroll->horizontalScrollBar()->maximum() > 0;
        scroll->setFixedHeight(row->height() + (bar ? scroll->horizontalScrollBar()->sizeHint().height() : 0));
        // Hidden rows still get their height set above, so they are already correct when shown.
        if (scroll->isHidden())
            continue;
        height += scroll->height() + (shown ? 2 : 0);
        ++shown;
    }
    toolbar_panel->setFixedHeight(height);
}

QToolButton *CommandToolbar::toolbar_button(
    QToolBar *row, const QString &title, const QString &label, int width, Face face)
{
    QAction *command = m_window.command(title);
    auto *button = new QToolButton;
    // The placeholder is parented to the toolbar object and keeps the not-yet-available tooltip,
    // which enable_command checks, so the button stays disabled.
    if (!command) { // a command whose owner is not built: shown, never enabled
        command = new QAction(title, this);
        command->setEnabled(false);
        command->setToolTip(QLatin1String(NOT_YET_AVAILABLE));
    }
    button->setDefaultAction(command);
    button->setFixedSize(width, BUTTON_HEIGHT);
    button->setFocusPolicy(Qt::NoFocus);
    // The accessible name uses the title without ampersands or ellipsis, even when the visible
    // label is short text such as "B".
    button->setAccessibleName(plain_title(title));
    // The title, label and face are stored on the button because refresh_button rebuilds the look
    // from them after every change of the action.
    button->setProperty("commandTitle", title);
    button->setProperty("label", label);
    button->setProperty("face", int(face));
    // The action rewrites its button's text and tooltip on each change, so the button's own look
    // is put back afterwards.
    connect(command, &QAction::changed, button, [this, button] { refresh_button(button); });
    refresh_button(button);
    row->addWidget(button);
    // Buttons are looked up by command title; building two buttons for one title keeps only the
    // later one here.
    command_buttons[title] = button;
    return button;
}

// Called after the action has updated its button: puts back the label, the
// face and the tooltip " · <shortcut>".
void CommandToolbar::refresh_button(QToolButton *button)
{
    QAction *command = button->defaultAction();
    if (!command)
        return;
    const QString title = button->property("commandTitle").toString();
    const QString label = button->property("label").toString();
    const QString text = label.isEmpty() ? plain_title(title) : label;
    // Set only when different, since setting text triggers a relayout of the row.
    if (button->text() != text)
        button->setText(text);

    Qt::ToolButtonStyle style = Qt::ToolButtonIconOnly;
    switch (Face(button->property("face").toInt())) {
    case Face::Icon:
        style = command->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly;
        break;
    case Face::Text:
        style = Qt::ToolButtonTextOnly;
        break;
    case Face::IconAndText:
        style = command->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon;
        break;
    // Auto faces show their label beside the icon only when the window is at least
    // LABELS_FROM_WIDTH wide and the command has an icon; otherwise icon only.
    case Face::Auto:
        style = m_window.width() >= LABELS_FROM_WIDTH && !command->icon().isNull() ? Qt::ToolButtonTextBesideIcon
                                                                                   : Qt::ToolButtonIconOnly;
        break;
    }
    button->setToolButtonStyle(style);

    QString tip;
    const QString stripped = plain_title(title);
    // A disabled command whose tooltip does not begin with its own title carries an explanation,
    // which is shown in full instead of the shortcut hint.
    if (!command->isEnabled() && !command->toolTip().startsWith(stripped)) {
        tip = command->toolTip(); // why it is unavailable
    } else {
        tip = button->property("tooltipText").toString();
        // A tooltipText property replaces the title-and-shortcut text; otherwise it reads e.g.
        // "Save · Ctrl+S".
        if (tip.isEmpty()) {
            tip = stripped;
            const QKeySequence shortcut = command->shortcut();
            if (!shortcut.isEmpty())
                tip += QStringLiteral(" · ") + shortcut.toString(QKeySequence::NativeText);
        }
        // The mixed prefix only appears while the command is available, not on an explanation.
        if (button->property("mixed").toBool())
            tip = QStringLiteral("Mixed selection · ") + tip;
    }
    button->setToolTip(plain_tooltip(tip));
}

void CommandToolbar::apply_label_rule(int window_width)
{
    (void)window_width; // refresh_button reads the window's width itself
    if (!file_toolbar)
        return;
    // Only the file row follows the width rule; the other rows keep fixed faces.
    for (QToolButton *button : file_toolbar->findChildren<QToolButton *>()) {
        if (button->defaultAction() && button->property("commandTitle").isValid()) {
            refresh_button(button);
        } else if (!button->property("face").isValid() && !button->icon().isNull()) {
            // Buttons without a stored face but with an icon get the same width rule as Auto
            // faces.
            button->setToolButtonStyle(
                m_window.width() >= LABELS_FROM_WIDTH ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
        }
    }
    // Labels change the buttons' widths, so the row is resized and the panel heights refit.
    file_toolbar->adjustSize();
    fit_rows();
}

bool CommandToolbar::eventFilter(QObject *watched, QEvent *event)
{
    // The filter is on both the size combo and its line edit, since a key may reach either.
    if (event->type() == QEvent::KeyPress && font_size_combo
        && (watched == font_size_combo || watched == font_size_combo->lineEdit())) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            apply_size_text(font_size_combo->lineEdit()->text());
            // Enter is consumed after the typed size is applied, so the combo box does not also
            // handle it.
            return true;
        }
    }
    if (event->type() == QEvent::Resize) {
        if (watched == &m_window)
            apply_label_rule(m_window.width());
        else if (styles_toolbar_scroll && watched == styles_toolbar_scroll->viewport())
            sync_gallery();
    }
    // Every event continues to its target; this filter only reacts.
    return QObject::eventFilter(watched, event);
}

void CommandToolbar::build_file_row()
{
    file_toolbar = new_row(QStringLiteral("File and editing"), QStringLiteral("fileToolbarRow"));
    toolbar_button(file_toolbar, QStringLiteral("New &Document"), QStringLiteral("New"));
    toolbar_button(file_toolbar, QStringLiteral("&Open…"), QStringLiteral("Open"));
    toolbar_button(file_toolbar, QStringLiteral("&Save"), QStringLiteral("Save"));
    file_toolbar->addWidget(separator());
    toolbar_button(file_toolbar, QStringLiteral("Undo"));
    toolbar_button(file_toolbar, QStringLiteral("Redo"));
    file_toolbar->addWidget(separator());
    toolbar_button(file_toolbar, QStringLiteral("Find…"), QStringLiteral("Find"));
    toolbar_button(file_toolbar, QStringLiteral("Find and Replace…"), QStringLiteral("Replace"), 82, Face::IconAndText);
    file_toolbar->addWidget(separator());

    export_button = menu_button(QStringLiteral("Export"), icon(QStringLiteral("pdf")), QSize(88, BUTTON_HEIGHT),
        QStringLiteral("Export this manuscript as PDF or Word"), m_export_menu);
    export_button->setAccessibleName(QStringLiteral("Export"));
    export_button->setProperty("face", int(Face::IconAndText));
    file_toolbar->addWidget(export_button);
    QToolButton *format_book
        = toolbar_button(file_toolbar, QStringLiteral("Format Book…"), QStringLiteral("Format Book"), 104, Face::Text);
    // Format Book stays available but looks greyed through a style sheet property when the author
    // tools are off.
    format_book->setProperty("greyed", !m_window.author_tools_enabled());
    // The crutch words menu exists only when the window built its author tools.
    if (m_window.author_tools) {
        QToolButton *crutch = menu_button(QStringLiteral("Crutch words"), {}, QSize(104, BUTTON_HEIGHT),
            QStringLiteral("Highlight up to 10 exact words in your manuscript"), m_window.author_tools->crutch_panel());
        crutch->setAccessibleName(QStringLiteral("Crutch words"));
        crutch->setProperty("face", int(Face::Text));
        file_toolbar->addWidget(crutch);
    }
    file_toolbar->addWidget(separator());

    m_mode_group = new QButtonGroup(this);
    // Exclusive, so exactly one of Write and Styles is checked at a time.
    m_mode_group->setExclusive(true);
    auto mode_button
        = [this](const QString &text, int width, const QString &tooltip, const QString &name, const QString &mode) {
              auto *button = new QToolButton;
              button->setText(text);
              button->setCheckable(true);
              button->setFixedSize(width, BUTTON_HEIGHT);
              button->setFocusPolicy(Qt::NoFocus);
              button->setToolTip(tooltip);
              button->setAccessibleName(name);
              button->setProperty("face", int(Face::Text));
              m_mode_group->addButton(button);
              // The mode string is captured per button, so each button switches to its own mode.
              connect(button, &QToolButton::clicked, this, [this, mode] { set_mode(mode); });
              file_toolbar->addWidget(button);
              return button;
          };
    write_mode_button
        = mode_button(QStringLiteral("Write"), 62, QStringLiteral("Show writing and paragraph formatting tools"),
            QStringLiteral("Write tools"), QStringLiteral("write"));
    styles_mode_button = mode_button(QStringLiteral("Styles"), 66, QStringLiteral("Show the dedicated style workspace"),
        QStringLiteral("Styles tools"), QStringLiteral("styles"));
    // Starts in write mode, which matches set_mode's default.
    write_mode_button->setChecked(true);
    file_toolbar->addWidget(separator());
    toolbar_button(file_toolbar, QStringLiteral("Author"), QStringLiteral("Author"), 84, Face::IconAndText);
}

void CommandToolbar::build_format_row()
{
    toolbar = new_row(QStringLiteral("Formatting"), QStringLiteral("formatToolbarRow"));
    build_style_picker();
    toolbar->addWidget(style_picker);
    // The style picker, font picker and size combo are built by their own methods before being
    // added here.
    build_font_controls();
    toolbar->addWidget(m_window.font_picker);
    toolbar->addWidget(font_size_combo);

    QToolButton *grow
        = toolbar_button(toolbar, QStringLiteral("Increase font size"), QStringLiteral("A↑"), 36, Face::Text);
    QFont grow_font = grow->font();
    grow_font.setBold(true);
    // The grow label is bold and larger, the shrink label smaller, so the two read as bigger and
    // smaller "A".
    grow_font.setPointSize(12);
    grow->setFont(grow_font);
    QToolButton *shrink
        = toolbar_button(toolbar, QStringLiteral("Decrease font size"), QStringLiteral("A↓"), 34, Face::Text);
    QFont shrink_font = shrink->font();
    shrink_font.setPointSize(9);
    shrink->setFont(shrink_font);
    toolbar->addWidget(separator());

    const std::pair<const char *, const char *> characters[]
        = { { "Bold", "B" }, { "Italic", "I" }, { "Underline", "U" }, { "Strikethrough", "S" } };
    // Each character button shows its single letter at 11 points, e.g. "B" for Bold.
    for (const auto &[title, letter] : characters) {
        QToolButton *button
            = toolbar_button(toolbar, QString::fromLatin1(title), QString::fromLatin1(letter), 36, Face::Text);
        QFont face = button->font();
        face.setPointSize(11);
        button->setFont(face);
    }
    for (const char *kind : { "color", "highlight" }) {
        const QString name = QString::fromLatin1(kind);
        QToolButton *button = toolbar_button(toolbar,
            name == QLatin1String("color") ? QStringLiteral("Text color…") : QStringLiteral("Highlight color…"), {}, 40,
            Face::Icon);
        button->setIconSize(QSize(24, 24));
        // The colour buttons are kept by kind ("color" or "highlight") so their icons can be
        // redrawn with the current colour elsewhere.
        color_buttons[name] = button;
    }
    toolbar_button(toolbar, QStringLiteral("Clear character formatting"), QStringLiteral("A×"), 40, Face::Text);
    QToolButton *marks
        = toolbar_button(toolbar, QStringLiteral("Show editing markers"), QStringLiteral("¶"), 34, Face::Text);
    marks->setAccessibleName(QStringLiteral("Show Formatting Marks"));
    marks->setProperty("tooltipText", QStringLiteral("Show Formatting Marks"));
    // Refreshed again because the tooltipText property was set after toolbar_button's first
    // refresh.
    refresh_button(marks);
    toolbar->addWidget(separator());

    // Alignment buttons are looked up by each command's current text, so they bind to the same
    // commands as the menu entries.
    for (const auto &[command, flag] : alignment_buttons)
        toolbar_button(toolbar, command->text(), {}, 36, Face::Icon);
    spacing_menu = new QMenu(QStringLiteral("Line spacing"), toolbar);
    for (const char *value : { "0.5", "1.0", "1.15", "1.5", "2.0", "2.5", "3.0" }) {
        QAction *entry = spacing_menu->addAction(QString::fromLatin1(value));
        entry->setCheckable(true);
        const double number = QString::fromLatin1(value).toDouble();
        // Menu values are line multiples; apply_line_spacing turns them into percent.
        connect(entry, &QAction::triggered, this, [this, number] { apply_line_spacing(number); });
    }
    spacing_menu->addSeparator();
    // The paragraph dialog's command; the entry follows its availability.
    QAction *more_spacing = spacing_menu->addAction(QStringLiteral("More Line Spacing Options…"));
    connect(more_spacing, &QAction::triggered, this, [this] {
        if (QAction *dialog = m_window.command(QStringLiteral("Paragraph settings…")))
            dialog->trigger();
    });
    connect(spacing_menu, &QMenu::aboutToShow, this, [this, more_spacing] {
        const QTextBlockFormat format = editor().cursor.blockFormat();
        // A proportional height of 115 gives 1.15; any other height type counts as single spacing.
        const double height
            = format.lineHeightType() == QTextBlockFormat::ProportionalHeight ? format.lineHeight() / 100 : 1.0;
        for (QAction *entry : spacing_menu->actions())
            if (entry->isCheckable())
                entry->setChecked(std::abs(entry->text().toDouble() - height) <= 0.01);
        QAction *dialog = m_window.command(QStringLiteral("Paragraph settings…"));
        // The entry is disabled when the paragraph command is missing or disabled, and shows that
        // command's tooltip explaining why.
        more_spacing->setEnabled(dialog && dialog->isEnabled());
        more_spacing->setToolTip(dialog ? dialog->toolTip() : QString());
    });
    spacing_button = menu_button(
        {}, icon(QStringLiteral("paragraph")), QSize(70, BUTTON_HEIGHT), QStringLiteral("Line spacing"), spacing_menu);
    spacing_button->setAccessibleName(QStringLiteral("Line spacing"));
    toolbar->addWidget(spacing_button);
    toolbar->addWidget(separator());

    toolbar_button(toolbar, QStringLiteral("• Bullets"), {}, 40, Face::Icon);
    toolbar_button(toolbar, QStringLiteral("1. Numbering"), {}, 40, Face::Icon);
    toolbar_button(toolbar, QStringLiteral("Image…"), QStringLiteral("Image"), 54, Face::Text);
    toolbar->addWidget(separator());

    m_window.page_view_box = new QComboBox;
    const std::pair<const char *, const char *> views[]
        = { { "Single Page", "print" }, { "Multiple Pages", "multiple" }, { "Writing View", "writing" } };
    for (const auto &[title, mode] : views)
        m_window.page_view_box->addItem(QString::fromLatin1(title), QString::fromLatin1(mode));
    m_window.page_view_box->setFixedSize(96, BUTTON_HEIGHT);
    m_window.page_view_box->setAccessibleName(QStringLiteral("Page view"));
    m_window.page_view_box->setToolTip(QStringLiteral("Choose how manuscript pages are arranged"));
    // Each entry's data holds the view mode, so the label text can change without changing the
    // mode passed to the window.
    connect(m_window.page_view_box, &QComboBox::activated, this,
        [this](int index) { m_window.set_document_view(m_window.page_view_box->itemData(index).toString()); });
    toolbar->addWidget(m_window.page_view_box);
    m_window.zoom_box = new QComboBox;
    for (int percent : MainWindow::ZOOM_LEVELS)
        m_window.zoom_box->addItem(QStringLiteral("%1%").arg(percent), percent);
    // The zoom box starts at the window's default zoom level; each entry's data is the percentage.
    m_window.zoom_box->setCurrentIndex(MainWindow::DEFAULT_ZOOM_INDEX);
    m_window.zoom_box->setFixedSize(62, BUTTON_HEIGHT);
    m_window.zoom_box->setAccessibleName(QStringLiteral("Manuscript zoom"));
    connect(m_window.zoom_box, &QComboBox::currentIndexChanged, &m_window, &MainWindow::apply_zoom_index);
    toolbar->addWidget(m_window.zoom_box);

    // Every combo box in the formatting row, including the ones built elsewhere, gets a drawn
    // chevron.
    for (QComboBox *box : toolbar->findChildren<QComboBox *>())
        new Chevron(box);
}

void CommandToolbar::build_styles_row()
{
    styles_toolbar = new_row(QStringLiteral("Styles"), QStringLiteral("stylesToolbarRow"));
    QLabel *label = row_label(QStringLiteral("STYLES"), 48, TILE_HEIGHT);
    QFont strong = label->font();
    strong.setPointSize(7);
    strong.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    label->setFont(strong);
    label->setStyleSheet(QStringLiteral("color: #245b55;"));
    styles_toolbar->addWidget(label);
    styles_toolbar->addWidget(separator());
    for (int i = 0; i < STYLE_GALLERY_SLOTS; ++i) {
        auto *tile = new QToolButton;
        tile->setFixedSize(TILE_WIDTH, TILE_HEIGHT);
        tile->setCheckable(true);
        tile->setFocusPolicy(Qt::NoFocus);
        tile->setProperty("tile", true);
        // An empty tile, one with no style id, triggers style creation; a filled tile applies its
        // style.
        connect(tile, &QToolButton::clicked, this, [this, tile] {
            const QString id = tile->property("styleId").toString();
            if (id.isEmpty()) {
                if (create_style_action)
                    create_style_action->trigger();
            } else {
                apply_style_id(id.toStdString());
            }
            // The toolbar is resynced and focus is returned to the editor so typing continues in
            // the text.
            sync();
            editor().setFocus();
        });
        // A toolbar shows and hides its widgets through their actions.
        tile->setProperty("slot", QVariant::fromValue(styles_toolbar->addWidget(tile)));
        style_gallery_buttons.push_back(tile);
    }
    styles_toolbar->addWidget(separator());
    build_style_options();
    style_options_button = menu_button(QStringLiteral("Style Options"), {}, QSize(128, TILE_HEIGHT),
        QStringLiteral("Style creation, editing, library, and management options"), style_options_menu);
    styles_toolbar->addWidget(style_options_button);
}

void CommandToolbar::apply_line_spacing(double value)
{
    PagedEditor &current = editor();
    // Read-only editors are left untouched.
    if (!editable())
        return;
    // Closing the typing group keeps this change in its own undo step, separate from text typed
    // just before.
    current.end_typing_group();
    // 1.5 becomes 150, the percentage stored for proportional line height.
    set_line_spacing(current.cursor, value * 100);
    // The page layout is rebuilt before the cursor is updated, so the toolbar reads state after
    // the change.
    current.repaginate();
    current.cursor_updated();
    current.setFocus();
}

void CommandToolbar::build_image_row()
{
    image_toolbar = new_row(QStringLiteral("Image formatting"), QStringLiteral("imageToolbarRow"));
    image_toolbar->addWidget(row_label(QStringLiteral("IMAGE"), 64, BUTTON_HEIGHT));
    auto button = [this](const QString &text, int width, const QString &tooltip, const QString &name,
                      std::function<void(ImageHooks &)> call) {
        auto *created = new QToolButton;
        created->setText(text);
        created->setFixedSize(width, BUTTON_HEIGHT);
        created->setFocusPolicy(Qt::NoFocus);
        created->setToolTip(tooltip);
        created->setAccessibleName(name);
        // Each image button passes the current editor's hooks to its call and then resyncs, since
        // the image state may have changed.
        connect(created, &QToolButton::clicked, this, [this, call] {
            call(editor().image_hooks);
            sync();
        });
        image_toolbar->addWidget(created);
        return created;
    };
    const struct
    {
        const char *label, *layout, *tooltip;
        int width;
    } layouts[] = { { "Inline", "inline", "Keep the image in line with text", 68 },
        { "Wrap", "square", "Wrap text around the image", 68 },
        { "Top/Bottom", "topbottom", "Keep text above and below the image", 92 },
        { "Front", "front", "Place the image in front of text", 68 },
        { "Behind", "behind", "Place the image behind text", 72 } };
    for (const auto &each : layouts) {
        const QString layout = QString::fromLatin1(each.layout);
        QToolButton *created = button(QString::fromLatin1(each.label), each.width, QString::fromLatin1(each.tooltip),
            QStringLiteral("Image layout ") + QString::fromLatin1(each.label), [layout](ImageHooks &hooks) {
                // Each hook is checked before use; a missing hook leaves the click doing nothing
                // but the resync.
                if (hooks.set_selected_image_layout)
                    hooks.set_selected_image_layout(layout);
            });
        created->setCheckable(true);
        // The layout name is kept with its button so sync_contextual can check the one matching
        // the selected image.
        image_layout_buttons.emplace_back(created, layout);
    }
    image_toolbar->addWidget(separator());
    const struct
    {
        const char *label, *side;
        Qt::Alignment flag;
    } aligns[]
        = { { "L", "left", Qt::AlignLeft }, { "C", "center", Qt::AlignHCenter }, { "R", "right", Qt::AlignRight } };
    for (const auto &each : aligns) {
        const QString side = QString::fromLatin1(each.side);
        const Qt::Alignment flag = each.flag;
        QToolButton *created
            = button(QString::fromLatin1(each.label), 38, QStringLiteral("Align image %1 (inline images)").arg(side),
                QStringLiteral("Align image ") + side, [flag](ImageHooks &hooks) {
                    if (hooks.align_selected_image)
                        hooks.align_selected_image(flag);
                });
        created->setCheckable(true);
        // The alignment flag is kept with its button for the same checking in sync_contextual.
        image_align_buttons.emplace_back(created, flag);
    }
    image_toolbar->addWidget(separator());
    image_forward_button
        = button(QStringLiteral("Bring Forward"), 100, QStringLiteral("Move this floating image one layer forward"),
            QStringLiteral("Bring Forward"), [](ImageHooks &hooks) {
                // Forward and back move one layer at a time, +1 or −1.
                if (hooks.change_selected_image_z)
                    hooks.change_selected_image_z(1);
            });
    image_back_button
        = button(QStringLiteral("Send Back"), 88, QStringLiteral("Move this floating image one layer backward"),
            QStringLiteral("Send Back"), [](ImageHooks &hooks) {
                if (hooks.change_selected_image_z)
                    hooks.change_selected_image_z(-1);
            });
    image_properties_button = button(QStringLiteral("Size / Alt Text"), 104,
        QStringLiteral("Change image size, aspect ratio, and accessibility alt text"),
        QStringLiteral("Size / Alt Text"), [](ImageHooks &hooks) {
            if (hooks.image_properties)
                hooks.image_properties();
        });
    image_delete_button = button(QStringLiteral("Delete"), 68, QStringLiteral("Delete selected image"),
        QStringLiteral("Delete"), [](ImageHooks &hooks) {
            if (hooks.delete_selected_image)
                hooks.delete_selected_image();
        });
}

void CommandToolbar::set_mode(const QString &mode)
{
    // Any mode other than "styles" becomes "write".
    m_mode = mode == QLatin1String("styles") ? mode : QStringLiteral("write");
    // The buttons exist only after the file row is built; the mode still changes before that.
    if (write_mode_button) {
        write_mode_button->setChecked(m_mode == QLatin1String("write"));
        styles_mode_button->setChecked(m_mode == QLatin1String("styles"));
    }
    sync_contextual();
}

void CommandToolbar::sync_contextual()
{
    if (!toolbar_panel)
        return;
    PagedEditor &current = editor();
    const Json image
        = current.image_hooks.selected_image_state ? current.image_hooks.selected_image_state() : Json(nullptr);
    const bool has_image = image.is_object();
    const bool styles = !has_image && m_mode == QLatin1String("styles");
    // Compared before the rows change: a hidden image row while an image is selected, or a styles
    // row whose visibility will flip, means the panel height must be refit.
    const bool changed = image_toolbar_scroll->isHidden() == has_image || styles_toolbar_scroll->isHidden() == styles;
    image_toolbar_scroll->setVisible(has_image);
    format_toolbar_scroll->setVisible(!has_image && !styles);
    styles_toolbar_scroll->setVisible(styles);
    if (styles)
        sync_gallery();
    if (has_image) {
        // A missing or non-string layout counts as "inline".
        const QString layout = QString::fromStdString(value_or(image, "layout", Json("inline")).is_string()
                ? value_or(image, "layout", Json("inline")).get<std::string>()
                : std::string("inline"));
        const bool inline_image = layout == QLatin1String("inline");
        const Json alignment = value_or(image, "alignment", Json(0));
        const int value = alignment.is_number_integer() ? alignment.get<int>() : 0;
        const bool writable = !current.read_only;
        for (auto &[button, name] : image_layout_buttons) {
            button->setChecked(name == layout);
            button->setEnabled(writable);
        }
        for (auto &[button, flag] : image_align_buttons) {
            // An alignment of 0 counts as left, so a fresh inline image shows L checked.
            const bool left_default = flag == Qt::AlignLeft && value == 0;
            button->setChecked(
                inline_image && ((value & Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute) == int(flag) || left_default));
            // Alignment applies only to inline images; layering applies only to floating ones.
            button->setEnabled(writable && inline_image);
        }
        for (QToolButton *button : { image_forward_button, image_back_button })
            button->setEnabled(writable && !inline_image);
        for (QToolButton *button : { image_properties_button, image_delete_button })
            button->setEnabled(writable);
    }
    // Heights are refit only when a row actually appeared or disappeared.
    if (changed)
        fit_rows();
}

} // namespace ombrine
