/*
 * Builds the document outline and shows it as a clickable tree. outline_headings walks every
 * block, keeps those with a positive outline level and non-blank text, and resolves each distinct
 * style once per call. NavigationPane rebuilds the tree after a short delay, and only when a key
 * of document, revision, block count and style-registry hash has changed; otherwise a session
 * change only re-highlights the heading that holds the caret, by binary search over the stored
 * heading positions. set_visible moves width between the pane's shell and the editor in the
 * workspace splitter. While the pane is hidden, no rebuild or highlight runs.
 */
#include "app/navigation_pane.h"

#include "app/command_toolbar.h"
#include "app/document_session.h"
#include "app/main_window.h"
#include "app/side_panel_tab.h"
#include "app/visual_style.h"
#include "editor/paged_editor.h"
#include "model/format_properties.h"
#include "model/styles.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <string>

namespace ombrine {

namespace {

// Each item carries its heading's document position, used for jumping, and its outline level.
constexpr int POSITION_ROLE = Qt::UserRole;
constexpr int LEVEL_ROLE = Qt::UserRole + 1;

} // namespace

std::vector<OutlineHeading> outline_headings(const QTextDocument &document, const Json &settings)
{
    // Style lookups are the expensive part; a book uses a handful of styles.
    struct Style
    {
        Json definition;
        QString name;
    };
    // Keyed by block identity, so a style shared by many blocks is resolved only on its first
    // block.
    std::map<std::string, Style> styles;
    std::vector<OutlineHeading> headings;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const std::string id = block_identity(block);
        auto found = styles.find(id);
        if (found == styles.end()) {
            Json resolved = definition(Json(id), settings);
            const Json name = value_or(resolved, "displayName", Json());
            found = styles.emplace(id, Style { resolved, name.is_string() ? qstr(name.get<std::string>()) : QString() })
                        .first;
        }
        // A level of 0 or below leaves the block out of the outline, as does a blank text below.
        const int level = outline_level_under(block, found->second.definition);
        if (level <= 0)
            continue;
        const QString text = block.text().simplified();
        if (text.isEmpty())
            continue;
        // A style without a display name is labelled by level; for example, level 2 gives "Heading
        // 2".
        const QString name
            = found->second.name.isEmpty() ? QStringLiteral("Heading %1").arg(level) : found->second.name;
        // Blocks are walked from the start, so headings come out in ascending position, which the
        // binary search in sync_current_heading relies on.
        headings.push_back({ block.position(), level, text, name });
    }
    return headings;
}

// The tree and the empty-outline label both start hidden, and so does the pane; rebuild decides
// which of the two to show.
NavigationPane::NavigationPane(MainWindow &window, QWidget *parent)
    : QWidget(parent)
    , m_window(window)
{
    setObjectName(QStringLiteral("navigationPane"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QLatin1String(NAVIGATION_PANE_STYLE));
    setAccessibleName(QStringLiteral("Document navigation pane"));
    setMinimumWidth(MIN_WIDTH);
    setMaximumWidth(MAX_WIDTH);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QFrame;
    header->setObjectName(QStringLiteral("navigationHeader"));
    auto *header_row = new QHBoxLayout(header);
    header_row->setContentsMargins(14, 9, 12, 8);
    auto *title = new QLabel(QStringLiteral("Navigation"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header_row->addWidget(title);
    column->addWidget(header);

    tree = new QTreeWidget;
    tree->setObjectName(QStringLiteral("navigationTree"));
    tree->setAccessibleName(QStringLiteral("Document headings"));
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    tree->setIndentation(16);
    tree->setUniformRowHeights(true);
    tree->setTextElideMode(Qt::ElideRight);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->hide();
    column->addWidget(tree, 1);

    empty = new QLabel(QStringLiteral("Apply Heading 1, Heading 2, or Heading 3 to text to build a document outline."));
    empty->setObjectName(QStringLiteral("navigationEmpty"));
    empty->setTextFormat(Qt::PlainText);
    empty->setWordWrap(true);
    empty->setContentsMargins(14, 14, 14, 12);
    empty->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(empty, 1);

    // Single-shot and restarted by each schedule_rebuild, so a burst of changes within
    // REBUILD_DELAY ms gives one rebuild.
    m_timer.setSingleShot(true);
    m_timer.setInterval(REBUILD_DELAY);
    connect(&m_timer, &QTimer::timeout, this, &NavigationPane::rebuild);
    connect(tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { jump(item); });
    connect(tree, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) { jump(item); });
    hide();
}

// Built with only the rail's width, because the pane starts hidden; set_visible widens it.
QWidget *NavigationPane::build_shell()
{
    shell = new QWidget;
    shell->setObjectName(QStringLiteral("navigationShell"));
    auto *row = new QHBoxLayout(shell);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(this, 1);
    edge_tab = new SidePanelTab(SidePanelTab::Side::Left, QStringLiteral("Navigation"));
    row->addWidget(edge_tab->make_rail());
    shell->setFixedWidth(SidePanelTab::WIDTH);
    edge_tab->update_arrow();
    connect(edge_tab, &SidePanelTab::clicked, this, [this] { set_visible(isHidden()); });
    return shell;
}

// For example, "300" gives 300, "500" gives 420, "100" gives 180, and "wide" or "12.5" gives
// DEFAULT_WIDTH.
void NavigationPane::set_preferred_width(const QVariant &width)
{
    bool whole = false;
    const QString text = width.toString().trimmed();
    const int value = text.toInt(&whole);
    m_preferred = whole ? std::clamp(value, MIN_WIDTH, MAX_WIDTH) : DEFAULT_WIDTH;
}

void NavigationPane::remember_width()
{
    // A width below the minimum, as a widget can have before its first layout, is not taken as a
    // preference.
    if (width() >= MIN_WIDTH)
        m_preferred = std::clamp(width(), MIN_WIDTH, MAX_WIDTH);
}

void NavigationPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // m_applying keeps the in-between widths seen while set_visible runs from replacing the
    // preference.
    if (!isHidden() && !m_applying)
        remember_width();
}

void NavigationPane::set_visible(bool visible)
{
    QSplitter *splitter = m_window.workspace_splitter;
    const int shell_index = shell && splitter ? splitter->indexOf(shell) : -1;
    // The width is saved before hiding, so the next show restores it.
    if (!visible && !isHidden())
        remember_width();
    const int preferred = m_preferred;
    // The shell's width before this call; on hiding, everything above the rail width is given back
    // to the editor.
    const int old_shell = shell ? shell->width() : SidePanelTab::WIDTH;
    // Showing passes through the minimum width before the sizes below apply.
    const QScopedValueRollback<bool> applying(m_applying, true);
    setVisible(visible);
    if (edge_tab) {
        // Signals are blocked while the check state is mirrored, so listeners of the tab and the
        // command are not told of it.
        const bool blocked = edge_tab->blockSignals(true);
        edge_tab->setChecked(visible);
        edge_tab->blockSignals(blocked);
        edge_tab->update_arrow();
    }
    if (QAction *command = m_window.command(QStringLiteral("Navigation Pane"))) {
        const bool blocked = command->blockSignals(true);
        command->setChecked(visible);
        command->blockSignals(blocked);
    }
    if (!shell)
        return;
    // Empty when there is no splitter or the shell is not in it; the size checks below then skip
    // resizing.
    QList<int> sizes = splitter && shell_index >= 0 ? splitter->sizes() : QList<int>();
    const int editor_index = shell_index + 1;
    if (visible) {
        shell->setMinimumWidth(MIN_WIDTH + SidePanelTab::WIDTH);
        shell->setMaximumWidth(MAX_WIDTH + SidePanelTab::WIDTH);
        if (editor_index < sizes.size()) {
            int total = 0;
            for (int size : sizes)
                total += size;
            // A pane after the editor keeps its size and the editor takes the rest, never less
            // than 300. For example, a total of 1500 with 300 for notes and a 280-wide shell
            // leaves 920 for the editor.
            const int notes = editor_index + 1 < sizes.size() ? sizes[editor_index + 1] : 0;
            sizes[shell_index] = preferred + SidePanelTab::WIDTH;
            sizes[editor_index] = std::max(300, total - sizes[shell_index] - notes);
            splitter->setSizes(sizes);
        }
        schedule_rebuild(true);
    } else {
        shell->setFixedWidth(SidePanelTab::WIDTH);
        if (editor_index < sizes.size()) {
            // The editor gains exactly the width the shell gives up.
            sizes[editor_index] = std::max(300, sizes[editor_index] + old_shell - SidePanelTab::WIDTH);
            sizes[shell_index] = SidePanelTab::WIDTH;
            splitter->setSizes(sizes);
        }
    }
}

// Any change in document identity, revision, block count or style registry may change the outline;
// a registry edit can rename or re-level styles without touching the text.
NavigationPane::Key NavigationPane::key_of(const DocumentSession *session) const
{
    const QTextDocument *document = session->editor->document;
    const QString registry = document->rootFrame()->frameFormat().stringProperty(STYLE_REGISTRY);
    return { document, document->revision(), document->blockCount(), qHash(registry) };
}

void NavigationPane::session_changed(DocumentSession *session)
{
    // Changes to a session that is not the current one, or changes while the pane is hidden, are
    // ignored.
    if (!session || session != m_window.session || isHidden())
        return;
    if (m_key != key_of(session))
        schedule_rebuild();
    else
        sync_current_heading();
}

void NavigationPane::schedule_rebuild(bool force)
{
    if (isHidden())
        return;
    // With the key cleared, session_changed treats the outline as stale until the pending rebuild
    // runs.
    if (force)
        m_key.reset();
    m_timer.start();
}

void NavigationPane::rebuild()
{
    DocumentSession *session = m_window.session;
    if (isHidden() || !session)
        return;
    ++m_rebuilds;
    PagedEditor *editor = session->editor;
    const std::vector<OutlineHeading> headings = outline_headings(*editor->document, editor->live_settings());

    // Signals are blocked and painting is off while the tree is cleared and refilled, so it
    // repaints once and emits nothing.
    const bool blocked = tree->blockSignals(true);
    tree->setUpdatesEnabled(false);
    tree->clear();
    m_headings.clear();
    m_headings.reserve(headings.size());
    // open[level] is the newest item of that level still able to take children.
    std::vector<QTreeWidgetItem *> open(11, nullptr);
    for (const OutlineHeading &heading : headings) {
        const int level = std::max(1, heading.level);
        QTreeWidgetItem *parent = nullptr;
        // The parent is the nearest open item at a lower level. For example, levels 1, 3, 2 put
        // both the 3 and the 2 under the 1. With no open lower level, the item goes at the top.
        for (int lower = level - 1; lower >= 1 && !parent; --lower)
            parent = open[size_t(lower)];
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, heading.text);
        item->setToolTip(0, plain_tooltip(heading.text + QLatin1Char('\n') + heading.style_name));
        item->setData(0, POSITION_ROLE, heading.position);
        item->setData(0, LEVEL_ROLE, heading.level);
        // Closing this level and every deeper one stops a later, deeper heading from attaching
        // under an earlier sibling's subtree.
        for (size_t at = size_t(level); at < open.size(); ++at)
            open[at] = nullptr;
        open[size_t(level)] = item;
        m_headings.emplace_back(heading.position, item);
    }
    tree->expandAll();
    tree->setUpdatesEnabled(true);
    tree->blockSignals(blocked);
    // With no headings, the hint label takes the tree's place.
    tree->setVisible(!headings.empty());
    empty->setVisible(headings.empty());
    // Recorded after the build, so later session changes skip rebuilding until the document
    // changes.
    m_key = key_of(session);
    sync_current_heading();
}

void NavigationPane::sync_current_heading()
{
    DocumentSession *session = m_window.session;
    if (!session)
        return;
    const int caret = session->editor->cursor.position();
    // upper_bound finds the first heading strictly after the caret, and the one before it is
    // current. With headings at 0, 120 and 480, a caret at 300 or at 120 selects 120. A caret
    // before the first heading selects none.
    const auto after = std::upper_bound(m_headings.begin(), m_headings.end(), caret,
        [](int position, const std::pair<int, QTreeWidgetItem *> &heading) { return position < heading.first; });
    QTreeWidgetItem *current = after == m_headings.begin() ? nullptr : std::prev(after)->second;
    // Already current and selected: nothing is done, so the tree does not scroll again.
    if (tree->currentItem() == current && (!current || current->isSelected()))
        return;
    const bool blocked = tree->blockSignals(true);
    if (current) {
        tree->setCurrentItem(current);
        tree->scrollToItem(current);
    } else {
        tree->setCurrentItem(nullptr);
        tree->clearSelection();
    }
    tree->blockSignals(blocked);
}

void NavigationPane::jump(QTreeWidgetItem *item)
{
    DocumentSession *session = m_window.session;
    if (!item || !session)
        return;
    PagedEditor *editor = session->editor;
    // Stored positions can be stale after edits that arrive before the next rebuild, so they are
    // clamped. The last valid position is characterCount() - 1.
    const int last = std::max(0, editor->document->characterCount() - 1);
    const int position = std::clamp(item->data(0, POSITION_ROLE).toInt(), 0, last);
    editor->cursor.setPosition(position);
    editor->cursor_updated();
    QScrollBar *bar = editor->verticalScrollBar();
    // The caret's top ends JUMP_OFFSET px below the viewport top. For example, with a value of
    // 1000 and a caret top of 400, the target is 1330, clamped to the bar's range.
    const int target = bar->value() + int(editor->caret_rect().top()) - JUMP_OFFSET;
    bar->setValue(std::clamp(target, bar->minimum(), bar->maximum()));
    editor->viewport()->update();
    // Focus returns to the editor, so typing continues at the heading.
    editor->setFocus();
}

} // namespace ombrine
