#pragma once

#include "analysis/spelling_dictionary.h"
#include "editor/overlay_layers.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextCursor>
#include <QTimer>

#include <vector>

class QMenu;

namespace ombrine {

class PagedEditor;

struct SpellcheckOptions
{
    int pause = 350; // after the last edit or scroll, ms
    int batch_gap = 10; // between batches, ms
    QString language = QStringLiteral("en_US");
};

// Underlines the misspelled words of the visible pages and offers the
// context-menu corrections. It reads the live document on the GUI thread in
// small batches and paints only through the editor's spelling decorations, so
// nothing it does reaches the document, its undo history or any output.
class Spellchecker : public QObject
{
    Q_OBJECT
public:
    // Dictionary questions per batch; answers already known cost a lookup only.
    static constexpr int BATCH_WORDS = 60;
    static inline const QColor UNDERLINE { "#cf4242" };

    // Attaches to `editor` (its text menu and its change notifications).
    // Throws UserError when the dictionary is unavailable.
    Spellchecker(PagedEditor &editor, const QString &directory, const SpellcheckOptions &options = {});
    ~Spellchecker() override;

    bool enabled() const { return m_enabled; }
    // Off clears the underlines at once; on checks again after the pause.
    void set_enabled(bool on);

    bool misspelled(QStringView word) { return m_dictionary.misspelled(word); }
    QStringList suggestions(QStringView word) { return m_dictionary.suggestions(word); }
    void ignore(const QString &word);
    // Throws UserError when the personal dictionary cannot be written.
    void add(const QString &word);
    // `occurrence` selects a checked word; it stays unmarked until its text changes.
    void ignore_once(const QTextCursor &occurrence);
    // For a newly installed project: forgets ignored words and occurrences.
    void clear_ignored();

    void schedule();
    void start();
    void batch();
    // True while a pause or a scan is under way.
    bool busy() const;
    const SpellingDictionary &dictionary() const { return m_dictionary; }

    // The checked word at or touching `position`, selected; null when none.
    QTextCursor word_at(int position) const;
    // The misspelled word the text menu offers corrections for, from the caret
    // (or a selection inside one word); null when none.
    QTextCursor correctable(const QTextCursor &caret);

private:
    struct Queued
    {
        int position = 0;
        QString text;
    };
    struct Occurrence
    {
        QTextCursor cursor;
        QString text;
    };

    void add_menu_entries(QMenu &menu, const QTextCursor &caret);
    void refresh_occurrences();
    bool ignored_occurrence(int position, const QString &text) const;
    void show(const Selections &selections);

    QPointer<PagedEditor> m_editor;
    SpellingDictionary m_dictionary;
    bool m_enabled = true;
    QTimer m_pause;
    QTimer m_batch;
    std::vector<Queued> m_queue;
    size_t m_next = 0;
    Selections m_results;
    std::vector<Occurrence> m_occurrences;
};

} // namespace ombrine
