/*
 * Turns a list of paragraph records into style hits in two phases. Analysis::run first walks the
 * paragraphs once: it runs the word rules of each body paragraph through ParagraphWords, and it
 * appends every word, every kept sentence and every sentence opening to three flat sequences. A
 * non-body paragraph, and each edge of a truncated one, adds an empty separator entry that the
 * later detectors treat as a hard break. Then the openings, repetition and rhythm detectors slide
 * windows over those sequences, each keeping a set of (paragraph start, offset) keys so that a
 * span covered by many windows is reported only once. Every hit takes its shared text from one
 * static rule table, and to_json and hit_from_json move hits to and from JSON.
 */
#include "analysis/writing_analysis.h"

#include "analysis/paragraph_scan.h"
#include "analysis/word_lists.h"

#include <deque>
#include <optional>
#include <unordered_set>

namespace ombrine::analysis {

using namespace Qt::StringLiterals;

namespace {

// rule_info indexes its table by this enum's numeric value, so the order here must match the order
// of the rows in that table.
enum class Rule {
    MannerAdverb,
    GeneralAdverb,
    NarrativeFilter,
    BeVerb,
    PastProgressive,
    PassiveVoice,
    LongParagraph,
    RepeatedOpening,
    RepeatedWord,
    SentenceRhythm,
};

// Everything a hit of one rule shares, built once so a hit costs only reference counts.
struct RuleInfo
{
    // layer is the name compared against the enabled layer list, and rule is the identifier stored
    // in each hit.
    QString layer, rule, confidence, explanation, guidance;
    bool allow_word = false;
};

// Builds the table once, on first call, using a function-local static; C++ makes that
// initialisation thread safe. A Rule added without a matching row would index past the end of the
// vector.
const RuleInfo &rule_info(Rule rule)
{
    static const std::vector<RuleInfo> infos = [] {
        struct Row
        {
            const char16_t *layer, *rule, *confidence;
            bool allow_word;
            const char16_t *explanation, *guidance;
        };
        const Row rows[] = {
            { u"adverbs", u"manner_adverb", u"strong", true,
                u"This -ly adverb describes how an action, description, or statement is carried out.",
                u"Consider whether a more specific verb or image could carry the meaning. Keep it when the rhythm or "
                u"nuance earns its place." },
            { u"adverbs", u"general_adverb", u"possible", true,
                u"This is an adverb, but it is usually not the kind of manner adverb that benefits from automatic "
                u"style warnings.",
                u"Shown only in Thorough sensitivity so you can inspect it without making normal prose noisy." },
            { u"filters", u"narrative_filter", u"likely", true,
                u"This perception or thought verb may place the reader one step behind the viewpoint character's "
                u"immediate experience.",
                u"Check whether the sentence is stronger when the perceived action or sensation is stated directly. "
                u"Keep the filter when distance, uncertainty, or voice calls for it." },
            { u"beverbs", u"be_verb", u"strong", false,
                u"This is a form of the verb \u2018to be.\u2019 Be verbs are normal English; this tool simply makes "
                u"them visible for authors who want to inspect sentence energy.",
                u"Change it only when a more specific construction improves clarity or force." },
            { u"progressive", u"past_progressive", u"strong", false,
                u"This phrase uses was/were with an -ing verb, a past-progressive construction.",
                u"Progressive tense is useful for ongoing action. Review it only if a simpler past-tense verb would "
                u"be sharper." },
            { u"passive", u"passive_voice", u"likely", false,
                u"A form of \u2018to be\u2019 is followed by a likely past participle, which can signal passive voice.",
                u"Passive voice is not automatically wrong. Review whether the actor should be clearer or the "
                u"sentence would be stronger in active voice." },
            { u"paragraphs", u"long_paragraph", u"strong", false,
                u"This paragraph crosses the current Author Tools length threshold.",
                u"Long paragraphs can be effective. Review whether a paragraph break would improve pacing, emphasis, "
                u"or readability." },
            { u"openings", u"repeated_opening", u"strong", false,
                u"Several nearby sentences begin with the same word, which can create a noticeable structural "
                u"pattern.",
                u"Keep the pattern when it is intentional; otherwise vary one or two openings rather than "
                u"mechanically changing every sentence." },
            { u"repetition", u"repeated_word", u"strong", true,
                u"This content word repeats several times within a short span.",
                u"Repeated words can create emphasis or rhythm. Review whether each repetition is intentional or "
                u"whether one instance can be varied or removed." },
            { u"rhythm", u"sentence_rhythm", u"likely", false,
                u"Several consecutive sentences share a similar length pattern, which can make the prose cadence "
                u"feel uniform.",
                u"Read the passage aloud. Keep the pattern when it serves tension or voice; otherwise vary sentence "
                u"shape or length." },
        };
        std::vector<RuleInfo> list;
        for (const Row &row : rows) {
            list.push_back(
                { QString::fromUtf16(row.layer), QString::fromUtf16(row.rule), QString::fromUtf16(row.confidence),
                    QString::fromUtf16(row.explanation), QString::fromUtf16(row.guidance), row.allow_word });
        }
        return list;
    }();
    return infos[size_t(rule)];
}

// allow_word always comes from the table and never from the caller; word stays empty for hits that
// cover a construction rather than a single token.
Hit make_hit(Rule rule, qint64 start, qint64 end, const QString &label, const QString &word = QString(),
    bool in_dialogue = false)
{
    const RuleInfo &info = rule_info(rule);
    return Hit { info.layer, info.rule, start, end, label, info.confidence, word, info.explanation, info.guidance,
        in_dialogue, info.allow_word };
}

// Each flag is set when its exact name appears in the enabled list, and any other names in that
// list are ignored.
struct Layers
{
    bool paragraphs = false, rhythm = false, openings = false, repetition = false, adverbs = false, filters = false,
         beverbs = false, progressive = false, passive = false;

    explicit Layers(const QStringList &enabled)
        : paragraphs(enabled.contains(u"paragraphs"))
        , rhythm(enabled.contains(u"rhythm"))
        , openings(enabled.contains(u"openings"))
        , repetition(enabled.contains(u"repetition"))
        , adverbs(enabled.contains(u"adverbs"))
        , filters(enabled.contains(u"filters"))
        , beverbs(enabled.contains(u"beverbs"))
        , progressive(enabled.contains(u"progressive"))
        , passive(enabled.contains(u"passive"))
    {
    }

    // When this is false, add_paragraph skips add_word_hits entirely, although it still records
    // the words for the repetition detector.
    bool any_word_layer() const { return adverbs || filters || beverbs || progressive || passive; }
};

// The word rules of one paragraph, looking at neighbours within a sentence.
class ParagraphWords
{
public:
    // Holds references to text and scan, so both must outlive this object; in add_paragraph all
    // three are locals in the same scope.
    ParagraphWords(const QString &text, const ParagraphScan &scan)
        : m_text(text)
        , m_scan(scan)
        , m_quoted(text)
    {
    }

    // Every accessor takes a word index into the scan's parallel tokens, flags and words arrays.
    const QString &token(int i) const { return m_scan.tokens[size_t(i)]; }
    quint32 flags(int i) const { return m_scan.flags[size_t(i)]; }
    bool is(int i, quint32 flag) const { return flags(i) & flag; }
    const WordSpan &span(int i) const { return m_scan.words[size_t(i)]; }
    // Returns the word exactly as it appears in the paragraph text, which is what the hit labels
    // show.
    QString as_written(int i) const { return m_text.mid(span(i).start, span(i).end - span(i).start); }
    bool in_dialogue(int i) const { return m_quoted.contains(span(i).start); }

    // Returns the first index from `from` that is neither a verb modifier nor a likely adverb, or
    // last + 1 when the rest of the sentence is all modifiers, so callers must check it against
    // last. For "was quickly running", it steps past "quickly" and stops at "running".
    int skip_verb_modifiers(int from, int last) const
    {
        while (from <= last && is(from, VERB_MODIFIER | LIKELY_ADVERB))
            ++from;
        return from;
    }

    // Four code points or fewer is rejected, so "sing" fails while "being" passes unless it is
    // listed as an -ing non-verb. An -ing word on the adjective list counts only when the next
    // word in the same sentence is an object pronoun or determiner.
    bool likely_progressive_ing(int i, int last) const
    {
        const QString &t = token(i);
        if (!t.endsWith(u"ing") || code_points(t) <= 4 || is(i, ING_NON_VERB))
            return false;
        if (!is(i, ING_ADJECTIVE))
            return true;
        return i + 1 <= last && is(i + 1, OBJECT_PRONOUN | OBJECT_DETERMINER);
    }

    // A regular participle needs an "ed" ending and more than three code points, so "bed" fails. A
    // word on the participle-adjective list counts only if "by" appears within the next three
    // words, and never past the sentence end.
    bool likely_participle(int i, int last) const
    {
        const QString &t = token(i);
        if (!is(i, IRREGULAR_PARTICIPLE) && !(t.endsWith(u"ed") && code_points(t) > 3))
            return false;
        if (!is(i, PARTICIPLE_ADJECTIVE))
            return true;
        for (int j = i + 1; j <= std::min(i + 3, last); ++j) {
            if (token(j) == u"by")
                return true;
        }
        return false;
    }

    // Dialogue never yields a filter. Three exemptions look only at neighbours inside the
    // sentence: a sense word right after "to", a copular verb followed by a complement, and an
    // appear form followed by a location word.
    bool likely_filter(int i, int first, int last) const
    {
        if (in_dialogue(i))
            return false;
        const bool has_previous = i - 1 >= first;
        const bool has_next = i + 1 <= last;
        if (is(i, INFINITIVE_SENSE) && has_previous && token(i - 1) == u"to")
            return false;
        if (is(i, COPULAR_VERB) && has_next && is(i + 1, COPULAR_COMPLEMENT))
            return false;
        if (is(i, APPEAR_FORM) && has_next && is(i + 1, APPEAR_LOCATION))
            return false;
        return true;
    }

    // Back over at most three auxiliaries directly before the be-form, across sentences.
    int passive_start(int be_index) const
    {
        int start = be_index;
        for (int steps = 0; steps < 3 && start > 0 && is(start - 1, PLAIN_BE_FORM | HAVE_FORM | MODAL); ++steps)
            --start;
        return start;
    }

private:
    const QString &m_text;
    const ParagraphScan &m_scan;
    QuotedRanges m_quoted;
};

// start and end are UTF-16 offsets inside the paragraph; absolute() adds the paragraph's document
// start.
struct StreamWord
{
    QString token;
    quint32 flags = 0;
    int paragraph = 0;
    qsizetype start = 0;
    qsizetype end = 0;
};

struct StreamSentence
{
    int paragraph = 0;
    qsizetype start = 0;
    qsizetype end = 0;
    // The sentence's word count from the scan, which the rhythm detector compares against its
    // thresholds.
    int words = 0;
};

// A sequence entry; std::nullopt is a separator that breaks every window.
template <typename T> using Sequence = std::vector<std::optional<T>>;

using HitKey = std::pair<qint64, qsizetype>; // paragraph start, offset in the paragraph

struct HitKeyHash
{
    // Folds both parts into one integer; equal folds only share a bucket, because the set still
    // compares the full pair.
    size_t operator()(const HitKey &key) const noexcept
    {
        return std::hash<qint64>()(key.first * 1000003 + key.second);
    }
};

class Analysis
{
public:
    Analysis(const std::vector<ParagraphRecord> &paragraphs, const QStringList &enabled, const Thresholds &limits)
        : m_paragraphs(paragraphs)
        , m_layers(enabled)
        , m_limits(limits)
    {
    }

    // Every paragraph is added before any detector runs, so the sequences are complete. Hits come
    // out grouped: word and paragraph hits per paragraph first, then openings, repetition and
    // rhythm. Call it only once, because a second call would append all the paragraphs to the
    // sequences again.
    std::vector<Hit> run()
    {
        for (size_t p = 0; p < m_paragraphs.size(); ++p)
            add_paragraph(int(p));
        if (m_layers.openings)
            find_openings();
        if (m_layers.repetition)
            find_repetition();
        if (m_layers.rhythm)
            find_rhythm();
        return std::move(m_hits);
    }

private:
    qint64 absolute(int paragraph, qsizetype offset) const { return m_paragraphs[size_t(paragraph)].start + offset; }

    // One separator goes into each sequence, so no window of any detector spans a non-body
    // paragraph.
    void separate()
    {
        m_stream.emplace_back();
        m_sentences.emplace_back();
        m_openings.emplace_back();
    }

    void add_paragraph(int p)
    {
        const ParagraphRecord &paragraph = m_paragraphs[size_t(p)];
        if (!paragraph.body) {
            separate();
            return;
        }
        // The scan is rebuilt for each paragraph, and both it and words live only inside this
        // call.
        const ParagraphScan scan = scan_paragraph(paragraph.text);
        const ParagraphWords words(paragraph.text, scan);
        const int count = int(scan.words.size());
        const bool word_layers = m_layers.any_word_layer();
        for (int i = 0; i < count; ++i) {
            // Every word is streamed whatever layers are on, since the repetition detector reads
            // m_stream.
            m_stream.push_back(StreamWord { scan.tokens[size_t(i)], scan.flags[size_t(i)], p,
                scan.words[size_t(i)].start, scan.words[size_t(i)].end });
            if (word_layers)
                add_word_hits(p, words, scan, i);
        }
        if (m_layers.paragraphs)
            add_paragraph_hit(p, count, int(scan.sentences.size()));

        auto first = scan.sentences.begin();
        auto last = scan.sentences.end();
        // The separators before and after keep a truncated paragraph's sentences out of windows
        // shared with its neighbours. Of three sentences, only the middle one is kept; a single
        // sentence is dropped, and so is the whole range.
        if (paragraph.truncated) {
            // The first and last sentences were cut by the sample's edges.
            m_sentences.emplace_back();
            m_openings.emplace_back();
            if (first != last)
                ++first;
            if (first != last)
                --last;
        }
        for (auto s = first; s != last; ++s) {
            m_sentences.push_back(StreamSentence { p, s->start, s->end, s->words });
            // The opening is the sentence's first word, looked up by the index the scan stored for
            // that sentence.
            const WordSpan &opening = scan.words[size_t(s->first_word)];
            m_openings.push_back(StreamWord {
                scan.tokens[size_t(s->first_word)], scan.flags[size_t(s->first_word)], p, opening.start, opening.end });
        }
        if (paragraph.truncated) {
            m_sentences.emplace_back();
            m_openings.emplace_back();
        }
    }

    void add_word_hits(int p, const ParagraphWords &words, const ParagraphScan &scan, int i)
    {
        const quint32 flags = words.flags(i);
        const bool adverb = m_layers.adverbs && (flags & LIKELY_ADVERB);
        const bool filter = m_layers.filters && (flags & FILTER_WORD);
        // Be-forms are examined when any of the three be-related layers is on, since each of them
        // starts from the be-form.
        const bool be = (flags & BE_FORM) && (m_layers.beverbs || m_layers.progressive || m_layers.passive);
        if (!adverb && !filter && !be)
            return;

        const QString &token = words.token(i);
        const WordSpan &span = words.span(i);
        // first and last bound the current sentence, so the neighbour checks below never look into
        // the next sentence.
        const auto [first, last] = scan.sentence_limits(i);
        const qint64 start = absolute(p, span.start);
        const qint64 end = absolute(p, span.end);
        if (adverb) {
            const bool general = flags & GENERAL_ADVERB;
            const QString title = general ? u"General -ly adverb \u00B7 "_s : u"Manner/style adverb \u00B7 "_s;
            m_hits.push_back(make_hit(general ? Rule::GeneralAdverb : Rule::MannerAdverb, start, end,
                title + words.as_written(i), token, words.in_dialogue(i)));
        }
        if (filter && words.likely_filter(i, first, last)) {
            m_hits.push_back(make_hit(Rule::NarrativeFilter, start, end,
                u"Possible narrative filter \u00B7 "_s + words.as_written(i), token));
        }
        if (!be)
            return;
        if (m_layers.beverbs) {
            m_hits.push_back(make_hit(
                Rule::BeVerb, start, end, u"Be verb \u00B7 "_s + words.as_written(i), token, words.in_dialogue(i)));
        }
        // next is the first word after the be-form that is not a modifier; if the sentence ends
        // first, there is no progressive or passive to find.
        const int next = words.skip_verb_modifiers(i + 1, last);
        if (next > last)
            return;
        // Only the past be-forms qualify, and the hit spans from the be-form through the -ing
        // word.
        if (m_layers.progressive && (flags & PAST_BE_FORM) && words.likely_progressive_ing(next, last)) {
            m_hits.push_back(make_hit(Rule::PastProgressive, start, absolute(p, words.span(next).end),
                u"Was/were + -ing construction"_s, QString(), words.in_dialogue(i)));
        }
        // Any be-form qualifies here. In "The door had been quietly opened", with "quietly" as a
        // likely adverb, next reaches "opened", and passive_start moves back to "had", so the hit
        // covers "had been quietly opened"; dialogue is judged at that first auxiliary.
        if (m_layers.passive && words.likely_participle(next, last)) {
            const int from = words.passive_start(i);
            m_hits.push_back(make_hit(Rule::PassiveVoice, absolute(p, words.span(from).start),
                absolute(p, words.span(next).end), u"Possible passive voice"_s, QString(), words.in_dialogue(from)));
        }
    }

    void add_paragraph_hit(int p, int word_count, int sentence_count)
    {
        const ParagraphRecord &paragraph = m_paragraphs[size_t(p)];
        // Reaching either limit is enough; with limits of 150 words and 8 sentences, a paragraph
        // of 120 words and 9 sentences is flagged.
        if (word_count < m_limits.long_paragraph_words && sentence_count < m_limits.long_paragraph_sentences)
            return;
        // A truncated paragraph says "at least", because its counts cover only the part in the
        // sample.
        const QString label = u"Long paragraph \u00B7 "_s + (paragraph.truncated ? u"at least "_s : QString())
            + QString::number(word_count) + u" words; "_s + QString::number(sentence_count)
            + u" sentences in this sample"_s;
        m_hits.push_back(
            make_hit(Rule::LongParagraph, paragraph.start, paragraph.start + paragraph.text.size(), label));
    }

    // Keys use the paragraph's document start rather than its index, so each key names one
    // position in the document.
    HitKey key(int paragraph, qsizetype offset) const { return { m_paragraphs[size_t(paragraph)].start, offset }; }

    // Keeps the last opening_window openings and counts each token among them. With a window of 5
    // and a minimum of 3, the openings He, She, He, It, He flag all three "He" words, each only
    // once across later windows. Tokens must match exactly.
    void find_openings()
    {
        std::deque<const StreamWord *> window;
        std::unordered_set<HitKey, HitKeyHash> flagged;
        const QString label_tail = u"\u201D begins at least "_s + QString::number(m_limits.opening_min) + u" of "_s
            + QString::number(m_limits.opening_window) + u" nearby sentences"_s;
        for (const auto &entry : m_openings) {
            if (!entry) {
                window.clear();
                continue;
            }
            window.push_back(&*entry);
            if (int(window.size()) > m_limits.opening_window)
                window.pop_front();
            if (int(window.size()) < m_limits.opening_min)
                continue;
            for (const StreamWord *word : window) {
                const auto same = std::count_if(window.begin(), window.end(),
                    [word](const StreamWord *other) { return other->token == word->token; });
                if (same < m_limits.opening_min || !flagged.insert(key(word->paragraph, word->start)).second)
                    continue;
                m_hits.push_back(make_hit(Rule::RepeatedOpening, absolute(word->paragraph, word->start),
                    absolute(word->paragraph, word->end),
                    u"Repeated sentence opening \u00B7 \u201C"_s + word->token + label_tail, word->token));
            }
        }
    }

    void find_repetition()
    {
        // Each vector holds ascending stream indices, which is why erasing everything before the
        // first index still inside the window drops exactly the expired ones.
        TokenMap<std::vector<size_t>> queues; // stream indices of a token's recent occurrences
        std::unordered_set<HitKey, HitKeyHash> flagged;
        const QString label_tail = u"\u201D occurs at least "_s + QString::number(m_limits.repetition_min)
            + u" times within "_s + QString::number(m_limits.repetition_window) + u" words"_s;
        // Clamped at zero; a window of zero erases every earlier index, so only a minimum of one
        // or less can still produce hits.
        const size_t window = size_t(std::max(m_limits.repetition_window, 0));
        // Skipped stop words and separators still advance index, so the window is measured in
        // stream positions, not in counted words. With a window of 50 and a minimum of 3,
        // occurrences at 10, 30 and 55 all stay and are flagged; at 10, 40 and 70, index 10
        // expires, leaving two.
        for (size_t index = 0; index < m_stream.size(); ++index) {
            const auto &entry = m_stream[index];
            if (!entry) {
                // A separator discards all pending occurrences, so a repetition never spans a
                // non-body paragraph or the edge of a truncated one.
                queues.clear();
                continue;
            }
            const QString &token = entry->token;
            if ((entry->flags & STOP) || code_points(token) < 3 || all_digits(token))
                continue;
            std::vector<size_t> &queue = queues[token];
            const auto kept
                = std::find_if(queue.begin(), queue.end(), [&](size_t earlier) { return index - earlier < window; });
            queue.erase(queue.begin(), kept);
            queue.push_back(index);
            if (int(queue.size()) < m_limits.repetition_min)
                continue;
            for (size_t occurrence : queue) {
                const StreamWord &word = *m_stream[occurrence];
                if (!flagged.insert(key(word.paragraph, word.start)).second)
                    continue;
                m_hits.push_back(make_hit(Rule::RepeatedWord, absolute(word.paragraph, word.start),
                    absolute(word.paragraph, word.end), u"Repetition Radar \u00B7 \u201C"_s + word.token + label_tail,
                    word.token));
            }
        }
    }

    // Judges only full windows of exactly rhythm_window sentences, testing first for all short,
    // then all long, then a spread of at most similar_spread words. With a window of 4 and a
    // short_max of 8, lengths 5, 7, 6, 8 form a short cluster.
    void find_rhythm()
    {
        std::deque<const StreamSentence *> window;
        std::unordered_set<HitKey, HitKeyHash> flagged;
        for (const auto &entry : m_sentences) {
            if (!entry) {
                window.clear();
                continue;
            }
            window.push_back(&*entry);
            if (int(window.size()) > m_limits.rhythm_window)
                window.pop_front();
            if (int(window.size()) < m_limits.rhythm_window)
                continue;
            int shortest = window.front()->words, longest = shortest, total = 0;
            bool all_short = true, all_long = true;
            for (const StreamSentence *s : window) {
                shortest = std::min(shortest, s->words);
                longest = std::max(longest, s->words);
                total += s->words;
                all_short = all_short && s->words <= m_limits.short_max;
                all_long = all_long && s->words > m_limits.medium_max;
            }
            QString finding;
            if (all_short)
                finding = u"Short-sentence cluster"_s;
            else if (all_long)
                finding = u"Long-sentence cluster"_s;
            else if (longest - shortest <= m_limits.similar_spread)
                finding = u"Similar sentence rhythm"_s;
            else
                continue;
            // The mean is shown with one decimal, so 26 words over 4 sentences shows as 6.5.
            const double mean = double(total) / double(window.size());
            const QString label = finding + u" \u00B7 "_s + QString::number(window.size())
                + u" consecutive sentences average "_s + QString::number(mean, 'f', 1) + u" words"_s;
            // A sentence already flagged by an earlier overlapping window keeps that window's
            // label; only the newly covered sentences get this one.
            for (const StreamSentence *s : window) {
                if (!flagged.insert(key(s->paragraph, s->start)).second)
                    continue;
                m_hits.push_back(make_hit(
                    Rule::SentenceRhythm, absolute(s->paragraph, s->start), absolute(s->paragraph, s->end), label));
            }
        }
    }

    // A reference to the caller's vector; analyze keeps it alive for the whole run.
    const std::vector<ParagraphRecord> &m_paragraphs;
    const Layers m_layers;
    const Thresholds m_limits;
    std::vector<Hit> m_hits;
    // All three sequences use std::nullopt as a separator, and each detector clears its window or
    // queues when it reaches one.
    Sequence<StreamWord> m_stream;
    Sequence<StreamSentence> m_sentences;
    Sequence<StreamWord> m_openings;
};

// A missing member, or one of the wrong type, gives an empty string, as the next two helpers give
// 0 and false.
QString string_member(const Json &record, const char *key)
{
    const Json *value = member_or_null(record, key);
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

qint64 integer_member(const Json &record, const char *key)
{
    const Json *value = member_or_null(record, key);
    // Only integer JSON numbers are read; a floating-point value gives 0.
    return value && value->is_number_integer() ? value->get<qint64>() : 0;
}

bool bool_member(const Json &record, const char *key)
{
    const Json *value = member_or_null(record, key);
    return value && value->is_boolean() && value->get<bool>();
}

} // namespace

// Every field is written, including empty strings, so hit_from_json reads back an equal Hit.
Json to_json(const Hit &hit)
{
    return Json {
        { "layer", hit.layer.toStdString() },
        { "rule", hit.rule.toStdString() },
        { "start", hit.start },
        { "end", hit.end },
        { "label", hit.label.toStdString() },
        { "confidence", hit.confidence.toStdString() },
        { "word", hit.word.toStdString() },
        { "explanation", hit.explanation.toStdString() },
        { "guidance", hit.guidance.toStdString() },
        { "in_dialogue", hit.in_dialogue },
        { "allow_word", hit.allow_word },
    };
}

Hit hit_from_json(const Json &record)
{
    Hit hit;
    hit.layer = string_member(record, "layer");
    hit.rule = string_member(record, "rule");
    // A record with no rule, or an empty one, takes the layer name as its rule.
    if (hit.rule.isEmpty())
        hit.rule = hit.layer;
    hit.start = integer_member(record, "start");
    hit.end = integer_member(record, "end");
    hit.label = string_member(record, "label");
    hit.confidence = string_member(record, "confidence");
    hit.word = string_member(record, "word");
    hit.explanation = string_member(record, "explanation");
    hit.guidance = string_member(record, "guidance");
    hit.in_dialogue = bool_member(record, "in_dialogue");
    hit.allow_word = bool_member(record, "allow_word");
    return hit;
}

std::vector<Hit> analyze(
    const std::vector<ParagraphRecord> &paragraphs, const QStringList &enabled, const Thresholds &thresholds)
{
    // Each call builds a fresh Analysis, so calls share no state apart from the static rule table.
    return Analysis(paragraphs, enabled, thresholds).run();
}

} // namespace ombrine::analysis
