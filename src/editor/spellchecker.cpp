/*
 * Spell-checks only the blocks of the visible pages, driven by two single-shot timers. Edits and
 * visibility changes call schedule(), which restarts the pause timer. When it fires, start()
 * queues each checked word of those blocks with its document position. batch() then works through
 * the queue a slice at a time, re-arming the short batch timer until the queue is empty.
 * Misspellings collect in `m_results` and reach the editor only when the whole queue is done, so
 * the underlines change in one step. Ignored single occurrences are kept as cursors plus their
 * text and are dropped once the text under the cursor changes.
 */
#include "editor/spellchecker.h"

#include "analysis/checked_words.h"
#include "common/errors.h"
#include "editor/paged_editor.h"
#include "layout/book_layout.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace ombrine {

namespace {

// Bounds a batch of answers already known (scrolling back over checked pages).
constexpr int BATCH_LOOKUPS = 4000;

// Builds the format used for every misspelling mark.
QTextCharFormat underline()
{
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    format.setUnderlineColor(Spellchecker::UNDERLINE);
    return format;
}

} // namespace

Spellchecker::Spellchecker(PagedEditor &editor, const QString &directory, const SpellcheckOptions &options)
    : m_editor(&editor)
    , m_dictionary(directory, options.language)
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(options.pause);
    m_batch.setSingleShot(true);
    m_batch.setInterval(options.batch_gap);
    // A precise timer keeps the short batch gap at its set length instead of letting Qt adjust it.
    m_batch.setTimerType(Qt::PreciseTimer);
    connect(&m_pause, &QTimer::timeout, this, &Spellchecker::start);
    connect(&m_batch, &QTimer::timeout, this, &Spellchecker::batch);
    connect(&editor, &PagedEditor::changed, this, &Spellchecker::schedule);
    connect(&editor, &PagedEditor::visibleChanged, this, &Spellchecker::schedule);
    editor.menu_hooks.spelling = [this](QMenu &menu, const QTextCursor &caret) { add_menu_entries(menu, caret); };
    schedule();
}

Spellchecker::~Spellchecker()
{
    // `m_editor` is a QPointer, so it is null when the editor is destroyed first; its hooks are
    // then left alone.
    if (m_editor) {
        m_editor->menu_hooks.spelling = nullptr;
        show({});
    }
}

void Spellchecker::set_enabled(bool on)
{
    m_enabled = on;
    if (on) {
        schedule();
        return;
    }
    // Turning checking off abandons any scan in progress and removes the underlines.
    m_pause.stop();
    m_batch.stop();
    m_queue.clear();
    m_next = 0;
    show({});
}

// The writer's own choices answer at once rather than after the typing pause.
void Spellchecker::ignore(const QString &word)
{
    m_dictionary.ignore(word);
    start();
}

void Spellchecker::add(const QString &word)
{
    m_dictionary.add(word);
    start();
}

void Spellchecker::ignore_once(const QTextCursor &occurrence)
{
    if (!occurrence.hasSelection())
        return;
    // Keeps the word's text with its cursor so refresh_occurrences() can tell when the occurrence
    // has been edited.
    m_occurrences.push_back({ occurrence, occurrence.selectedText() });
    start();
}

void Spellchecker::clear_ignored()
{
    m_dictionary.clear_ignored();
    m_occurrences.clear();
    schedule();
}

void Spellchecker::schedule()
{
    // Each call pushes the next scan a full pause into the future and halts a running scan; the
    // queue is kept until start() clears it, so busy() stays true meanwhile.
    m_batch.stop();
    m_pause.start();
}

bool Spellchecker::busy() const
{
    return m_pause.isActive() || m_batch.isActive() || m_next < m_queue.size();
}

void Spellchecker::start()
{
    m_pause.stop();
    m_batch.stop();
    m_dictionary.merge_personal();
    m_queue.clear();
    m_next = 0;
    // Each scan starts from scratch; results from an unfinished earlier scan are thrown away.
    m_results.clear();
    if (!m_editor)
        return;
    if (!m_enabled) {
        show({});
        return;
    }
    PagedEditor &editor = *m_editor;
    const std::vector<int> pages = editor.visible_pages();
    if (!editor.page_layout || pages.empty())
        return;
    // The visible pages map to a vertical range of source layout. The first block comes from a
    // fuzzy hit at `low`, and the loop stops at the first block whose top reaches `high`.
    const auto [low, high] = editor.page_layout->source_bounds(pages);
    BodyGeometry geometry = editor.page_layout->geometry();
    const int first = std::max(0, geometry.hit_test(QPointF(0, low), Qt::FuzzyHit));
    for (QTextBlock block = editor.document->findBlock(first); block.isValid(); block = block.next()) {
        if (geometry.block_bounding_rect(block).top() >= high)
            break;
        const QString text = block.text();
        for (const WordSpan &span : checked_words(text))
            m_queue.push_back({ block.position() + int(span.start), text.mid(span.start, span.end - span.start) });
    }
    batch();
}

void Spellchecker::batch()
{
    m_batch.stop();
    if (!m_editor)
        return;
    refresh_occurrences();
    QTextDocument *document = m_editor->document;
    // A batch ends after BATCH_WORDS (60) new dictionary questions or BATCH_LOOKUPS (4000) queue
    // entries, whichever comes first. For example, 300 unanswered words take five batches about 10
    // ms apart.
    const long long last_question = m_dictionary.questions() + BATCH_WORDS;
    for (int looked = 0; m_next < m_queue.size() && m_dictionary.questions() < last_question && looked < BATCH_LOOKUPS;
         ++looked) {
        const Queued &word = m_queue[m_next++];
        // Ignored occurrences are checked first, so the dictionary is not asked about them.
        if (ignored_occurrence(word.position, word.text) || !m_dictionary.misspelled(word.text))
            continue;
        QAbstractTextDocumentLayout::Selection mark;
        mark.cursor = QTextCursor(document);
        mark.cursor.setPosition(word.position);
        mark.cursor.setPosition(word.position + int(word.text.size()), QTextCursor::KeepAnchor);
        mark.format = underline();
        m_results.append(mark);
    }
    // Unfinished: re-arms the timer and keeps the results gathered so far for the next batch.
    if (m_next < m_queue.size()) {
        m_batch.start();
        return;
    }
    m_queue.clear();
    m_next = 0;
    show(m_results);
    m_results.clear();
}

void Spellchecker::show(const Selections &selections)
{
    if (!m_editor)
        return;
    m_editor->spelling = selections;
    m_editor->viewport()->update();
}

void Spellchecker::refresh_occurrences()
{
    // The cursors follow edits, so an occurrence whose selected text no longer matches the saved
    // text has been edited and stops being ignored.
    std::erase_if(m_occurrences,
        [](const Occurrence &occurrence) { return occurrence.cursor.selectedText() != occurrence.text; });
}

bool Spellchecker::ignored_occurrence(int position, const QString &text) const
{
    return std::any_of(m_occurrences.begin(), m_occurrences.end(), [&](const Occurrence &occurrence) {
        // An occurrence matches only when both its start position and its text agree.
        return occurrence.cursor.selectionStart() == position && occurrence.text == text;
    });
}

QTextCursor Spellchecker::word_at(int position) const
{
    if (!m_editor)
        return {};
    const QTextBlock block = m_editor->document->findBlock(position);
    if (!block.isValid())
        return {};
    const qsizetype offset = position - block.position();
    for (const WordSpan &span : checked_words(block.text())) {
        // Stops at the first span that starts after the offset. Because the test is `offset <=
        // span.end`, a caret right after a word still finds it: in "cat dog", offset 3 selects
        // "cat".
        if (span.start > offset)
            break;
        if (offset <= span.end) {
            QTextCursor word(m_editor->document);
            word.setPosition(block.position() + int(span.start));
            word.setPosition(block.position() + int(span.end), QTextCursor::KeepAnchor);
            return word;
        }
    }
    return {};
}

QTextCursor Spellchecker::correctable(const QTextCursor &caret)
{
    if (!m_enabled || caret.isNull())
        return {};
    const QTextCursor word = word_at(caret.hasSelection() ? caret.selectionStart() : caret.position());
    if (word.isNull())
        return {};
    // A selection counts only when it lies within a single word.
    if (caret.hasSelection()
        && (caret.selectionStart() < word.selectionStart() || caret.selectionEnd() > word.selectionEnd()))
        return {};
    refresh_occurrences();
    const QString text = word.selectedText();
    if (ignored_occurrence(word.selectionStart(), text) || !m_dictionary.misspelled(text))
        return {};
    return word;
}

void Spellchecker::add_menu_entries(QMenu &menu, const QTextCursor &caret)
{
    const QTextCursor word = correctable(caret);
    if (word.isNull() || !m_editor)
        return;
    const QString text = word.selectedText();
    const bool editable = !m_editor->read_only;
    const QStringList found = suggestions(text);
    if (found.isEmpty())
        menu.addAction(QStringLiteral("No suggestions"))->setEnabled(false);
    for (const QString &suggestion : found) {
        // Doubles every ampersand so the suggestion is shown literally instead of marking a
        // shortcut key.
        QAction *choice = menu.addAction(QString(suggestion).replace(QLatin1Char('&'), QStringLiteral("&&")));
        choice->setEnabled(editable);
        connect(choice, &QAction::triggered, this, [this, word, text, suggestion] {
            // The menu ran modally, but act only on the text it was opened for.
            if (m_editor && word.selectedText() == text)
                m_editor->replace_word(word, suggestion);
        });
    }
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("Ignore this occurrence")), &QAction::triggered, this,
        [this, word] { ignore_once(word); });
    connect(menu.addAction(QStringLiteral("Ignore all occurrences")), &QAction::triggered, this,
        [this, text] { ignore(text); });
    // add() throws UserError when the personal dictionary cannot be written; the error goes to the
    // editor's `inform` hook when there is one, otherwise to a warning box.
    connect(menu.addAction(QStringLiteral("Add to dictionary")), &QAction::triggered, this, [this, text] {
        try {
            add(text);
        } catch (const UserError &error) {
            if (!m_editor)
                return;
            if (m_editor->inform)
                m_editor->inform(QStringLiteral("Add to dictionary"), error.message());
            else
                QMessageBox::warning(m_editor, QStringLiteral("Add to dictionary"), error.message());
        }
    });
}

} // namespace ombrine
