/*
 * Loads a JSON lexicon of categories, concepts and rules into compiled regular expressions and
 * scans text for passages worth a human review. The constructor reads and checks the file, and
 * turns each rule's term, aliases and variants into spelling patterns, plus exclusion and support
 * patterns, through phrase_pattern, which caches compiled patterns for the whole process. scan
 * finds every spelling and drops a match when its surrounding window hits an exclusion, or when a
 * contextual rule finds no support there. It keeps the strongest candidate per category, concept
 * and span, merges candidates of one category that lie close together into one finding, and
 * reports offsets both in code points and in UTF-16 units. A shared default checker is built
 * lazily under a mutex, and the lexicon path it reads can be changed at run time.
 */
#include "publishing/content_checker.h"

#include "common/hashing.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

namespace ombrine::publishing {
namespace {

using Ordered = nlohmann::ordered_json;

// Added to every result, including the one for empty text.
const char *const SAFETY_NOTICE = "Findings are review indicators, not conclusions or an automatic content rating. A "
                                  "clean scan does not certify a manuscript as safe for children.";

// Higher means more serious. An unknown value ranks 0, the same as "informational", so a misspelt
// handling never raises a finding. A rank of 2 or more later sets youthReviewRequired.
int youth_rank(const QString &value)
{
    static const QHash<QString, int> ranks { { QStringLiteral("informational"), 0 }, { QStringLiteral("review"), 1 },
        { QStringLiteral("strong_review"), 2 }, { QStringLiteral("block_young"), 3 },
        { QStringLiteral("hard_block_pending_review"), 4 } };
    return ranks.value(value, 0);
}

int intensity_rank(const QString &value)
{
    static const QHash<QString, int> ranks { { QStringLiteral("none"), 0 }, { QStringLiteral("low"), 1 },
        { QStringLiteral("medium"), 2 }, { QStringLiteral("high"), 3 } };
    return ranks.value(value, 0);
}

// An unknown confidence ranks 0, below "low", so it never replaces the "low" that a group starts
// with.
int confidence_rank(const QString &value)
{
    static const QHash<QString, int> ranks { { QStringLiteral("low"), 1 }, { QStringLiteral("medium"), 2 },
        { QStringLiteral("high"), 3 } };
    return ranks.value(value, 0);
}

// Guards installed_path. Both are function-local statics, so they are created on first use
// whatever the order of static initialisation.
QMutex &path_mutex()
{
    static QMutex mutex;
    return mutex;
}

// The default path is fixed at compile time from the source-root macro; set_installed_lexicon_path
// replaces it.
QString &installed_path()
{
    static QString path
        = QStringLiteral(OMBRINE_SOURCE_ROOT_DIR "/assets/publishing/resources/content_safety_lexicon.json");
    return path;
}

// The same notion of a word character that decides whether phrase_pattern adds boundary
// lookarounds.
bool word_character(char32_t code)
{
    return code == U'_' || QChar::isLetterOrNumber(code);
}

// Any non-string value, null included, gives the fallback.
QString text_of(const Ordered &value, const QString &fallback)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : fallback;
}

// Members of a list that are strings; anything else in the list is ignored.
QStringList strings_of(const Ordered &object, const char *key)
{
    QStringList out;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array())
        return out;
    for (const Ordered &item : *found)
        if (item.is_string())
            out << QString::fromStdString(item.get<std::string>());
    return out;
}

// Case-folded distinct values, first spelling kept.
QStringList distinct(const QStringList &values)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &value : values)
        if (!seen.contains(value.toCaseFolded())) {
            seen.insert(value.toCaseFolded());
            out << value;
        }
    return out;
}

Json json_strings(const QStringList &values)
{
    Json out = Json::array();
    for (const QString &value : values)
        out.push_back(value.toStdString());
    return out;
}

// A phrase that is blank after NFKC normalisation and trimming is skipped and not recorded. The
// others are added to `seen` in their raw spelling, which only feeds the lexicon's phrase count.
std::vector<QRegularExpression> patterns(const QStringList &phrases, QSet<QString> &seen)
{
    std::vector<QRegularExpression> out;
    for (const QString &phrase : phrases) {
        if (phrase.normalized(QString::NormalizationForm_KC).trimmed().isEmpty())
            continue;
        seen.insert(phrase);
        out.push_back(phrase_pattern(phrase));
    }
    return out;
}

QString parse_position(const QByteArray &bytes, std::size_t byte)
{
    int line = 1;
    qsizetype line_start = 0;
    const qsizetype end = std::min<qsizetype>(qsizetype(byte > 0 ? byte - 1 : 0), bytes.size());
    for (qsizetype i = 0; i < end; ++i)
        if (bytes[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    return QStringLiteral("line %1, column %2").arg(line).arg(end - line_start + 1);
}

// Positions inside a scan are code points; offsets leave it as UTF-16 units.
struct Positions
{
    std::vector<int> code_point_at; // per UTF-16 unit, plus the end
    std::vector<int> unit_at; // per code point, plus the end

    // Example: "a😀b" has 4 UTF-16 units and 3 code points, giving code_point_at = [0,1,1,2,3] and
    // unit_at = [0,1,3,4]. Both units of a pair map to the same code point, and both arrays end
    // with an extra entry for the end position.
    explicit Positions(const QString &text)
    {
        code_point_at.resize(std::size_t(text.size()) + 1);
        unit_at.reserve(std::size_t(text.size()) + 1);
        int code_point = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            code_point_at[std::size_t(i)] = code_point;
            // A lone surrogate is counted as a code point of its own, so every unit still maps to
            // some position.
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                unit_at.push_back(int(i));
                code_point_at[std::size_t(++i)] = code_point;
            } else {
                unit_at.push_back(int(i));
            }
            ++code_point;
        }
        code_point_at.back() = code_point;
        unit_at.push_back(int(text.size()));
    }
    int count() const { return int(unit_at.size()) - 1; }
    // Takes code-point bounds and clamps them to the text, so a window reaching past either end is
    // cut short, e.g. start -50 becomes 0.
    QStringView between(const QString &text, int start, int end) const
    {
        start = std::clamp(start, 0, count());
        end = std::clamp(end, 0, count());
        return QStringView(text).mid(
            unit_at[std::size_t(start)], unit_at[std::size_t(end)] - unit_at[std::size_t(start)]);
    }
};

// Pointers into the checker's own categories and rules, so a candidate is valid only while that
// checker lives. start and end are code-point positions.
struct Candidate
{
    const ContentChecker::Category *category;
    const ContentChecker::Rule *rule;
    QString matched;
    int start, end;
};

// An empty list gives false, so a rule without exclusions never excludes a match.
bool any_match(const std::vector<QRegularExpression> &phrases, QStringView window)
{
    return std::any_of(phrases.begin(), phrases.end(),
        [&](const QRegularExpression &pattern) { return pattern.match(window).hasMatch(); });
}

// Also the base of every non-empty result, which overwrites its counts, findings and flags. The
// fingerprint is the SHA-256 of the text's UTF-8 bytes.
Json empty_result(const QString &version, const QString &text)
{
    return { { "lexiconVersion", version.toStdString() }, { "fingerprint", sha256_hex(text.toUtf8()).toStdString() },
        { "counts", Json::object() }, { "findings", Json::array() }, { "totalFindings", 0 },
        { "youthReviewRequired", false }, { "hardBlockPendingReview", false }, { "safetyNotice", SAFETY_NOTICE } };
}

} // namespace

QString installed_lexicon_path()
{
    QMutexLocker lock(&path_mutex());
    return installed_path();
}

void set_installed_lexicon_path(const QString &path)
{
    QMutexLocker lock(&path_mutex());
    installed_path() = path;
}

// Results are cached by raw phrase under a mutex, and each call returns a copy of the compiled
// pattern. Spaces and hyphens become flexible classes and everything else is escaped as literal
// text, e.g. "ice  cream" -> (?<!\w)ice\s+cream(?!\w).
QRegularExpression phrase_pattern(const QString &phrase)
{
    static QMutex mutex;
    static QHash<QString, QRegularExpression> cache;
    QMutexLocker lock(&mutex);
    if (const auto found = cache.constFind(phrase); found != cache.constEnd())
        return *found;

    const QString normal = phrase.normalized(QString::NormalizationForm_KC).trimmed();
    const QList<uint> code_points = normal.toUcs4();
    QString pattern;
    // A blank phrase compiles to a pattern that can never match.
    if (code_points.isEmpty()) {
        pattern = QStringLiteral("(?!)");
    } else {
        if (word_character(code_points.front()))
            pattern += QStringLiteral("(?<!\\w)");
        QString literal;
        auto flush = [&] {
            pattern += QRegularExpression::escape(literal);
            literal.clear();
        };
        for (qsizetype i = 0; i < normal.size(); ++i) {
            const QChar c = normal[i];
            // A run of spaces collapses into one \s+, so any amount of whitespace, line breaks
            // included, matches it.
            if (c.isSpace()) {
                flush();
                while (i + 1 < normal.size() && normal[i + 1].isSpace())
                    ++i;
                pattern += QStringLiteral("\\s+");
            } else if (c == u'-') {
                flush();
                // An ASCII hyphen also matches the dash characters U+2010 through U+2014.
                pattern += QStringLiteral("[\\x{2D}\\x{2010}-\\x{2014}]");
            } else {
                literal += c;
            }
        }
        flush();
        // Uses the last code point rather than the last UTF-16 unit, so a phrase ending in a
        // surrogate pair is judged by the whole character.
        if (word_character(code_points.back()))
            pattern += QStringLiteral("(?!\\w)");
    }
    // Case-insensitive, and with Unicode properties so that \w and \s cover letters and spaces
    // beyond ASCII.
    QRegularExpression compiled(
        pattern, QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    compiled.optimize();
    // Once the cache holds 4096 entries it is emptied at once rather than trimmed.
    if (cache.size() >= 4096)
        cache.clear();
    cache.insert(phrase, compiled);
    return compiled;
}

ContentChecker::ContentChecker(const QString &lexicon_path)
{
    QFile file(lexicon_path);
    // Checked before opening, so a missing file gets its own message naming the path that was
    // tried.
    if (!QFileInfo(lexicon_path).isFile())
        throw LexiconError(QStringLiteral("Ombrine content safety lexicon was not found at %1. Expected "
                                          "resources/content_safety_lexicon.json beside content_checker.")
                               .arg(lexicon_path));
    if (!file.open(QIODevice::ReadOnly))
        throw LexiconError(QStringLiteral("Could not read Ombrine content safety lexicon: %1").arg(file.errorString()));
    const QByteArray bytes = file.readAll();
    Ordered root;
    try {
        root = Ordered::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const Ordered::parse_error &error) {
        throw LexiconError(QStringLiteral("Ombrine content safety lexicon is invalid JSON: %1.")
                               .arg(parse_position(bytes, error.byte)));
    }
    if (!root.is_object())
        throw LexiconError("Ombrine content safety lexicon root must be a JSON object.");

    // A missing or null version becomes "unknown", and a non-string version is shown as its JSON
    // dump, e.g. 3 -> "3".
    const auto version = root.find("lexiconVersion");
    if (version == root.end() || version->is_null())
        m_version = QStringLiteral("unknown");
    else
        m_version = version->is_string() ? QString::fromStdString(version->get<std::string>())
                                         : QString::fromStdString(version->dump());
    if (const auto matching = root.find("matching"); matching != root.end() && matching->is_object()) {
        // Only a non-negative number is accepted; booleans are refused. The value is capped at 1e6
        // and truncated, e.g. 40.7 -> 40. Otherwise the member keeps its current value.
        const auto read = [&](const char *key, int &into) {
            const auto found = matching->find(key);
            if (found != matching->end() && found->is_number() && !found->is_boolean() && found->get<double>() >= 0)
                into = int(std::min(found->get<double>(), 1.0e6));
        };
        read("contextCharacters", m_context);
        read("nearbyMergeCharacters", m_merge);
    }

    const auto categories = root.find("categories");
    // An empty categories object is refused, as is a missing one, so a checker always has at least
    // one category.
    if (categories == root.end() || !categories->is_object() || categories->empty())
        throw LexiconError("Lexicon has no categories.");
    QSet<QString> phrases;
    for (const auto &[key, category] : categories->items()) {
        const QString name = QString::fromStdString(key);
        if (!category.is_object())
            throw LexiconError(QStringLiteral("Category '%1' must be an object.").arg(name));
        const auto concepts = category.find("concepts");
        if (concepts == category.end() || !concepts->is_object())
            throw LexiconError(QStringLiteral("Category '%1' has no concepts object.").arg(name));
        // A missing or non-string label falls back to the category key.
        Category compiled { name, text_of(category.value("label", Ordered()), name), {} };
        const QStringList global_exclusions = strings_of(category, "globalExclusions");
        for (const auto &[concept_key, rules] : concepts->items()) {
            const QString concept_name = QString::fromStdString(concept_key);
            if (!rules.is_array())
                throw LexiconError(QStringLiteral("Rules for %1.%2 must be a list.").arg(name, concept_name));
            for (const Ordered &rule : rules) {
                if (!rule.is_object() || !rule.contains("term") || !rule["term"].is_string())
                    throw LexiconError(QStringLiteral("Invalid rule in %1.%2; every rule needs a string term.")
                                           .arg(name, concept_name));
                Rule made;
                made.concept_key = concept_name;
                made.term = QString::fromStdString(rule["term"].get<std::string>());
                // Contextual only when matchType is exactly "contextual". The defaults are
                // confidence "high", intensity "medium" and youth handling "review".
                made.contextual = text_of(rule.value("matchType", Ordered()), {}) == QLatin1String("contextual");
                made.confidence = text_of(rule.value("confidence", Ordered()), QStringLiteral("high"));
                made.intensity = text_of(rule.value("intensityHint", Ordered()), QStringLiteral("medium"));
                made.youth = text_of(rule.value("youthHandling", Ordered()), QStringLiteral("review"));
                made.tags = json_strings(strings_of(rule, "tags"));
                made.sources = json_strings(strings_of(rule, "sources"));
                // The term comes first, then aliases, then generated variants, with case-folded
                // duplicates dropped before compiling.
                made.spellings = patterns(distinct(QStringList { made.term } + strings_of(rule, "aliases")
                                              + strings_of(rule, "generatedVariants")),
                    phrases);
                // The category's global exclusions are applied to every rule in it, ahead of the
                // rule's own.
                made.exclusions = patterns(global_exclusions + strings_of(rule, "exclusions"), phrases);
                made.support = patterns(strings_of(rule, "supportWithin120"), phrases);
                compiled.rules.push_back(std::move(made));
            }
        }
        m_categories.push_back(std::move(compiled));
    }
    // The count of distinct raw phrases across every spelling, exclusion and support list in the
    // lexicon.
    m_phrase_count = int(phrases.size());
    // Converted from the ordered type to Json through its text form; any other kind of
    // regressionTests is ignored.
    if (const auto tests = root.find("regressionTests"); tests != root.end() && tests->is_object())
        m_regression = Json::parse(tests->dump());
}

// Returns the same shape as empty_result, filled with findings ordered by UTF-16 start, end and
// category key.
Json ContentChecker::scan(const QString &text) const
{
    if (text.isEmpty())
        return empty_result(m_version, text);
    const Positions at(text);

    std::vector<Candidate> candidates;
    for (const Category &category : m_categories)
        for (const Rule &rule : category.rules) {
            // A contextual rule without support patterns could never pass the support test, so it
            // is skipped before any matching.
            if (rule.contextual && rule.support.empty())
                continue;
            // Rules with support patterns use a fixed 120 code-point window; the others use the
            // lexicon's context size. The exclusion test uses this same window.
            const int radius = rule.support.empty() ? m_context : 120;
            for (const QRegularExpression &spelling : rule.spellings) {
                auto matches = spelling.globalMatch(text);
                while (matches.hasNext()) {
                    const QRegularExpressionMatch match = matches.next();
                    // Regex offsets are UTF-16 units and are turned into code points here;
                    // capturedEnd may equal the text size, which the extra end entry covers.
                    const int start = at.code_point_at[std::size_t(match.capturedStart())];
                    const int end = at.code_point_at[std::size_t(match.capturedEnd())];
                    // For example, a match at code points 200 to 205 with radius 120 is tested
                    // against code points 80 to 325.
                    const QStringView window = at.between(text, start - radius, end + radius);
                    if (any_match(rule.exclusions, window))
                        continue;
                    if (rule.contextual && !any_match(rule.support, window))
                        continue;
                    candidates.push_back({ &category, &rule, match.captured(), start, end });
                }
            }
        }

    // The strongest candidate per category, concept and span; the first on a tie.
    auto strength = [](const Rule &rule) {
        return std::make_tuple(
            youth_rank(rule.youth), intensity_rank(rule.intensity), confidence_rank(rule.confidence));
    };
    // Maps each category/concept/span key to its index in kept, so a replaced candidate keeps the
    // place of the first one seen.
    std::map<std::tuple<const Category *, QString, int, int>, std::size_t> slot;
    std::vector<Candidate> kept;
    for (Candidate &candidate : candidates) {
        const auto key
            = std::make_tuple(candidate.category, candidate.rule->concept_key, candidate.start, candidate.end);
        const auto found = slot.find(key);
        if (found == slot.end()) {
            slot.emplace(key, kept.size());
            kept.push_back(std::move(candidate));
        } else if (strength(*candidate.rule) > strength(*kept[found->second].rule)) {
            kept[found->second] = std::move(candidate);
        }
    }
    // Puts candidates in text order, which the grouping below relies on.
    std::stable_sort(kept.begin(), kept.end(), [](const Candidate &a, const Candidate &b) {
        return std::tie(a.start, a.end, a.category->key, a.rule->concept_key)
            < std::tie(b.start, b.end, b.category->key, b.rule->concept_key);
    });

    Json findings = Json::array();
    Json counts = Json::object();
    bool youth_review = false;
    bool hard_block = false;
    // Groups are formed per category, in lexicon order, so candidates of different categories
    // never merge.
    for (const Category &category : m_categories) {
        std::vector<std::vector<const Candidate *>> groups;
        int group_end = 0;
        for (const Candidate &candidate : kept) {
            if (candidate.category != &category)
                continue;
            // A candidate joins the current group when it starts no more than m_merge code points
            // after the group's furthest end. For example, with m_merge 10 and a group ending at
            // 50, a start of 60 joins and a start of 61 opens a new group.
            if (groups.empty() || candidate.start > group_end + m_merge) {
                groups.emplace_back();
                group_end = candidate.end;
            }
            groups.back().push_back(&candidate);
            group_end = std::max(group_end, candidate.end);
        }
        for (const auto &group : groups) {
            int start = group.front()->start;
            int end = group.front()->end;
            QStringList concepts, triggers, terms, tags, sources;
            // Starts from the lowest ranks, so any member rule can raise them, and each of the
            // three takes its own maximum across the group.
            QString confidence = QStringLiteral("low"), intensity = QStringLiteral("none"),
                    youth = QStringLiteral("informational");
            for (const Candidate *member : group) {
                const Rule &rule = *member->rule;
                start = std::min(start, member->start);
                end = std::max(end, member->end);
                concepts << rule.concept_key;
                triggers << member->matched;
                terms << rule.term;
                for (const Json &tag : rule.tags)
                    tags << QString::fromStdString(tag.get<std::string>());
                for (const Json &source : rule.sources)
                    sources << QString::fromStdString(source.get<std::string>());
                if (confidence_rank(rule.confidence) > confidence_rank(confidence))
                    confidence = rule.confidence;
                if (intensity_rank(rule.intensity) > intensity_rank(intensity))
                    intensity = rule.intensity;
                if (youth_rank(rule.youth) > youth_rank(youth))
                    youth = rule.youth;
            }
            concepts = distinct(concepts);
            terms = distinct(terms);
            // The matched text covers the whole span of the group, gaps between members included.
            const QString matched = at.between(text, start, end).toString();
            QStringList folded;
            for (const QString &term : terms)
                folded << term.toCaseFolded();
            // Hashes the category, the span, the case-folded terms and the matched text, and keeps
            // the first 24 hex digits. The same text therefore gives the same finding ids on every
            // scan.
            const QString identity = QStringLiteral("%1|%2|%3|%4|%5")
                                         .arg(category.key)
                                         .arg(start)
                                         .arg(end)
                                         .arg(folded.join(QLatin1Char('|')), matched);
            // The context is clamped to the text, in code points, before it is turned into UTF-16
            // offsets.
            const int context_start = std::max(0, start - m_context);
            const int context_end = std::min(at.count(), end + m_context);
            findings.push_back({
                { "id", "publishing_check:" + sha256_hex(identity.toUtf8()).left(24).toStdString() },
                { "category", category.key.toStdString() },
                { "categoryLabel", category.label.toStdString() },
                { "concept", concepts.size() == 1 ? concepts.front().toStdString() : std::string("multiple") },
                { "concepts", json_strings(concepts) },
                { "matchedText", matched.toStdString() },
                { "start", at.unit_at[std::size_t(start)] },
                { "end", at.unit_at[std::size_t(end)] },
                { "codePointStart", start },
                { "codePointEnd", end },
                { "context", at.between(text, context_start, context_end).toString().toStdString() },
                { "contextStart", at.unit_at[std::size_t(context_start)] },
                { "contextEnd", at.unit_at[std::size_t(context_end)] },
                { "triggers", json_strings(distinct(triggers)) },
                { "canonicalTerms", json_strings(terms) },
                { "confidence", confidence.toStdString() },
                { "intensityHint", intensity.toStdString() },
                { "youthHandling", youth.toStdString() },
                { "tags", json_strings(distinct(tags)) },
                { "sourceIds", json_strings(distinct(sources)) },
                { "occurrenceCount", int(group.size()) },
                { "reviewOnly", true },
            });
            // Review is required for a rank of 2 or more, that is strong_review and above.
            youth_review = youth_review || youth_rank(youth) >= 2;
            hard_block = hard_block || youth == QLatin1String("hard_block_pending_review");
            // Counts findings per category key, so a category with no findings is absent rather
            // than 0.
            counts[category.key.toStdString()] = counts.value(category.key.toStdString(), 0) + 1;
        }
    }
    // Orders findings across all categories; the sort is stable, so findings that share a start,
    // end and category keep the order in which they were built.
    std::stable_sort(findings.begin(), findings.end(), [](const Json &a, const Json &b) {
        return std::make_tuple(a["start"].get<int>(), a["end"].get<int>(), a["category"].get<std::string>())
            < std::make_tuple(b["start"].get<int>(), b["end"].get<int>(), b["category"].get<std::string>());
    });
    Json result = empty_result(m_version, text);
    result["counts"] = counts;
    result["totalFindings"] = findings.size();
    result["findings"] = std::move(findings);
    result["youthReviewRequired"] = youth_review;
    result["hardBlockPendingReview"] = hard_block;
    return result;
}

// A case that is not an object, or whose category or text is not a string, is skipped and not
// counted. A mustFlag case passes when any finding has its category, and a mustNotFlag case passes
// when none does.
Json ContentChecker::run_regression_tests() const
{
    Json failures = Json::array();
    int total = 0;
    for (const char *type : { "mustFlag", "mustNotFlag" }) {
        const Json *cases = m_regression.is_object() ? member_or_null(m_regression, type) : nullptr;
        if (!cases || !cases->is_array())
            continue;
        // Each result carries its case type, e.g. "mustFlag", along with the category, the text
        // and the reason.
        const bool must_flag = std::string_view(type) == "mustFlag";
        for (const Json &test : *cases) {
            if (!test.is_object() || !test.value("category", Json()).is_string()
                || !test.value("text", Json()).is_string())
                continue;
            ++total;
            const std::string category = test["category"];
            const Json result = scan(QString::fromStdString(test["text"].get<std::string>()));
            const bool flagged = std::any_of(result["findings"].begin(), result["findings"].end(),
                [&](const Json &finding) { return finding["category"] == category; });
            if (flagged != must_flag)
                failures.push_back({ { "type", type }, { "category", category }, { "text", test["text"] },
                    { "reason",
                        must_flag ? "Expected category was not detected."
                                  : "Category was detected but should not have been." } });
        }
    }
    const int failed = int(failures.size());
    return { { "lexiconVersion", m_version.toStdString() }, { "total", total }, { "passed", total - failed },
        { "failed", failed }, { "ok", failed == 0 }, { "failures", failures } };
}

const ContentChecker &default_checker()
{
    // Made once; a failed load is retried on the next use rather than cached.
    static QMutex mutex;
    // Never reset once set, so the returned reference stays valid for the rest of the program.
    static std::unique_ptr<ContentChecker> checker;
    QMutexLocker lock(&mutex);
    // Built inside the lock, so concurrent first calls build a single checker. A throwing
    // constructor leaves the pointer null.
    if (!checker)
        checker = std::make_unique<ContentChecker>();
    return *checker;
}

Json scan(const QString &text)
{
    // Can throw LexiconError when the lexicon has not been loaded yet and loading fails.
    return default_checker().scan(text);
}

Json run_regression_tests()
{
    return default_checker().run_regression_tests();
}

} // namespace ombrine::publishing
