/*
 * Highlights crutch-word matches on the lines currently on screen, using colours that stay in the
 * editor's screen-only stores. The constructor connects the editor's change, visibility and caret
 * signals to schedule(). schedule() restarts a single-shot timer, so a burst of events leads to
 * one refresh(). refresh() takes the visible vertical range from the page layout and walks the
 * blocks in it. For each block it finds the visible lines, widens that text to whole words and
 * runs the analysis matcher. It writes the resulting selections to both the editor's
 * crutch_highlights and its "crutch" overlay, and emits refreshed().
 */
#include "editor/crutch_assistant.h"

#include "editor/paged_editor.h"
#include "layout/book_layout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace ombrine {
namespace {

constexpr const char *CRUTCH_TEXT = "#20252a";

// Characters that can continue a word across a line or page edge.
bool word_part(QChar c)
{
    // Apostrophes (straight and U+2019), hyphens, soft hyphens and combining marks count as word
    // parts, so a word such as "don't" that crosses a visible edge is extended and matched whole.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('\'') || c == QChar(0x2019)
        || c == QLatin1Char('-') || c == QChar(0x00AD) || c.isMark();
}

} // namespace

// The editor becomes this object's QObject parent and so owns it; m_editor is a QPointer, which
// becomes null if the editor goes away.
CrutchAssistant::CrutchAssistant(PagedEditor &editor, int pause)
    : QObject(&editor)
    , m_editor(&editor)
{
    setObjectName(QStringLiteral("crutchAssistant"));
    // Each schedule() restarts this single-shot timer, so refresh() runs once, `pause`
    // milliseconds after the last event.
    m_pause.setSingleShot(true);
    m_pause.setInterval(pause);
    connect(&m_pause, &QTimer::timeout, this, &CrutchAssistant::refresh);
    connect(&editor, &PagedEditor::changed, this, &CrutchAssistant::schedule);
    connect(&editor, &PagedEditor::visibleChanged, this, &CrutchAssistant::schedule);
    connect(&editor, &PagedEditor::positionChanged, this, &CrutchAssistant::schedule);
}

CrutchAssistant *CrutchAssistant::of(const PagedEditor &editor)
{
    // Finds the assistant by the object name set in the constructor, searching direct children
    // only; returns null when none was created.
    return editor.findChild<CrutchAssistant *>(QStringLiteral("crutchAssistant"), Qt::FindDirectChildrenOnly);
}

bool CrutchAssistant::is_enabled() const
{
    return session_flag && m_editor && analysis::crutch_enabled(m_editor->project.settings);
}

void CrutchAssistant::schedule()
{
    m_pause.start();
}

void CrutchAssistant::refresh()
{
    // A direct call cancels any pending timeout, so the same scan does not run a second time.
    m_pause.stop();
    if (!m_editor)
        return;
    PagedEditor &editor = *m_editor;
    // Clearing both stores removes stale colours at once; refreshed() is still emitted so
    // listeners update.
    if (!is_enabled()) {
        editor.crutch_highlights.clear();
        editor.overlays.set(QStringLiteral("crutch"), {});
        emit refreshed();
        return;
    }
    const std::vector<int> pages = editor.visible_pages();
    // Returns with the previous highlights left in place when nothing is visible or no layout
    // exists yet.
    if (pages.empty() || !editor.page_layout)
        return;
    const std::vector<analysis::CrutchEntry> entries = analysis::entries_for(editor.project.settings);
    const QStringList &colors = analysis::crutch_colors();
    BookLayout &layout = *editor.page_layout;
    const auto [low, high] = layout.source_bounds(pages);
    BodyGeometry geometry = layout.geometry();
    // Clamped to zero in case the hit test returns a negative position.
    const int first = std::max(0, geometry.hit_test(QPointF(0, low), Qt::FuzzyHit));
    Selections found;
    for (QTextBlock block = editor.document->findBlock(first); block.isValid(); block = block.next()) {
        const double top = geometry.block_bounding_rect(block).top();
        // Blocks are laid out top to bottom, so the first block starting at or below `high` ends
        // the scan.
        if (top >= high)
            break;
        QTextLayout *lines = layout.text_layout(block);
        if (!lines || lines->lineCount() == 0)
            continue;
        // First line whose bottom is below the top of the visible range.
        int lo = 0;
        int hi = lines->lineCount();
        // Binary search for the first line whose bottom lies below `low`. For example, line
        // bottoms at 20, 40 and 60 with top = 0 and low = 30 give lo = 1.
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            const QTextLine line = lines->lineAt(mid);
            if (top + line.y() + line.height() <= low)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo == lines->lineCount())
            continue;
        int last = lo;
        while (last + 1 < lines->lineCount() && top + lines->lineAt(last + 1).y() < high)
            ++last;
        // The first candidate line starts at or below the visible range, so nothing in this block
        // is on screen.
        if (top + lines->lineAt(lo).y() >= high)
            continue;
        const QString text = block.text();
        qsizetype start = lines->lineAt(lo).textStart();
        qsizetype end
            = std::min<qsizetype>(text.size(), lines->lineAt(last).textStart() + lines->lineAt(last).textLength());
        // The line-based slice is widened outwards to word boundaries, so words cut by a line or
        // page edge are matched whole.
        while (start > 0 && word_part(text.at(start - 1)))
            --start;
        while (end < text.size() && word_part(text.at(end)))
            ++end;
        for (const analysis::CrutchMatch &match :
            analysis::matches(QStringView(text).mid(start, end - start), entries)) {
            QAbstractTextDocumentLayout::Selection selection;
            selection.cursor = QTextCursor(editor.document);
            // Match offsets are relative to the slice, so `start` and the block's position are
            // added to get a document position.
            const int position = block.position() + int(start + match.offset);
            selection.cursor.setPosition(position);
            selection.cursor.setPosition(position + int(match.length), QTextCursor::KeepAnchor);
            selection.format.setBackground(QColor(colors.at(match.slot)));
            // Pastel slots stay readable in night mode only with dark text.
            selection.format.setForeground(QColor(CRUTCH_TEXT));
            found.append(selection);
        }
    }
    // Each pass replaces the previous highlights entirely.
    editor.crutch_highlights = found;
    editor.overlays.set(QStringLiteral("crutch"), found);
    emit refreshed();
}

} // namespace ombrine
