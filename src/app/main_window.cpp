/*
 * Builds the application's main window and keeps it in step with the current document session. It
 * creates the sessions, the split editor panes, the navigation pane, every menu command, the
 * status bar, and the controllers for notes, reading, syncing and focus mode. action() stores each
 * menu command in command_actions under its title, and command() looks it up again, so titles act
 * as keys across the window. Construction order matters: menus must exist before the author-tool
 * checks and the toolbar rows, and m_complete is set last so session_changed ignores updates fired
 * during construction. Closing asks every session to confirm, then saves view preferences and
 * shuts the sessions down.
 */
#include "app/main_window.h"

#include "app/account_dialog.h"
#include "app/app_paths.h"
#include "app/author_tools.h"
#include "app/author_workspace.h"
#include "app/command_toolbar.h"
#include "app/focus_mode.h"
#include "app/formatter_window.h"
#include "app/header_dialog.h"
#include "app/history_dialog.h"
#include "app/metadata_dialog.h"
#include "app/navigation_pane.h"
#include "app/notes_controller.h"
#include "app/object_dialogs.h"
#include "app/page_appearance.h"
#include "app/page_numbers.h"
#include "app/page_setup_dialog.h"
#include "app/paragraph_dialog.h"
#include "app/persistent_check_menu.h"
#include "app/prompter.h"
#include "app/reader_controller.h"
#include "app/reader_setup.h"
#include "app/sync_controller.h"
#include "app/recovery_dialog.h"
#include "app/saved_versions_dialog.h"
#include "app/search_dialog.h"
#include "app/special_character_dialog.h"
#include "app/split_view.h"
#include "app/status_texts.h"
#include "app/style_commands.h"
#include "app/table_dialogs.h"
#include "app/visual_style.h"
#include "app/workspace_background.h"
#include "editor/paged_editor.h"
#include "editor/selection_move.h"
#include "help/help_service.h"
#include "model/package.h"
#include "model/recovery.h"
#include "templates/style_library.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>

#include <cmath>

namespace ombrine {

namespace {

// Normalises a path for equality tests. The canonical path resolves symbolic links but is empty
// for a file that does not exist, in which case the cleaned absolute path is used instead.
QString comparable_path(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

} // namespace

MainWindow::MainWindow()
    : MainWindow(Options {})
{
}

// options.prompter may be null, in which case the shared default_prompter() is used for every
// dialog the window opens.
MainWindow::MainWindow(const Options &options)
    : m_prompter(options.prompter ? options.prompter : &default_prompter())
    , m_author_tools(options.author_tools)
    , m_intervals(options.intervals)
{
    resize(1250, 880);
    setMinimumSize(800, 600);
    const QString icon = application_root() + QStringLiteral("/assets/branding/ombrine.ico");
    if (QFileInfo::exists(icon))
        setWindowIcon(QIcon(icon));

    // An empty location falls back to the per-user application data folder. mkpath creates it
    // before the style library and the preferences file are placed under it.
    location = options.location.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                                          : options.location;
    QDir().mkpath(location);
    personal_library = std::make_unique<StyleLibrary>(location);

    // The first session becomes both the current session and the first entry of sessions, which
    // the close, shutdown and lookup loops walk.
    session = create_session();
    sessions.push_back(session);
    split_view = new SplitView(*this);
    navigation_pane = new NavigationPane(*this);

    workspace_splitter = new QSplitter(Qt::Horizontal);
    workspace_splitter->setChildrenCollapsible(false);
    workspace_splitter->setHandleWidth(4);
    workspace_splitter->setStyleSheet(QLatin1String(WORKSPACE_SPLITTER_STYLE));
    workspace_splitter->addWidget(navigation_pane->build_shell());
    workspace_splitter->addWidget(split_view->splitter);
    // A stretch factor of 0 keeps the navigation pane at its width when the window resizes, while
    // the editor area takes all extra space.
    workspace_splitter->setStretchFactor(0, 0);
    workspace_splitter->setStretchFactor(1, 1);
    split_view->add_pane(session);
    main_workspace = new QStackedWidget;
    main_workspace->addWidget(workspace_splitter);
    setCentralWidget(main_workspace);

    status = new QLabel;
    statusBar()->addWidget(status, 1);
    auto make_button = [this](const QString &name, const QString &tooltip) {
        auto *button = new QPushButton;
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        button->setAccessibleName(name);
        button->setToolTip(tooltip);
        statusBar()->addPermanentWidget(button);
        return button;
    };
    mode_label = new QLabel;
    statusBar()->addPermanentWidget(mode_label);
    page_size_status = make_button(QStringLiteral("Page size"), QStringLiteral("Click to change page size"));
    margin_status = make_button(QStringLiteral("Page margins"), QStringLiteral("Click to change page margins"));
    // Both status buttons open the same page setup dialog.
    for (QPushButton *button : { page_size_status, margin_status })
        connect(button, &QPushButton::clicked, this, [this] { page_setup(*this); });
    save_status = new QLabel(QStringLiteral("New book · not yet saved"));
    statusBar()->addPermanentWidget(save_status);

    help_service = new HelpService(this, { application_root() + QStringLiteral("/assets/help"), application_root(),
                                             location, packaged_build() });
    command_toolbar = new CommandToolbar(*this);
    build_menus();
    build_notes();
    reader = std::make_unique<ReaderSetup>(*this);

    // Without author tools, the top-level "Author Tools" menu is found by its text with '&'
    // removed and case folded, so the mnemonic's position does not matter. This needs build_menus
    // to have run first.
    if (!m_author_tools) {
        for (QAction *top : menuBar()->actions()) {
            QString title = top->text();
            title.remove(QLatin1Char('&'));
            if (title.trimmed().toCaseFolded() == QStringLiteral("author tools")) {
                top->setEnabled(false);
                top->setToolTip(QLatin1String(AUTHOR_BETA_TOOLTIP));
                if (top->menu())
                    top->menu()->setToolTip(QLatin1String(AUTHOR_BETA_TOOLTIP));
            }
        }
        // These commands sit inside that menu, but their actions are disabled individually too, so
        // anything reaching them through command() sees them disabled.
        for (const char *title : { "Revision History", "Saved Versions (legacy)" }) {
            command(QLatin1String(title))->setEnabled(false);
            command(QLatin1String(title))->setToolTip(QLatin1String(AUTHOR_BETA_TOOLTIP));
        }
    }

    // Toolbar rows are installed only after every command exists and the author-tool states are
    // set.
    command_toolbar->install_rows();
    install_author_hub(*this);
    // The sync and reader controllers share the one ReaderSetup built just above, so reader must
    // be created before them.
    sync = std::make_unique<SyncController>(*this, *reader);
    readers = std::make_unique<ReaderController>(*this, *reader);
    readers->install_menu(*beta_read_menu);
    readers->install_notifications(*command_toolbar->file_toolbar);
    focus_mode = new FocusMode(*this);
    load_view_preferences();
    appearance = new PageAppearance(*this);
    // Set only now: session_changed skips its status, toolbar and notes updates until this is
    // true, because those touch widgets built above.
    m_complete = true;
    update_mode();
    update_status();
    session->editor->setFocus();
    // The single-shot timer runs offer_recovery from the event loop about 100 ms later, after the
    // constructor has returned.
    if (options.offer_recovery)
        QTimer::singleShot(100, this, &MainWindow::offer_recovery);
}

// Every session is shut down here as well as in closeEvent, so a window destroyed without a close
// event still stops its sessions.
MainWindow::~MainWindow()
{
    for (DocumentSession *each : sessions)
        each->shutdown();
}

// Each session is made a QObject child of the window, so Qt deletes it with the window. The editor
// hooks capture this and the editor pointer, so they depend on both outliving the session's
// editor.
DocumentSession *MainWindow::create_session()
{
    auto *created = new DocumentSession(this, location, *m_prompter, nullptr, m_intervals);
    created->setParent(this);
    PagedEditor *editor = created->editor;
    editor->step_zoom = [this](int direction) { step_zoom(direction); };
    editor->inform = [this](const QString &title, const QString &text) { m_prompter->information(this, title, text); };
    install_object_dialogs(*editor, *m_prompter, this);
    install_style_hooks(*this, *editor);
    install_table_dialogs(*created->tables, *m_prompter, this);
    editor->selection_move().hooks = { [created] { return &created->note_cursors; }, [this] { refresh_notes(); } };
    editor->menu_hooks.add_note = [this, editor] { add_note(editor->cursor); };
    editor->menu_hooks.author_tools = [this, editor](QMenu &menu, const QTextCursor &caret) {
        if (author_tools)
            author_tools->add_context_actions(menu, *editor, caret.position());
    };
    // appearance is still null while the constructor builds the first session, so only sessions
    // created later are styled here.
    if (appearance)
        appearance->apply_to(*created);
    return created;
}

// Only the first two paths are used: the first opens in the current session and the second in the
// split view. Any further paths are ignored.
void MainWindow::open_arguments(const QStringList &files)
{
    if (!files.isEmpty())
        session->open_file(files.first());
    if (files.size() > 1)
        split_view->open_document(files.at(1));
}

void MainWindow::set_navigation_visible(bool visible) { navigation_pane->set_visible(visible); }
bool MainWindow::navigation_visible() const { return !navigation_pane->isHidden(); }

// Menu lambdas call this when triggered, so they act on whichever session is current at that
// moment, not the one current when the menus were built.
PagedEditor *MainWindow::editor() const
{
    return session->editor;
}

const Project &MainWindow::project() const
{
    return session->project();
}

// Stores the action under its title. A second action with the same title replaces the map entry,
// so command() returns the most recent one. A null callback leaves triggered unconnected for
// callers that connect toggled or triggered(bool) themselves.
QAction *MainWindow::action(
    QMenu *menu, const QString &title, std::function<void()> callback, const QKeySequence &shortcut)
{
    auto *created = new QAction(title, this);
    if (!shortcut.isEmpty())
        created->setShortcut(shortcut);
    if (callback)
        connect(created, &QAction::triggered, this, [callback = std::move(callback)] { callback(); });
    if (menu)
        menu->addAction(created);
    command_actions[title] = created;
    return created;
}

QAction *MainWindow::unavailable(QMenu *menu, const QString &title, const QKeySequence &shortcut)
{
    QAction *created = action(menu, title, nullptr, shortcut);
    created->setEnabled(false);
    created->setToolTip(QLatin1String(NOT_YET_AVAILABLE));
    return created;
}

QAction *MainWindow::command(const QString &title) const
{
    auto found = command_actions.find(title);
    return found == command_actions.end() ? nullptr : found->second;
}

// The titles given here are the keys that command() lookups in this file depend on, such as "Page
// Numbers", "Show notes" and "Spellcheck (English, US)". Renaming one here means renaming its
// lookups too.
void MainWindow::build_menus()
{
    // setNativeMenuBar(false) keeps the menu bar inside the window on every platform.
    menuBar()->setNativeMenuBar(false);
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    action(file, QStringLiteral("Ombrine account…"), [this] { open_account_dialog(*this); });
    file->addSeparator();
    action(
        file, QStringLiteral("New &Document"), [this] { new_document(QStringLiteral("document")); },
        QKeySequence(QStringLiteral("Ctrl+N")));
    action(
        file, QStringLiteral("New &Book"), [this] { new_document(QStringLiteral("book")); },
        QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    action(
        file, QStringLiteral("&Open…"), [this] { session->open_file(); }, QKeySequence(QStringLiteral("Ctrl+O")));
    file->addSeparator();
    action(
        file, QStringLiteral("&Save"), [this] { session->save(false); }, QKeySequence(QStringLiteral("Ctrl+S")));
    action(
        file, QStringLiteral("Save &As…"), [this] { session->save(true); },
        QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    action(file, QStringLiteral("Save as &Template…"), [this] { save_as_template(); });
    file->addSeparator();
    action(file, QStringLiteral("&Print…"), [this] { print_document(); }, QKeySequence(QStringLiteral("Ctrl+P")));
    QAction *format_book = action(file, QStringLiteral("Format Book…"), [this] { open_formatter(*this); });
    if (!m_author_tools) {
        format_book->setEnabled(false);
        format_book->setToolTip(QStringLiteral("Book formatting is not included in this processor beta."));
    }
    action(file, QStringLiteral("Recovery copies…"), [this] { offer_recovery(); });
    file->addSeparator();
    action(file, QStringLiteral("E&xit"), [this] { close(); });
    QMenu *exports = file->addMenu(QStringLiteral("Export"));
    action(exports, QStringLiteral("Export &PDF…"), [this] { export_pdf(); }, QKeySequence(QStringLiteral("Ctrl+Shift+E")));
    action(exports, QStringLiteral("Microsoft Word (.docx)…"), [this] { export_docx(); });
    action(exports, QStringLiteral("EPUB…"), [this] { export_epub(); });
    action(file, QStringLiteral("Print preview…"), [this] { print_preview(); });

    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    action(
        edit, QStringLiteral("Undo"), [this] { editor()->undo(); }, QKeySequence(QStringLiteral("Ctrl+Z")));
    action(
        edit, QStringLiteral("Redo"), [this] { editor()->redo(); }, QKeySequence(QStringLiteral("Ctrl+Y")));
    action(
        edit, QStringLiteral("Cut"), [this] { editor()->cut(); }, QKeySequence(QStringLiteral("Ctrl+X")));
    action(
        edit, QStringLiteral("Copy"), [this] { editor()->copy(); }, QKeySequence(QStringLiteral("Ctrl+C")));
    action(
        edit, QStringLiteral("Paste"), [this] { editor()->paste(); }, QKeySequence(QStringLiteral("Ctrl+V")));
    action(
        edit, QStringLiteral("Select All"), [this] { editor()->select_all(); }, QKeySequence(QStringLiteral("Ctrl+A")));
    edit->addSeparator();
    action(edit, QStringLiteral("Find…"), [this] { search_dialog(*this, false); }, QKeySequence(QStringLiteral("Ctrl+F")));
    action(edit, QStringLiteral("Find and Replace…"), [this] { search_dialog(*this, true); },
        QKeySequence(QStringLiteral("Ctrl+H")));

    QMenu *format = menuBar()->addMenu(QStringLiteral("F&ormat"));
    // Each entry pairs a menu title with its shortcut text; the loop registers the title as a
    // checkable toggle.
    const std::pair<const char *, const char *> styled[]
        = { { "Bold", "Ctrl+B" }, { "Italic", "Ctrl+I" }, { "Underline", "Ctrl+U" } };
    for (const auto &[title, keys] : styled) {
        // The lower-cased title, for example "Bold" becoming "bold", is the property name passed
        // to format_text.
        const QString property = QString::fromUtf8(title).toLower();
        QAction *toggle = action(
            format, QString::fromUtf8(title), [this, property] { editor()->format_text(property); },
            QKeySequence(QString::fromUtf8(keys)));
        toggle->setCheckable(true);
        toggle->setToolTip(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(title), QString::fromUtf8(keys)));
        // Each toggle's own menu font previews its style, so Bold is drawn bold, and so on.
        QFont font = toggle->font();
        // title is a const char*, so comparing through string_view compares the characters; a
        // plain == would compare pointers.
        font.setBold(title == std::string_view("Bold"));
        font.setItalic(title == std::string_view("Italic"));
        font.setUnderline(title == std::string_view("Underline"));
        toggle->setFont(font);
    }
    const std::pair<const char *, Qt::Alignment> alignments[] = { { "Left alignment", Qt::AlignLeft },
        { "Center alignment", Qt::AlignHCenter }, { "Right alignment", Qt::AlignRight },
        { "Justify alignment", Qt::AlignJustify } };
    // flag = flag copies the structured binding into the lambda, because structured bindings
    // cannot be captured by name before C++20.
    for (const auto &[title, flag] : alignments)
        action(format, QString::fromUtf8(title), [this, flag = flag] { editor()->align(flag); });
    action(format, QStringLiteral("• Bullets"), [this] { editor()->toggle_list(QStringLiteral("bullet")); });
    action(format, QStringLiteral("1. Numbering"), [this] { editor()->toggle_list(QStringLiteral("number")); });
    action(format, QStringLiteral("Paragraph settings…"), [this] { paragraph_dialog(*this); });
    action(format, QStringLiteral("Title and author…"), [this] { metadata_dialog(*this); });

    QMenu *page = menuBar()->addMenu(QStringLiteral("&Page"));
    // The same action is registered under a second key, "Page setup" without the ellipsis, so
    // command() finds it by either title.
    command_actions[QStringLiteral("Page setup")]
        = action(page, QStringLiteral("Page setup…"), [this] { page_setup(*this); });
    action(page, QStringLiteral("Headers and footers…"), [this] { header_dialog(*this); });
    // No callback is given; the checked state arrives through triggered(bool) below. That signal
    // does not fire on programmatic setChecked, as update_status relies on.
    QAction *numbers = action(page, QStringLiteral("Page Numbers"), nullptr);
    numbers->setCheckable(true);
    connect(numbers, &QAction::triggered, this, [this](bool checked) { toggle_page_numbers(*this, checked); });

    QMenu *insert = menuBar()->addMenu(QStringLiteral("&Insert"));
    action(insert, QStringLiteral("Table…"), [this] { session->tables->insert_dialog(); });
    action(insert, QStringLiteral("Image…"), [this] { insert_image_command(*editor(), *m_prompter, this); });
    action(insert, QStringLiteral("Text Box"), [this] { editor()->objects().insert_text_box(); });
    action(insert, QStringLiteral("Special Character…"), [this] { special_character_dialog(*this); });
    insert->addSeparator();
    action(insert, QStringLiteral("Page Break"), [this] { editor()->insert_break(QStringLiteral("pageBreak")); },
        QKeySequence(QStringLiteral("Ctrl+Return")));
    action(insert, QStringLiteral("Scene Break"), [this] { editor()->insert_break(QStringLiteral("sceneBreak")); },
        QKeySequence(QStringLiteral("Ctrl+Shift+Return")));
    action(insert, QStringLiteral("Note at cursor"), [this] { add_note(); }, QKeySequence(QStringLiteral("Ctrl+Alt+N")));
    action(insert, QStringLiteral("Optional hyphen"), [this] { editor()->insert_optional_hyphen(); },
        QKeySequence(QStringLiteral("Ctrl+Alt+-")));
    action(insert, QStringLiteral("Remove optional hyphens"), [this] { editor()->remove_optional_hyphens(); });

    QMenu *table = menuBar()->addMenu(QStringLiteral("Ta&ble"));
    // The Table menu starts disabled. Its contents are cleared and rebuilt each time it is about
    // to show, from whichever session is current then.
    table->menuAction()->setEnabled(false);
    connect(table, &QMenu::aboutToShow, this, [this, table] {
        table->clear();
        session->tables->menu(*table);
    });

    QMenu *author = new PersistentCheckMenu(QStringLiteral("&Author Tools"), this);
    menuBar()->addMenu(author);
    beta_read_menu = author->addMenu(QStringLiteral("&Beta Read"));
    QMenu *publish = author->addMenu(QStringLiteral("&Publish"));
    action(publish, QStringLiteral("Publish to Ombrine Read…"), [this] { start_publish(*this); })
        ->setToolTip(QStringLiteral("Publish this work to Ombrine Read."));
    action(publish, QStringLiteral("DEBUG: Open Publish Flow"), [this] { open_debug_publish_flow(*this); })
        ->setToolTip(QStringLiteral("Development only: bypass account verification and open the Publish workflow."));
    author->addSeparator();
    author_tools = new AuthorTools(*this, *author);
    // Both commands pass the session that is current when triggered.
    action(author, QStringLiteral("Revision History"), [this] { open_history(*session, *m_prompter, this); });
    action(author, QStringLiteral("Saved Versions (legacy)"), [this] { snapshot_dialog(*session, *m_prompter, this); });

    QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
    QMenu *appearance = view->addMenu(QStringLiteral("Appearance"));
    // this->appearance is needed because the local QMenu named appearance shadows the member.
    action(appearance, QStringLiteral("Page Appearance…"), [this] { this->appearance->dialog(); });
    // Night Mode is connected through toggled, so a programmatic setChecked also switches night
    // mode.
    action(appearance, QStringLiteral("Night Mode"), nullptr)->setCheckable(true);
    connect(command(QStringLiteral("Night Mode")), &QAction::toggled, this,
        [this](bool on) { this->appearance->toggle_night(on); });
    action(appearance, QStringLiteral("Workspace background…"),
        [this] { session->workspace_background->settings_dialog(this, *m_prompter); });
    action(view, QStringLiteral("Focus Mode"), [this] { focus_mode->toggle(); }, QKeySequence(QStringLiteral("F11")))
        ->setCheckable(true);
    // An exclusive group lets only one of the three view modes be checked at a time.
    m_view_group = new QActionGroup(this);
    m_view_group->setExclusive(true);
    const std::pair<const char *, const char *> modes[]
        = { { "Print Layout", "print" }, { "Multiple Pages", "multiple" }, { "Writing View", "writing" } };
    for (const auto &[title, mode] : modes) {
        const QString name = QString::fromUtf8(mode);
        QAction *choice = action(view, QString::fromUtf8(title), [this, name] { set_document_view(name); });
        choice->setCheckable(true);
        // The mode name stored as data lets sync_view_mode_controls match the checked action to
        // current_document_view().
        choice->setData(name);
        m_view_group->addAction(choice);
    }
    command(QStringLiteral("Print Layout"))->setChecked(true);
    QAction *ruler = action(view, QStringLiteral("Show ruler"), nullptr);
    ruler->setCheckable(true);
    ruler->setChecked(true);
    connect(ruler, &QAction::toggled, this, [this](bool on) { editor()->set_ruler_visible(on); });
    QAction *show_notes = action(view, QStringLiteral("Show notes"), nullptr);
    show_notes->setCheckable(true);
    show_notes->setChecked(true);
    // Show notes uses triggered, so programmatic setChecked does not call toggle_notes, unlike
    // ruler, markers and spelling, which react to toggled.
    connect(show_notes, &QAction::triggered, this, &MainWindow::toggle_notes);
    QAction *navigation = action(view, QStringLiteral("Navigation Pane"), nullptr);
    navigation->setCheckable(true);
    connect(navigation, &QAction::toggled, this, &MainWindow::set_navigation_visible);
    QAction *markers
        = action(view, QStringLiteral("Show editing markers"), nullptr, QKeySequence(QStringLiteral("Ctrl+Shift+8")));
    // Only the visible text changes; the action stays registered as "Show editing markers", which
    // is the title used for lookups.
    markers->setText(QStringLiteral("Show Formatting Marks"));
    markers->setCheckable(true);
    markers->setChecked(true);
    connect(markers, &QAction::toggled, this, &MainWindow::toggle_markers);
    QAction *spelling = action(view, QStringLiteral("Spellcheck (English, US)"), nullptr);
    spelling->setCheckable(true);
    spelling->setChecked(true);
    connect(spelling, &QAction::toggled, this, &MainWindow::toggle_spelling);
    // Ctrl++ is Ctrl+Shift+= on a US keyboard, which Superscript owns; zooming in
    // takes Ctrl+Alt+= (and the zoom box and Ctrl+wheel).
    action(
        view, QStringLiteral("Zoom in"), [this] { step_zoom(1); }, QKeySequence(QStringLiteral("Ctrl+Alt+=")));
    action(
        view, QStringLiteral("Zoom out"), [this] { step_zoom(-1); }, QKeySequence(QStringLiteral("Ctrl+-")));
    split_view->install_menu(view);
    // Enabled with their tooltips by install_author_hub.
    action(view, QStringLiteral("Author Workspace"), [this] { show_author_workspace(*this); });
    // Registered with no menu, so it exists only as a command() target.
    action(nullptr, QStringLiteral("Author"), [this] { show_author_workspace(*this); });

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    action(help, QStringLiteral("Ombrine Help"), [this] { help_service->open_for_focus(); },
        QKeySequence(QStringLiteral("F1")));
    const std::pair<const char *, const char *> guides[] = { { "Getting Started", "welcome" },
        { "Formatting Guide", "formatting_guide" }, { "Keyboard Shortcuts", "keyboard_shortcuts" } };
    for (const auto &[title, id] : guides)
        action(help, QString::fromUtf8(title), [this, id = QString::fromUtf8(id)] { help_service->open(id); });
    help->addSeparator();
    action(help, QStringLiteral("Report a Problem"), [this] { help_service->report(); });

    // Runs last, once every menu and command has been registered.
    command_toolbar->install_commands(format, edit, file);
}

// A negative index means the zoom box has no selection, so the editor's zoom is left alone.
void MainWindow::apply_zoom_index(int index)
{
    if (index < 0)
        return;
    editor()->set_zoom(zoom_box->itemData(index).toInt());
}

// Pane headers refresh for any open session. Status, toolbar, view controls, notes and navigation
// refresh only when the changed session is the current one and construction has finished.
void MainWindow::session_changed(DocumentSession *changed)
{
    if (!changed || changed->closed)
        return;
    split_view->refresh_headers();
    if (changed == session && m_complete) {
        update_status();
        sync_toolbar();
        sync_view_mode_controls();
        refresh_notes();
        navigation_pane->session_changed(changed);
    }
}

// Paths are compared after normalisation, so different spellings of one file still match. Sessions
// without a path and the excluded session are skipped, and an empty path never matches.
bool MainWindow::path_in_use(const QString &path, const DocumentSession *exclude) const
{
    if (path.isEmpty())
        return false;
    const QString target = comparable_path(path);
    for (const DocumentSession *each : sessions) {
        if (each == exclude || !each->path)
            continue;
        if (comparable_path(*each->path) == target)
            return true;
    }
    return false;
}

// Read-only sessions are ignored, so a document open only for reading does not block opening it
// elsewhere.
bool MainWindow::document_in_use(const std::string &project_id, const DocumentSession *exclude) const
{
    for (const DocumentSession *each : sessions) {
        if (each == exclude || each->read_only())
            continue;
        if (value_or(each->project().manifest, "projectId", Json()) == Json(project_id))
            return true;
    }
    return false;
}

void MainWindow::update_mode(bool update_notes)
{
    // A missing documentType counts as a book; only the exact value "document" selects document
    // mode.
    const bool book = value_or(project().manifest, "documentType", "book") != "document";
    mode_label->setText(book ? QStringLiteral("  BOOK  ") : QStringLiteral("  DOCUMENT  "));
    // While focus mode is active, the notes panel keeps its state instead of following the
    // document type.
    if (update_notes && !(focus_mode && focus_mode->active()))
        toggle_notes(book);
    refresh_notes();
    navigation_pane->session_changed(session);
    sync_toolbar();
}

void MainWindow::build_notes()
{
    notes = new NotesController(*this);
    notes->build_notes();
}

void MainWindow::toggle_notes(bool checked) { notes->toggle_notes(checked); }
void MainWindow::refresh_notes() { notes->refresh_notes(); }
void MainWindow::add_note(const std::optional<QTextCursor> &selection) { notes->add_note(selection); }

bool MainWindow::install_project(const Project &project, const std::optional<QString> &path, bool recovered)
{
    const std::string project_id = value_or(project.manifest, "projectId", "").get<std::string>();
    // Both checks exclude the current session, since the project is installed into it. A session
    // without a path skips the path test but is still matched by project id.
    if ((path && path_in_use(*path, session)) || document_in_use(project_id, session)) {
        m_prompter->warning(this, QStringLiteral("Manuscript already open"),
            QStringLiteral("This manuscript is already open in the other pane. Close that pane "
                           "before opening its recovery copy."));
        return false;
    }
    return session->install_project(project, path, recovered);
}

void MainWindow::update_status()
{
    save_status->setText(session->save_status.text());
    const Json &settings = project().settings;
    if (QAction *numbers = command(QStringLiteral("Page Numbers"))) {
        // Signals are blocked so updating the check mark does not call toggle_page_numbers, and
        // the earlier blocked state is restored afterwards.
        const bool blocked = numbers->blockSignals(true);
        numbers->setChecked(page_numbers_enabled(settings));
        numbers->blockSignals(blocked);
    }
    // active_page() counts from zero, so 1 is added to show a one-based page number.
    status->setText(word_status(
        session->word_count, session->session_start, settings, editor()->active_page() + 1, editor()->page_count()));
    const ButtonText size = page_size_button(settings);
    page_size_status->setText(size.text);
    page_size_status->setToolTip(size.tooltip);
    const bool book = value_or(project().manifest, "documentType", "book") != "document";
    const ButtonText margins = margins_button(settings, book);
    margin_status->setText(margins.text);
    margin_status->setToolTip(margins.tooltip);
    // Index 0 is the editor workspace; any other page is the author hub, which sets its own title.
    if (main_workspace->currentIndex() == 0) // the author hub keeps its own title
        setWindowTitle(
            (session->dirty ? QStringLiteral("● ") : QString()) + session->title() + QStringLiteral(" — Ombrine"));
}

// One mode sets two editor flags: "multiple" sets only multiple pages, "writing" sets only writing
// view, and "print" clears both.
void MainWindow::set_document_view(const QString &mode)
{
    editor()->set_multiple_pages(mode == QStringLiteral("multiple"));
    editor()->set_writing_view(mode == QStringLiteral("writing"));
    sync_view_mode_controls();
}

// multiple_pages is checked first, so if both editor flags were set this would report "multiple".
QString MainWindow::current_document_view() const
{
    if (editor()->multiple_pages)
        return QStringLiteral("multiple");
    return editor()->writing_view() ? QStringLiteral("writing") : QStringLiteral("print");
}

// Signals are blocked around each update so syncing the controls does not re-trigger
// set_document_view or toggle_spelling.
void MainWindow::sync_view_mode_controls()
{
    const QString mode = current_document_view();
    for (QAction *choice : m_view_group->actions()) {
        const bool blocked = choice->blockSignals(true);
        choice->setChecked(choice->data().toString() == mode);
        choice->blockSignals(blocked);
    }
    const bool blocked = page_view_box->blockSignals(true);
    page_view_box->setCurrentIndex(page_view_box->findData(mode));
    page_view_box->blockSignals(blocked);
    QAction *spelling = command(QStringLiteral("Spellcheck (English, US)"));
    const bool spelling_blocked = spelling->blockSignals(true);
    // Spelling is disabled when the session has no spell checker and shown checked only when one
    // exists and is enabled.
    spelling->setEnabled(session->spell != nullptr);
    spelling->setChecked(session->spell && session->spell->enabled());
    spelling->blockSignals(spelling_blocked);
}

void MainWindow::sync_toolbar()
{
    if (command_toolbar)
        command_toolbar->sync();
}

void MainWindow::step_zoom(int direction)
{
    // With no current item, the editor's zoom is looked up in the box, falling back to
    // DEFAULT_ZOOM_INDEX. Only the sign of direction counts: index 3 with direction 5 moves to 4,
    // and the result is clamped to the first and last items.
    int index = zoom_box->currentIndex();
    if (index < 0) {
        index = zoom_box->findData(editor()->zoom_percent());
        if (index < 0)
            index = DEFAULT_ZOOM_INDEX;
    }
    const int next = std::clamp(index + (direction > 0 ? 1 : direction < 0 ? -1 : 0), 0, zoom_box->count() - 1);
    // At either end the clamped index equals the current one, so nothing is set.
    if (next != zoom_box->currentIndex())
        zoom_box->setCurrentIndex(next);
}

QString MainWindow::preferences_path() const
{
    return QDir(location).filePath(QStringLiteral("workspace/preferences.ini"));
}

void MainWindow::load_view_preferences()
{
    QSettings preferences(preferences_path(), QSettings::IniFormat);
    const bool ruler = preferences.value(QStringLiteral("view/ruler"), true).toBool();
    editor()->set_ruler_visible(ruler);
    command(QStringLiteral("Show ruler"))->setChecked(ruler);
    const bool marks = preferences.value(QStringLiteral("view/marks"), true).toBool();
    editor()->markers = marks;
    command(QStringLiteral("Show editing markers"))->setChecked(marks);
    // A missing or unknown view/mode falls back to the boolean view/writing key.
    // save_view_preferences writes both keys.
    QString mode = preferences.value(QStringLiteral("view/mode")).toString();
    if (mode != QStringLiteral("print") && mode != QStringLiteral("multiple") && mode != QStringLiteral("writing"))
        mode = preferences.value(QStringLiteral("view/writing"), false).toBool() ? QStringLiteral("writing")
                                                                                 : QStringLiteral("print");
    set_document_view(mode);
    bool numeric = false;
    // A non-numeric zoom, or one not offered in the box, selects DEFAULT_ZOOM_INDEX.
    // apply_zoom_index is then called directly, so the editor gets the zoom even when the index
    // was already current.
    const int zoom = preferences.value(QStringLiteral("view/zoom"), 100).toInt(&numeric);
    const int index = numeric ? zoom_box->findData(zoom) : -1;
    zoom_box->setCurrentIndex(index < 0 ? DEFAULT_ZOOM_INDEX : index);
    apply_zoom_index(zoom_box->currentIndex());
    toggle_notes(preferences.value(QStringLiteral("view/notes"), true).toBool());
    navigation_pane->set_preferred_width(preferences.value(QStringLiteral("view/navigationWidth")));
    set_navigation_visible(preferences.value(QStringLiteral("view/navigation"), false).toBool());
}

void MainWindow::save_view_preferences()
{
    // The workspace subfolder is created first so QSettings has a directory to write the file
    // into.
    QDir().mkpath(QFileInfo(preferences_path()).absolutePath());
    QSettings preferences(preferences_path(), QSettings::IniFormat);
    const QString mode = current_document_view();
    preferences.setValue(QStringLiteral("view/ruler"), editor()->ruler_visible);
    preferences.setValue(QStringLiteral("view/writing"), mode == QStringLiteral("writing"));
    preferences.setValue(QStringLiteral("view/mode"), mode);
    preferences.setValue(QStringLiteral("view/zoom"), editor()->zoom_percent());
    preferences.setValue(QStringLiteral("view/notes"), command(QStringLiteral("Show notes"))->isChecked());
    preferences.setValue(QStringLiteral("view/marks"), editor()->markers);
    preferences.setValue(QStringLiteral("view/navigation"), navigation_visible());
    preferences.setValue(QStringLiteral("view/navigationWidth"), navigation_pane->preferred_width());
    preferences.sync();
}

// Offers recovery copies from earlier sessions; candidates belonging to project ids open now are
// handed to from_earlier_sessions for filtering. A failure to list candidates silently offers
// nothing.
void MainWindow::offer_recovery()
{
    std::vector<RecoveryCandidate> candidates;
    try {
        candidates = session->recovery->candidates();
    } catch (const std::exception &) {
        return; // the recovery folder itself cannot be listed: nothing to offer
    }
    std::vector<std::string> open;
    for (const DocumentSession *each : sessions)
        open.push_back(value_or(each->project().manifest, "projectId", Json("")).get<std::string>());
    candidates = from_earlier_sessions(std::move(candidates), open);
    if (candidates.empty())
        return;
    RecoveryDialog dialog(candidates, this);
    const int result = m_prompter->run(dialog);
    const int row = dialog.selected_row();
    // An out-of-range row, or a candidate with no project, ends here whichever button was pressed.
    if (row < 0 || size_t(row) >= candidates.size() || !candidates[size_t(row)].project)
        return;
    const RecoveryCandidate &chosen = candidates[size_t(row)];
    if (result == RecoveryDialog::Recover) {
        // Unsaved changes in the current session must be confirmed before a recovery copy replaces
        // them.
        if (!session->confirm_changes())
            return;
        const std::optional<QString> manual
            = chosen.manual_path.isEmpty() ? std::nullopt : std::optional<QString>(chosen.manual_path);
        // If install_project refuses, because the path or project id is open in another session,
        // finish_discard(false) is called on the current session.
        if (!install_project(*chosen.project, manual, true))
            session->finish_discard(false);
    } else if (result == RecoveryDialog::OpenManual && QFileInfo::exists(chosen.manual_path)) {
        session->open_file(chosen.manual_path);
    }
}

void MainWindow::toggle_markers(bool checked)
{
    editor()->markers = checked;
    editor()->viewport()->update();
}

void MainWindow::toggle_spelling(bool checked)
{
    if (session->spell)
        session->spell->set_enabled(checked);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Focus mode is left before anything else, so the saved preferences record the view as it was
    // before focus mode.
    focus_mode->leave(); // the preferences keep what was shown before
    bool confirmed = true;
    // The first pass asks each session in turn and stops at the first refusal.
    for (DocumentSession *each : sessions) {
        if (!each->confirm_changes()) {
            confirmed = false;
            break;
        }
    }
    if (confirmed) {
        // The second pass runs only if every session agreed. && stops calling finish_discard(true)
        // after the first failure; for example, if the second of three fails, the third is skipped
        // and every session then gets finish_discard(false).
        for (DocumentSession *each : sessions)
            confirmed = confirmed && each->finish_discard(true);
    }
    if (!confirmed) {
        for (DocumentSession *each : sessions)
            each->finish_discard(false);
        event->ignore();
        return;
    }
    save_view_preferences();
    // The author tools and reader controller close only after the preferences are saved, and just
    // before the sessions shut down.
    author_tools->close();
    readers->close();
    for (DocumentSession *each : sessions)
        each->shutdown();
    event->accept();
}

} // namespace ombrine
