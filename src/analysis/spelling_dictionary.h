#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

namespace ombrine {

// US English spelling answers for one checker: the system dictionary (always
// the Hunspell one, whatever else the machine offers), the writer's personal
// dictionary file shared by every open document, and the words ignored for the
// document's time in the session. Not thread-safe; one per editor or command.
class SpellingDictionary
{
public:
    static constexpr int MAX_SUGGESTIONS = 6;
    // Longer words are never checked: suggesting for them can take seconds.
    static constexpr int LONGEST_WORD = 64;
    // What a scan reads of the personal dictionary at most.
    static constexpr qint64 PERSONAL_READ_CAP = 1 << 20;
    static inline const QString PERSONAL_FILE = QStringLiteral("custom-dictionary.txt");

    // Throws UserError when the spelling library or the dictionary for
    // `language` is unavailable.
    explicit SpellingDictionary(const QString &directory, const QString &language = QStringLiteral("en_US"));
    ~SpellingDictionary();
    SpellingDictionary(const SpellingDictionary &) = delete;
    SpellingDictionary &operator=(const SpellingDictionary &) = delete;

    // Soft hyphens do not count; what is not one checked word (numbers, codes,
    // phrases, overlong words) is never misspelled.
    bool misspelled(QStringView word);
    // At most MAX_SUGGESTIONS, in the dictionary's order, with the word's curly
    // apostrophe kept.
    QStringList suggestions(QStringView word);
    void ignore(QStringView word);
    void clear_ignored();
    // Adds the word to the personal dictionary file, merged with what other
    // documents added meanwhile. Throws UserError when the file cannot be
    // written; the word then counts as unknown as before.
    void add(QStringView word);
    // Reads additions other documents made to the file since the last look.
    void merge_personal();

    QString personal_path() const;
    bool in_personal(QStringView word) const;
    // How many times the dictionary itself was asked: what a batch budgets.
    long long questions() const { return m_questions; }

private:
    struct Library;
    struct Stamp
    {
        qint64 size = -1;
        qint64 modified = 0;
        qint64 changed = 0;
        quint64 node = 0;
        bool operator==(const Stamp &) const = default;
    };
    static QString folded(QStringView word);
    Stamp stamp() const;

    std::unique_ptr<Library> m_library;
    QString m_directory;
    QSet<QString> m_personal;
    QSet<QString> m_ignored;
    QHash<QString, bool> m_cache;
    Stamp m_read_stamp;
    long long m_questions = 0;
};

} // namespace ombrine
