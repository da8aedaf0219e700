/*
 * Answers spelling questions through Enchant, pinned to its Hunspell provider, in front of two
 * word sets keyed by case-folded form: the personal dictionary read from a shared file and the
 * session's ignored words. misspelled checks the sets first, then a cache of earlier answers, and
 * only then asks Enchant, counting those questions. merge_personal rereads the file only when its
 * stat stamp changes, and add merges file and memory under a lock, rewrites the file atomically
 * and records the new stamp so its own write is not read back.
 */
#include "analysis/spelling_dictionary.h"

#include "analysis/checked_words.h"
#include "common/atomic_file.h"
#include "common/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStringDecoder>

#include <enchant.h>
#include <sys/stat.h>

#include <algorithm>

namespace ombrine {

namespace {

constexpr const char *PROVIDER = "hunspell";
// Longer lines of the personal dictionary cannot hold a word worth reading.
constexpr qsizetype LONGEST_LINE = 4 * SpellingDictionary::LONGEST_WORD;
// Bounds the memory of a checker that lives through a long session.
constexpr qsizetype CACHE_LIMIT = 200000;
constexpr int LOCK_WAIT_MS = 5000;

// Enchant is given UTF-8 with the curly apostrophe made straight: "don’t" is asked as "don't".
QByteArray dictionary_form(QStringView word)
{
    QString asked = word.toString();
    asked.replace(QChar(0x2019), QLatin1Char('\''));
    return asked.toUtf8();
}

// Every word of the file's lines, skipping blank, overlong and undecodable
// lines and whatever is not one checked word. Without a final newline the
// last line is whole only when `complete`.
void read_words(const QByteArray &data, bool complete, QSet<QString> &into)
{
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        // With no newline left, an incomplete read may have cut the last line mid-word, so that
        // line is dropped.
        if (end < 0) {
            if (!complete)
                break;
            end = data.size();
        }
        QByteArrayView line(data.constData() + start, end - start);
        start = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.size() > LONGEST_LINE)
            continue;
        // A fresh stateless decoder per line keeps one bad line from affecting the next; only that
        // line is skipped.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(line);
        if (decoder.hasError())
            continue;
        const QString word = without_soft_hyphens(QStringView(text).trimmed());
        if (word.size() <= SpellingDictionary::LONGEST_WORD && is_checked_word(word))
            into.insert(word.toCaseFolded());
    }
}

} // namespace

struct SpellingDictionary::Library
{
    EnchantBroker *broker = nullptr;
    EnchantDict *dict = nullptr;

    // The dictionary is freed through its broker, so it goes first.
    ~Library()
    {
        if (dict)
            enchant_broker_free_dict(broker, dict);
        if (broker)
            enchant_broker_free(broker);
    }
};

SpellingDictionary::SpellingDictionary(const QString &directory, const QString &language)
    : m_library(std::make_unique<Library>())
    , m_directory(directory)
{
    m_library->broker = enchant_broker_init();
    if (!m_library->broker)
        throw UserError(QStringLiteral("the spelling library could not be started."));
    const QByteArray tag = language.toUtf8();
    // Only Hunspell's dictionary is asked, so answers never depend on what else
    // a machine has installed.
    enchant_broker_set_ordering(m_library->broker, tag.constData(), PROVIDER);
    m_library->dict = enchant_broker_request_dict(m_library->broker, tag.constData());
    QString provider;
    if (m_library->dict) {
        enchant_dict_describe(
            m_library->dict,
            [](const char *, const char *name, const char *, const char *, void *data) {
                *static_cast<QString *>(data) = QString::fromUtf8(name);
            },
            &provider);
    }
    // A dictionary from any other provider is refused just like a missing one.
    if (!m_library->dict || provider != QLatin1String(PROVIDER))
        throw UserError(QStringLiteral("the Hunspell dictionary for %1 is not installed.").arg(language));
    // The read stamp starts with size -1, so an existing file is read here; a missing file yields
    // the default stamp, which matches, and nothing is read.
    merge_personal();
}

SpellingDictionary::~SpellingDictionary() = default;

QString SpellingDictionary::folded(QStringView word)
{
    return without_soft_hyphens(word).toCaseFolded();
}

QString SpellingDictionary::personal_path() const
{
    return QDir(m_directory).filePath(PERSONAL_FILE);
}

bool SpellingDictionary::in_personal(QStringView word) const
{
    return m_personal.contains(folded(word));
}

bool SpellingDictionary::misspelled(QStringView word)
{
    const QString plain = without_soft_hyphens(word);
    if (plain.size() > LONGEST_WORD || !is_checked_word(plain))
        return false;
    const QString key = plain.toCaseFolded();
    if (m_personal.contains(key) || m_ignored.contains(key))
        return false;
    // Cached by the unfolded word, since Hunspell's answer can depend on case; the personal and
    // ignored sets are asked first, so an added or ignored word wins over a cached answer.
    if (const auto found = m_cache.constFind(plain); found != m_cache.cend())
        return *found;
    const QByteArray asked = dictionary_form(plain);
    ++m_questions;
    // A failed check (negative) is no reason to mark the writer's word.
    const bool wrong = enchant_dict_check(m_library->dict, asked.constData(), asked.size()) > 0;
    // At the limit the cache is emptied whole rather than trimmed.
    if (m_cache.size() >= CACHE_LIMIT)
        m_cache.clear();
    m_cache.insert(plain, wrong);
    return wrong;
}

QStringList SpellingDictionary::suggestions(QStringView word)
{
    const QString plain = without_soft_hyphens(word);
    if (plain.size() > LONGEST_WORD || !is_checked_word(plain))
        return {};
    const QByteArray asked = dictionary_form(plain);
    size_t count = 0;
    char **list = enchant_dict_suggest(m_library->dict, asked.constData(), asked.size(), &count);
    QStringList found;
    const bool curly = plain.contains(QChar(0x2019));
    // Suggestions are neither cached nor counted in questions; duplicates are dropped after the
    // curly apostrophe is restored.
    for (size_t i = 0; list && i < count && found.size() < MAX_SUGGESTIONS; ++i) {
        QString suggestion = QString::fromUtf8(list[i]);
        if (curly)
            suggestion.replace(QLatin1Char('\''), QChar(0x2019));
        if (!suggestion.isEmpty() && !found.contains(suggestion))
            found << suggestion;
    }
    if (list)
        enchant_dict_free_string_list(m_library->dict, list);
    return found;
}

void SpellingDictionary::ignore(QStringView word)
{
    m_ignored.insert(folded(word));
}

void SpellingDictionary::clear_ignored()
{
    m_ignored.clear();
}

SpellingDictionary::Stamp SpellingDictionary::stamp() const
{
    Stamp result;
    struct stat info = {};
    if (::stat(QFile::encodeName(personal_path()).constData(), &info) != 0)
        return result;
    result.size = info.st_size;
    // Times are combined into nanoseconds; the change time and inode also move when the file is
    // replaced by a rename, even with equal size and modification time.
    result.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    result.changed = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    result.node = info.st_ino;
    return result;
}

void SpellingDictionary::merge_personal()
{
    // Every scan asks; only a file that changed is read again.
    const Stamp now = stamp();
    if (now == m_read_stamp)
        return;
    // The stamp is taken before reading, so a file that fails to open is not retried until it
    // changes again.
    m_read_stamp = now;
    QFile file(personal_path());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = file.read(PERSONAL_READ_CAP);
    // Words are only added here: one removed from the file stays known to this checker.
    read_words(data, file.atEnd(), m_personal);
}

void SpellingDictionary::add(QStringView word)
{
    const QString plain = without_soft_hyphens(word);
    if (plain.size() > LONGEST_WORD || !is_checked_word(plain))
        throw UserError(QStringLiteral("“%1” is not a word that can be added to the dictionary.").arg(plain));
    const QString key = plain.toCaseFolded();
    const QString path = personal_path();
    auto failed = [&](const QString &reason) {
        return UserError(QStringLiteral("“%1” was not added to the dictionary: %2").arg(plain, reason));
    };
    if (!QDir().mkpath(m_directory))
        throw failed(QStringLiteral("the folder %1 could not be created.").arg(QDir::toNativeSeparators(m_directory)));

    // Other documents, in this program or another, add to the same file: the
    // lock makes read, merge and replace one step for each of them.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(LOCK_WAIT_MS))
        throw failed(QStringLiteral("the personal dictionary is in use elsewhere; try again."));
    // Starting from memory means words this checker knows but the file lacks are written back.
    QSet<QString> words = m_personal;
    QFile file(path);
    if (file.exists()) {
        // A larger file is refused rather than cut, since rewriting a truncated read would drop
        // its words.
        if (file.size() > PERSONAL_READ_CAP)
            throw failed(QStringLiteral("the personal dictionary is larger than 1 MB."));
        if (!file.open(QIODevice::ReadOnly))
            throw failed(file.errorString());
        read_words(file.readAll(), true, words);
        file.close();
    }
    words.insert(key);
    // Written sorted, one folded word per line, with a final newline.
    QStringList sorted(words.begin(), words.end());
    std::sort(sorted.begin(), sorted.end());
    try {
        write_file_atomically(path, (sorted.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    } catch (const UserError &error) {
        throw failed(error.message());
    }
    // Memory and stamp change only after the write succeeds; the new stamp keeps merge_personal
    // from rereading this write.
    m_personal = std::move(words);
    m_read_stamp = stamp();
}

} // namespace ombrine
