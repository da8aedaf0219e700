/*
 * Reads the ten crutch-word slots from project settings JSON, writes them back, and finds their
 * occurrences in text. Slot order matters: a slot's index picks its colour and is reported in each
 * match. When two enabled slots hold the same word, ignoring case, the earlier slot wins.
 * Validation and matching use two Unicode-aware regular expressions, each built once.
 */
#include "analysis/crutch_words.h"

#include <QHash>
#include <QRegularExpression>

namespace ombrine::analysis {
namespace {

const QRegularExpression &valid_word_pattern()
{
    // [^\W\d_] is a word character other than a digit or underscore; pieces may be joined by an
    // apostrophe, a right single quote or a hyphen.
    static const QRegularExpression pattern(
        QStringLiteral("^[^\\W\\d_]+(?:['\u2019\\-][^\\W\\d_]+)*$"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression &token_pattern()
{
    // Tokens may contain digits and underscores and may run across soft hyphens, so "was2" matches
    // no entry, and "very-much" is a single token that only an entry "very-much" would match.
    static const QRegularExpression pattern(
        QStringLiteral("\\w+(?:\u00ad\\w+|['\u2019\\-]\\w+)*"), QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

} // namespace

const QStringList &crutch_colors()
{
    static const QStringList colors { "#ffe49a", "#b9def7", "#c8edb5", "#f7c2d4", "#d8c7fa", "#ffc9a1", "#aee5dd",
        "#dee999", "#bccafa", "#ebc3a9" };
    return colors;
}

std::vector<CrutchEntry> default_entries()
{
    std::vector<CrutchEntry> entries;
    for (const char *word :
        { "was", "that", "very", "just", "really", "quite", "actually", "basically", "simply", "perhaps" })
        entries.push_back({ QString::fromLatin1(word), true });
    return entries;
}

std::vector<CrutchEntry> entries_for(const Json &settings)
{
    // An absent crutchWords gives the defaults. A crutchWords that is present but is not an array,
    // or is an empty array, gives ten empty disabled slots.
    const Json *stored = settings.is_object() ? member_or_null(settings, "crutchWords") : nullptr;
    if (!stored)
        return default_entries();
    std::vector<CrutchEntry> entries;
    if (stored->is_array()) {
        for (const Json &item : *stored) {
            // Items past the tenth are ignored. A malformed item still takes its slot as an empty
            // disabled entry, so later words keep their positions.
            if (int(entries.size()) == CRUTCH_SLOTS)
                break;
            CrutchEntry entry;
            if (item.is_object()) {
                const Json *word = member_or_null(item, "word");
                const Json *enabled = member_or_null(item, "enabled");
                if (word && word->is_string())
                    entry.word = qstr(word->get<std::string>());
                // Only a literal true enables a slot.
                entry.enabled = enabled && enabled->is_boolean() && enabled->get<bool>();
            }
            entries.push_back(entry);
        }
    }
    entries.resize(CRUTCH_SLOTS);
    return entries;
}

bool crutch_enabled(const Json &settings)
{
    const Json *stored = settings.is_object() ? member_or_null(settings, "crutchEnabled") : nullptr;
    // Only a stored false turns crutch words off.
    return !stored || !stored->is_boolean() || stored->get<bool>();
}

Json entries_json(const std::vector<CrutchEntry> &entries)
{
    Json list = Json::array();
    for (const CrutchEntry &entry : entries)
        list.push_back({ { "enabled", entry.enabled }, { "word", sstr(entry.word) } });
    return list;
}

bool is_valid_crutch_word(const QString &word)
{
    return !word.isEmpty() && valid_word_pattern().match(word).hasMatch();
}

std::vector<CrutchMatch> matches(QStringView text, const std::vector<CrutchEntry> &entries)
{
    QHash<QString, int> slot_of;
    for (int slot = 0; slot < std::min<int>(CRUTCH_SLOTS, int(entries.size())); ++slot) {
        const CrutchEntry &entry = entries[size_t(slot)];
        // Keyed by the case-folded word, so the first enabled slot keeps a repeated word; invalid
        // or disabled entries never enter the map.
        if (entry.enabled && is_valid_crutch_word(entry.word) && !slot_of.contains(entry.word.toCaseFolded()))
            slot_of.insert(entry.word.toCaseFolded(), slot);
    }
    std::vector<CrutchMatch> found;
    // With no usable entries, the text is never scanned.
    if (slot_of.isEmpty())
        return found;
    QRegularExpressionMatchIterator it = token_pattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString token = match.captured(0);
        // Soft hyphens are removed before the lookup, but the reported offset and length still
        // cover them in the original text.
        token.remove(QChar(0x00AD));
        const auto slot = slot_of.constFind(token.toCaseFolded());
        if (slot != slot_of.constEnd())
            found.push_back({ match.capturedStart(), match.capturedLength(), *slot });
    }
    return found;
}

} // namespace ombrine::analysis
