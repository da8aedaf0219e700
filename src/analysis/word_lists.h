#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

#include <unordered_map>

namespace ombrine::analysis {

// The English word lists the detectors compare tokens against (lower case,
// case folded). Each is built once on first use and never changes, so any
// thread may read them.
const QSet<QString> &stop_words();
const QSet<QString> &abbreviations();
const QSet<QString> &non_adverbs();
const QSet<QString> &adverb_finder_exclusions();
const QSet<QString> &ing_non_verbs();
const QSet<QString> &common_ing_adjectives();
const QSet<QString> &object_pronouns();
const QSet<QString> &object_determiners();
const QSet<QString> &dialogue_tags();
const QSet<QString> &be_forms();
const QSet<QString> &have_forms();
const QSet<QString> &modal_auxiliaries();
const QSet<QString> &verb_modifiers();
const QSet<QString> &irregular_participles();
const QSet<QString> &common_participle_adjectives();
const QSet<QString> &filter_words();
const QSet<QString> &filter_copular_verbs();
const QSet<QString> &filter_copular_complements();
const QSet<QString> &appear_forms();
const QSet<QString> &appear_location_words();
const QSet<QString> &infinitive_sense_words();

// Membership of a token in the lists, found with one look-up per word.
enum WordFlag : quint32 {
    STOP = 1u << 0,
    NON_ADVERB = 1u << 1,
    GENERAL_ADVERB = 1u << 2,
    ING_NON_VERB = 1u << 3,
    ING_ADJECTIVE = 1u << 4,
    OBJECT_PRONOUN = 1u << 5,
    OBJECT_DETERMINER = 1u << 6,
    DIALOGUE_TAG = 1u << 7,
    BE_FORM = 1u << 8, // including the negated ones
    HAVE_FORM = 1u << 9,
    MODAL = 1u << 10,
    VERB_MODIFIER = 1u << 11,
    IRREGULAR_PARTICIPLE = 1u << 12,
    PARTICIPLE_ADJECTIVE = 1u << 13,
    FILTER_WORD = 1u << 14,
    COPULAR_VERB = 1u << 15,
    COPULAR_COMPLEMENT = 1u << 16,
    APPEAR_FORM = 1u << 17,
    APPEAR_LOCATION = 1u << 18,
    INFINITIVE_SENSE = 1u << 19,
    PLAIN_BE_FORM = 1u << 20, // am, be, is, are, was, been, were, being
    PAST_BE_FORM = 1u << 21, // was, were and their negations
    LIKELY_ADVERB = 1u << 22, // from the token's shape: see likely_adverb()
};

// Longer than three characters, ending in "ly", and not a known non-adverb.
bool likely_adverb(const QString &token, quint32 flags);

quint32 word_flags(const QString &token);

// A cheap hash for short tokens; Qt's string hash is built to resist
// adversarial keys and costs more than the rest of the analysis.
struct TokenHash
{
    size_t operator()(QStringView token) const noexcept
    {
        quint64 hash = 14695981039346656037ull;
        for (QChar c : token) {
            hash ^= c.unicode();
            hash *= 1099511628211ull;
        }
        return size_t(hash);
    }
    size_t operator()(const QString &token) const noexcept { return (*this)(QStringView(token)); }
};

template <typename T> using TokenMap = std::unordered_map<QString, T, TokenHash>;

// A negated be-form ("wasn't", "weren’t") maps to its base; a be-form maps to
// itself; anything else to an empty string.
QString canonical_be_form(const QString &token);

} // namespace ombrine::analysis
