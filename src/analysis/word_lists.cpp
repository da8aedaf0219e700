/*
 * Holds the fixed lowercase word lists that the detectors and the sentence splitter consult, each
 * built once on first use as a function-local static. word_flags merges them into one map from
 * token to a bitmask of categories, so a detector classifies a token with a single lookup, while
 * likely_adverb and canonical_be_form derive further answers from the lists. Every lookup is
 * exact, so only lowercase tokens match; contractions are kept in both straight and curly
 * apostrophe spellings.
 */
#include "analysis/word_lists.h"

#include <QHash>

namespace ombrine::analysis {

namespace {

// Builds a set from null-terminated UTF-16 literals, reserving room for the whole list first.
QSet<QString> set_of(std::initializer_list<const char16_t *> words)
{
    QSet<QString> set;
    set.reserve(qsizetype(words.size()));
    for (const char16_t *word : words)
        set.insert(QString::fromUtf16(word));
    return set;
}

// Contractions are typed with either apostrophe; both spellings are listed.
QSet<QString> with_both_apostrophes(QSet<QString> set)
{
    // The loop runs over a copy, because inserting into the set being iterated could invalidate
    // its iterators; "don't" adds "don’t", and words without an apostrophe pass unchanged.
    const QSet<QString> originals = set;
    for (const QString &word : originals) {
        if (word.contains(u'\''))
            set.insert(QString(word).replace(u'\'', u'\u2019'));
    }
    return set;
}

} // namespace

const QSet<QString> &stop_words()
{
    // Function words plus "said" and "asked", flagged STOP by word_flags; the contraction entries
    // gain curly twins, so "it’s" is a stop word as well as "it's".
    static const QSet<QString> words = with_both_apostrophes(set_of({
        u"a",
        u"an",
        u"the",
        u"and",
        u"or",
        u"but",
        u"if",
        u"then",
        u"than",
        u"as",
        u"at",
        u"by",
        u"for",
        u"from",
        u"in",
        u"into",
        u"of",
        u"on",
        u"onto",
        u"to",
        u"up",
        u"with",
        u"without",
        u"is",
        u"am",
        u"are",
        u"was",
        u"were",
        u"be",
        u"been",
        u"being",
        u"do",
        u"does",
        u"did",
        u"have",
        u"has",
        u"had",
        u"can",
        u"could",
        u"will",
        u"would",
        u"shall",
        u"should",
        u"may",
        u"might",
        u"must",
        u"i",
        u"me",
        u"my",
        u"mine",
        u"we",
        u"us",
        u"our",
        u"you",
        u"your",
        u"he",
        u"him",
        u"his",
        u"she",
        u"her",
        u"hers",
        u"it",
        u"its",
        u"they",
        u"them",
        u"their",
        u"this",
        u"that",
        u"these",
        u"those",
        u"who",
        u"whom",
        u"which",
        u"what",
        u"when",
        u"where",
        u"why",
        u"how",
        u"not",
        u"no",
        u"nor",
        u"so",
        u"too",
        u"very",
        u"just",
        u"also",
        u"all",
        u"any",
        u"each",
        u"every",
        u"some",
        u"such",
        u"there",
        u"here",
        u"out",
        u"over",
        u"under",
        u"again",
        u"only",
        u"about",
        u"through",
        u"said",
        u"asked",
        // contractions
        u"i'd",
        u"i'm",
        u"he'd",
        u"he's",
        u"i'll",
        u"i've",
        u"it'd",
        u"it's",
        u"we'd",
        u"ain't",
        u"can't",
        u"don't",
        u"he'll",
        u"how's",
        u"it'll",
        u"let's",
        u"she'd",
        u"she's",
        u"we'll",
        u"we're",
        u"we've",
        u"who's",
        u"why's",
        u"won't",
        u"you'd",
        u"didn't",
        u"hadn't",
        u"hasn't",
        u"here's",
        u"shan't",
        u"she'll",
        u"that's",
        u"they'd",
        u"what's",
        u"when's",
        u"you'll",
        u"you're",
        u"you've",
        u"doesn't",
        u"haven't",
        u"mustn't",
        u"there's",
        u"they'll",
        u"they're",
        u"they've",
        u"where's",
        u"couldn't",
        u"mightn't",
        u"wouldn't",
        u"shouldn't",
        u"isn't",
        u"aren't",
        u"wasn't",
        u"weren't",
    }));
    return words;
}

// Stored lowercase and without the final period, the form sentences.cpp looks up: it lowercases
// the word before a period, and that word keeps inner periods, hence "e.g" and "u.s".
const QSet<QString> &abbreviations()
{
    static const QSet<QString> words = set_of({
        u"mr",
        u"mrs",
        u"ms",
        u"dr",
        u"prof",
        u"rev",
        u"hon",
        u"pres",
        u"gov",
        u"sen",
        u"rep",
        u"sr",
        u"jr",
        u"st",
        u"mt",
        u"gen",
        u"col",
        u"lt",
        u"capt",
        u"sgt",
        u"maj",
        u"cmdr",
        u"adm",
        u"vs",
        u"etc",
        u"e.g",
        u"i.e",
        u"a.m",
        u"p.m",
        u"u.s",
        u"u.k",
        u"no",
        u"fig",
        u"vol",
        u"dept",
        u"inc",
        u"ltd",
        u"co",
        u"corp",
        u"ave",
        u"blvd",
        u"rd",
        u"hwy",
        u"jan",
        u"feb",
        u"mar",
        u"apr",
        u"jun",
        u"jul",
        u"aug",
        u"sep",
        u"sept",
        u"oct",
        u"nov",
        u"dec",
        u"approx",
        u"est",
    });
    return words;
}

const QSet<QString> &non_adverbs()
{
    // Words ending in -ly that are not adverbs; word_flags gives them NON_ADVERB, which makes
    // likely_adverb answer false for "early" or "daily".
    static const QSet<QString> words = set_of({
        u"family",
        u"friendly",
        u"lovely",
        u"lonely",
        u"lively",
        u"ugly",
        u"silly",
        u"holy",
        u"jolly",
        u"chilly",
        u"curly",
        u"elderly",
        u"early",
        u"daily",
        u"weekly",
        u"monthly",
        u"yearly",
        u"reply",
        u"apply",
        u"supply",
        u"imply",
        u"multiply",
        u"ally",
        u"belly",
        u"jelly",
        u"fly",
        u"butterfly",
    });
    return words;
}

const QSet<QString> &adverb_finder_exclusions()
{
    // Mapped to GENERAL_ADVERB by word_flags.
    static const QSet<QString> words = set_of({
        u"barely",
        u"hardly",
        u"mainly",
        u"merely",
        u"mostly",
        u"nearly",
        u"partly",
        u"rarely",
        u"really",
        u"simply",
        u"finally",
        u"largely",
        u"usually",
        u"actually",
        u"commonly",
        u"formerly",
        u"normally",
        u"possibly",
        u"probably",
        u"recently",
        u"certainly",
        u"currently",
        u"generally",
        u"initially",
        u"literally",
        u"obviously",
        u"presently",
        u"regularly",
        u"typically",
        u"virtually",
        u"apparently",
        u"definitely",
        u"especially",
        u"eventually",
        u"frequently",
        u"previously",
        u"occasionally",
        u"particularly",
        u"approximately",
    });
    return words;
}

const QSet<QString> &ing_non_verbs()
{
    // Words ending in -ing that are not verb forms, flagged ING_NON_VERB.
    static const QSet<QString> words = set_of({
        u"king",
        u"ring",
        u"wing",
        u"thing",
        u"during",
        u"spring",
        u"string",
        u"ceiling",
        u"darling",
        u"evening",
        u"morning",
        u"nothing",
        u"anything",
        u"sterling",
        u"something",
        u"everything",
    });
    return words;
}

const QSet<QString> &common_ing_adjectives()
{
    // Words ending in -ing flagged ING_ADJECTIVE.
    static const QSet<QString> words = set_of({
        u"boring",
        u"tiring",
        u"amazing",
        u"amusing",
        u"annoying",
        u"exciting",
        u"pleasing",
        u"shocking",
        u"worrying",
        u"confusing",
        u"concerning",
        u"convincing",
        u"exhausting",
        u"satisfying",
        u"surprising",
        u"terrifying",
        u"encouraging",
        u"fascinating",
        u"frightening",
        u"interesting",
        u"embarrassing",
        u"disappointing",
    });
    return words;
}

const QSet<QString> &object_pronouns()
{
    // "her" is in this list, the determiner list and the stop words, so its flags combine all
    // three.
    static const QSet<QString> words = set_of({ u"it", u"me", u"us", u"her", u"him", u"you", u"them" });
    return words;
}

const QSet<QString> &object_determiners()
{
    // Flagged OBJECT_DETERMINER.
    static const QSet<QString> words = set_of({
        u"a",
        u"an",
        u"my",
        u"any",
        u"her",
        u"his",
        u"its",
        u"our",
        u"the",
        u"each",
        u"some",
        u"that",
        u"this",
        u"your",
        u"every",
        u"their",
        u"these",
        u"those",
        u"another",
    });
    return words;
}

const QSet<QString> &dialogue_tags()
{
    // Speech verbs flagged DIALOGUE_TAG; "said" and "asked" are also stop words, and "said" an
    // irregular participle.
    static const QSet<QString> words = set_of({
        u"said",
        u"asked",
        u"replied",
        u"shouted",
        u"whispered",
        u"yelled",
        u"answered",
        u"murmured",
        u"muttered",
        u"cried",
        u"exclaimed",
        u"added",
        u"continued",
        u"admitted",
        u"insisted",
        u"responded",
    });
    return words;
}

const QSet<QString> &be_forms()
{
    // Uncontracted forms of "be", given both BE_FORM and PLAIN_BE_FORM; the negated contractions
    // get only BE_FORM, which is what tells the two apart, and canonical_be_form returns these
    // unchanged.
    static const QSet<QString> words = set_of({ u"am", u"be", u"is", u"are", u"was", u"been", u"were", u"being" });
    return words;
}

const QSet<QString> &have_forms()
{
    // Flagged HAVE_FORM; "had" also appears among the irregular participles and the stop words.
    static const QSet<QString> words = set_of({ u"had", u"has", u"have" });
    return words;
}

const QSet<QString> &modal_auxiliaries()
{
    // Flagged MODAL.
    static const QSet<QString> words = set_of({
        u"can",
        u"may",
        u"must",
        u"will",
        u"could",
        u"might",
        u"shall",
        u"would",
        u"should",
    });
    return words;
}

const QSet<QString> &verb_modifiers()
{
    // Flagged VERB_MODIFIER.
    static const QSet<QString> words = set_of({
        u"not",
        u"also",
        u"even",
        u"ever",
        u"just",
        u"less",
        u"more",
        u"most",
        u"only",
        u"very",
        u"well",
        u"least",
        u"never",
        u"often",
        u"quite",
        u"still",
        u"almost",
        u"always",
        u"barely",
        u"hardly",
        u"merely",
        u"nearly",
        u"rather",
        u"really",
        u"simply",
        u"already",
        u"perhaps",
        u"usually",
        u"possibly",
        u"probably",
        u"certainly",
        u"sometimes",
        u"definitely",
    });
    return words;
}

const QSet<QString> &irregular_participles()
{
    // Irregular past participles flagged IRREGULAR_PARTICIPLE; several also sit in other lists, so
    // "felt" carries FILTER_WORD, COPULAR_VERB and IRREGULAR_PARTICIPLE together.
    static const QSet<QString> words = set_of({
        u"arisen",
        u"awoken",
        u"been",
        u"become",
        u"begun",
        u"bent",
        u"bet",
        u"bound",
        u"bitten",
        u"bled",
        u"blown",
        u"broken",
        u"brought",
        u"built",
        u"burnt",
        u"bought",
        u"caught",
        u"chosen",
        u"come",
        u"cost",
        u"cut",
        u"dealt",
        u"done",
        u"drawn",
        u"dreamt",
        u"drunk",
        u"driven",
        u"eaten",
        u"fallen",
        u"fed",
        u"felt",
        u"fought",
        u"found",
        u"flown",
        u"forbidden",
        u"forgotten",
        u"forgiven",
        u"frozen",
        u"got",
        u"gotten",
        u"given",
        u"gone",
        u"grown",
        u"had",
        u"heard",
        u"held",
        u"hidden",
        u"hit",
        u"hung",
        u"hurt",
        u"kept",
        u"known",
        u"laid",
        u"led",
        u"left",
        u"lent",
        u"let",
        u"lain",
        u"lost",
        u"made",
        u"meant",
        u"met",
        u"paid",
        u"put",
        u"read",
        u"ridden",
        u"risen",
        u"run",
        u"said",
        u"seen",
        u"sold",
        u"sent",
        u"set",
        u"shaken",
        u"shot",
        u"shown",
        u"shut",
        u"sung",
        u"sunk",
        u"sat",
        u"slept",
        u"spoken",
        u"spent",
        u"spread",
        u"stood",
        u"stolen",
        u"stuck",
        u"stung",
        u"struck",
        u"sworn",
        u"swept",
        u"swum",
        u"taken",
        u"taught",
        u"torn",
        u"thought",
        u"thrown",
        u"told",
        u"understood",
        u"woken",
        u"worn",
        u"won",
        u"written",
    });
    return words;
}

const QSet<QString> &common_participle_adjectives()
{
    // Flagged PARTICIPLE_ADJECTIVE; "tired" and "afraid" are also copular complements.
    static const QSet<QString> words = set_of({
        u"bored",
        u"tired",
        u"afraid",
        u"amazed",
        u"scared",
        u"ashamed",
        u"excited",
        u"married",
        u"pleased",
        u"retired",
        u"worried",
        u"confused",
        u"concerned",
        u"delighted",
        u"exhausted",
        u"satisfied",
        u"surprised",
        u"frightened",
        u"interested",
        u"embarrassed",
        u"disappointed",
    });
    return words;
}

const QSet<QString> &filter_words()
{
    // Perception and thought verbs flagged FILTER_WORD.
    static const QSet<QString> words = set_of({
        u"saw",
        u"see",
        u"feel",
        u"felt",
        u"hear",
        u"knew",
        u"know",
        u"seem",
        u"sees",
        u"feels",
        u"heard",
        u"hears",
        u"knows",
        u"seems",
        u"think",
        u"appear",
        u"notice",
        u"seemed",
        u"thinks",
        u"wonder",
        u"appears",
        u"noticed",
        u"notices",
        u"realize",
        u"thought",
        u"wonders",
        u"appeared",
        u"realized",
        u"realizes",
        u"wondered",
    });
    return words;
}

const QSet<QString> &filter_copular_verbs()
{
    // Flagged COPULAR_VERB; each entry is also in filter_words, so these tokens carry both flags.
    static const QSet<QString> words = set_of({
        u"feel",
        u"felt",
        u"seem",
        u"feels",
        u"seems",
        u"appear",
        u"seemed",
        u"appears",
        u"appeared",
    });
    return words;
}

const QSet<QString> &filter_copular_complements()
{
    // Flagged COPULAR_COMPLEMENT.
    static const QSet<QString> words = set_of({
        u"bad",
        u"dry",
        u"hot",
        u"odd",
        u"old",
        u"sad",
        u"wet",
        u"calm",
        u"cold",
        u"fine",
        u"good",
        u"hard",
        u"okay",
        u"safe",
        u"sick",
        u"soft",
        u"sure",
        u"warm",
        u"weak",
        u"alive",
        u"angry",
        u"empty",
        u"happy",
        u"heavy",
        u"light",
        u"ready",
        u"right",
        u"rough",
        u"sorry",
        u"tired",
        u"wrong",
        u"young",
        u"afraid",
        u"better",
        u"bitter",
        u"normal",
        u"smooth",
        u"similar",
        u"strange",
        u"familiar",
        u"different",
        u"comfortable",
    });
    return words;
}

const QSet<QString> &appear_forms()
{
    // Flagged APPEAR_FORM; all three are also copular and filter verbs.
    static const QSet<QString> words = set_of({ u"appear", u"appears", u"appeared" });
    return words;
}

const QSet<QString> &appear_location_words()
{
    // Flagged APPEAR_LOCATION.
    static const QSet<QString> words = set_of({
        u"at",
        u"by",
        u"in",
        u"on",
        u"from",
        u"near",
        u"after",
        u"under",
        u"before",
        u"behind",
        u"beside",
        u"inside",
        u"outside",
        u"through",
    });
    return words;
}

const QSet<QString> &infinitive_sense_words()
{
    // Flagged INFINITIVE_SENSE.
    static const QSet<QString> words = set_of({ u"see", u"hear", u"notice" });
    return words;
}

quint32 word_flags(const QString &token)
{
    // The merged map is built once; map[word] creates a zero entry for a new word and each |= adds
    // one category, so the order of the adds does not matter and a word in several lists carries
    // every flag: "was" ends with STOP, BE_FORM, PLAIN_BE_FORM and PAST_BE_FORM.
    static const TokenMap<quint32> flags = [] {
        TokenMap<quint32> map;
        auto add = [&map](const QSet<QString> &words, quint32 flag) {
            for (const QString &word : words)
                map[word] |= flag;
        };
        add(stop_words(), STOP);
        add(non_adverbs(), NON_ADVERB);
        add(adverb_finder_exclusions(), GENERAL_ADVERB);
        add(ing_non_verbs(), ING_NON_VERB);
        add(common_ing_adjectives(), ING_ADJECTIVE);
        add(object_pronouns(), OBJECT_PRONOUN);
        add(object_determiners(), OBJECT_DETERMINER);
        add(dialogue_tags(), DIALOGUE_TAG);
        add(be_forms(), BE_FORM | PLAIN_BE_FORM);
        add(have_forms(), HAVE_FORM);
        add(modal_auxiliaries(), MODAL);
        add(verb_modifiers(), VERB_MODIFIER);
        add(irregular_participles(), IRREGULAR_PARTICIPLE);
        add(common_participle_adjectives(), PARTICIPLE_ADJECTIVE);
        add(filter_words(), FILTER_WORD);
        add(filter_copular_verbs(), COPULAR_VERB);
        add(filter_copular_complements(), COPULAR_COMPLEMENT);
        add(appear_forms(), APPEAR_FORM);
        add(appear_location_words(), APPEAR_LOCATION);
        add(infinitive_sense_words(), INFINITIVE_SENSE);
        // Negated contractions count as forms of be but not plain ones; both apostrophe spellings
        // are written out here.
        for (const char16_t *word : { u"isn't", u"aren't", u"wasn't", u"weren't", u"isn\u2019t", u"aren\u2019t",
                 u"wasn\u2019t", u"weren\u2019t" })
            map[QString::fromUtf16(word)] |= BE_FORM;
        // PAST_BE_FORM marks the past tense, negated or not.
        for (const char16_t *word : { u"was", u"were", u"wasn't", u"weren't", u"wasn\u2019t", u"weren\u2019t" })
            map[QString::fromUtf16(word)] |= PAST_BE_FORM;
        return map;
    }();
    const auto it = flags.find(token);
    // A token in no list gets 0, no flags at all.
    return it == flags.end() ? 0 : it->second;
}

// `flags` is expected to be word_flags of the same token. A token qualifies when it ends in "ly",
// is not flagged NON_ADVERB and has more than 3 code points: "ugly" fails on the flag, "sly" on
// length, "badly" passes.
bool likely_adverb(const QString &token, quint32 flags)
{
    if (flags & NON_ADVERB || !token.endsWith(u"ly"))
        return false;
    qsizetype characters = token.size();
    // Each low surrogate is subtracted, so a surrogate pair counts as one code point.
    for (QChar c : token) {
        if (c.isLowSurrogate())
            --characters;
    }
    return characters > 3;
}

QString canonical_be_form(const QString &token)
{
    // Maps each negated contraction, in both apostrophe spellings, to its plain form.
    static const QHash<QString, QString> negated = [] {
        QHash<QString, QString> map;
        const std::pair<const char16_t *, const char16_t *> pairs[]
            = { { u"isn't", u"is" }, { u"aren't", u"are" }, { u"wasn't", u"was" }, { u"weren't", u"were" } };
        for (const auto &[negative, base] : pairs) {
            const QString spelled = QString::fromUtf16(negative);
            map.insert(spelled, QString::fromUtf16(base));
            map.insert(QString(spelled).replace(u'\'', u'\u2019'), QString::fromUtf16(base));
        }
        return map;
    }();
    // Plain forms come back as they are, "weren’t" becomes "were", and any other token gives a
    // default-constructed, empty QString from value().
    if (be_forms().contains(token))
        return token;
    return negated.value(token);
}

} // namespace ombrine::analysis
