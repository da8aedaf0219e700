/*
 * Decides which analysis hits the writer sees, and records the choices that hide them. Sensitivity
 * is one setting shared by all projects. Allowed words and rules muted in dialogue are stored per
 * project as JSON text under project_key(), while single ignored instances live only in the
 * in-memory m_ignored set. Every read opens a fresh QSettings through settings(). Each learning
 * method rewrites its whole stored list.
 */
#include "analysis/author_policy.h"

#include "common/errors.h"
#include "common/ids.h"
#include "common/json.h"

#include <QSettings>

namespace ombrine::analysis {
namespace {

const QString SENSITIVITY_KEY = QStringLiteral("authorTools/sensitivity");

// A missing, empty or unparseable value comes back as null, so callers only check for the JSON
// shape they expect.
Json read_json(const QSettings &settings, const QString &key)
{
    const QString text = settings.value(key).toString();
    if (text.isEmpty())
        return nullptr;
    try {
        return parse_json(text.toUtf8(), "setting");
    } catch (const std::exception &) {
        return nullptr;
    }
}

} // namespace

const std::vector<SensitivityLevel> &sensitivity_levels()
{
    // Each last field is the lowest confidence_rank shown: relaxed keeps only strong (2), while
    // thorough keeps possible (0) and above.
    static const std::vector<SensitivityLevel> levels {
        { QStringLiteral("relaxed"), QStringLiteral("Relaxed"),
            QStringLiteral("Show only the strongest Author Tools observations"), 2 },
        { QStringLiteral("balanced"), QStringLiteral("Balanced"),
            QStringLiteral("Recommended · show strong and likely observations"), 1 },
        { QStringLiteral("thorough"), QStringLiteral("Thorough"),
            QStringLiteral("Show strong, likely, and lower-confidence observations"), 0 },
    };
    return levels;
}

int confidence_rank(const QString &confidence)
{
    if (confidence == QLatin1String("possible"))
        return 0;
    if (confidence == QLatin1String("strong"))
        return 2;
    return 1;
}

bool allows_confidence(const QString &level, const QString &confidence)
{
    // Starts at the balanced minimum, so a level name not in the list behaves like balanced;
    // allows_confidence("x", "possible") compares 0 >= 1 and is false.
    int minimum = 1;
    for (const SensitivityLevel &each : sensitivity_levels()) {
        if (each.name == level)
            minimum = each.minimum;
    }
    return confidence_rank(confidence) >= minimum;
}

QString normalized_word(const QString &word)
{
    QString text = word;
    // Soft hyphens go before case folding, so a word broken by a soft hyphen matches its plain
    // spelling.
    text.remove(QChar(0x00AD));
    return text.toCaseFolded().trimmed();
}

AuthorPolicy::AuthorPolicy(std::function<QString()> project_id, QString settings_file)
    : m_project_id(std::move(project_id))
    , m_settings_file(std::move(settings_file))
{
}

std::unique_ptr<QSettings> AuthorPolicy::settings() const
{
    // A new QSettings per call; an empty file name means the application's default store,
    // otherwise an INI file at that path.
    if (m_settings_file.isEmpty())
        return std::make_unique<QSettings>();
    return std::make_unique<QSettings>(m_settings_file, QSettings::IniFormat);
}

QString AuthorPolicy::project_key() const
{
    const QString id = m_project_id ? m_project_id() : QString();
    // Any id that is not a canonical UUID shares the "unsaved" key, including an empty id or a
    // missing callback.
    const bool safe = is_canonical_uuid(id.toStdString());
    return QStringLiteral("authorTools/projects/") + (safe ? id : QStringLiteral("unsaved"));
}

QString AuthorPolicy::sensitivity() const
{
    // A stored value that is not one of the levels, or no value at all, reads as the default.
    const QString stored = settings()->value(SENSITIVITY_KEY).toString();
    for (const SensitivityLevel &level : sensitivity_levels()) {
        if (level.name == stored)
            return stored;
    }
    return DEFAULT_SENSITIVITY;
}

void AuthorPolicy::set_sensitivity(const QString &level)
{
    // Trimmed and lowercased before matching, so " Thorough " is stored as "thorough"; the error
    // message shows the input as given.
    const QString name = level.trimmed().toLower();
    for (const SensitivityLevel &each : sensitivity_levels()) {
        if (each.name == name) {
            settings()->setValue(SENSITIVITY_KEY, name);
            return;
        }
    }
    throw UserError(QStringLiteral("Unknown Author Tools sensitivity: ") + level);
}

std::map<QString, QStringList> AuthorPolicy::allowed_words() const
{
    std::map<QString, QStringList> words;
    const Json stored = read_json(*settings(), project_key() + QStringLiteral("/allowedWords"));
    if (!stored.is_object())
        return words;
    // Layers whose value is not an array are skipped, and non-string entries inside a list are
    // dropped; words are normalized again on reading.
    for (const auto &[layer, list] : stored.items()) {
        if (!list.is_array())
            continue;
        QStringList layer_words;
        for (const Json &word : list) {
            if (word.is_string())
                layer_words.append(normalized_word(qstr(word.get<std::string>())));
        }
        words[qstr(layer)] = layer_words;
    }
    return words;
}

QStringList AuthorPolicy::muted_dialogue_rules() const
{
    QStringList rules;
    const Json stored = read_json(*settings(), project_key() + QStringLiteral("/mutedDialogueRules"));
    if (!stored.is_array())
        return rules;
    for (const Json &rule : stored) {
        if (rule.is_string())
            rules.append(qstr(rule.get<std::string>()));
    }
    return rules;
}

void AuthorPolicy::ignore_once(const Hit &hit)
{
    // The key is layer, rule and the exact start and end, so the same rule on any other span still
    // shows.
    m_ignored.insert({ hit.layer, hit.rule, hit.start, hit.end });
}

bool AuthorPolicy::allow_word(const Hit &hit)
{
    const QString word = normalized_word(hit.word);
    // Returns false for an empty word, for a hit that does not allow words, or for a word already
    // listed, so true means the store changed.
    if (word.isEmpty() || !hit.allow_word)
        return false;
    std::map<QString, QStringList> words = allowed_words();
    QStringList &list = words[hit.layer];
    if (list.contains(word))
        return false;
    list.append(word);
    Json stored = Json::object();
    // Every layer's list is sorted and the whole map is rewritten as one JSON object, so the
    // stored text does not depend on the order words were added.
    for (auto &[layer, each] : words) {
        each.sort();
        Json array = Json::array();
        for (const QString &item : each)
            array.push_back(sstr(item));
        stored[sstr(layer)] = array;
    }
    settings()->setValue(project_key() + QStringLiteral("/allowedWords"), QString::fromUtf8(encoded(stored)));
    return true;
}

bool AuthorPolicy::mute_rule_in_dialogue(const Hit &hit)
{
    const QString rule = hit.rule.trimmed();
    QStringList rules = muted_dialogue_rules();
    // An empty rule, or one already muted, leaves the store untouched and returns false.
    if (rule.isEmpty() || rules.contains(rule))
        return false;
    rules.append(rule);
    rules.sort();
    Json stored = Json::array();
    for (const QString &item : rules)
        stored.push_back(sstr(item));
    settings()->setValue(project_key() + QStringLiteral("/mutedDialogueRules"), QString::fromUtf8(encoded(stored)));
    return true;
}

void AuthorPolicy::reset_session()
{
    m_ignored.clear();
}

bool AuthorPolicy::reset_project_learning()
{
    auto store = settings();
    // Removing the project key drops every preference under it, both allowed words and muted
    // rules. sync forces the write, so a store failure is reported before the session ignores are
    // cleared.
    store->remove(project_key());
    store->sync();
    if (store->status() != QSettings::NoError)
        return false;
    m_ignored.clear();
    return true;
}

bool AuthorPolicy::should_show(const Hit &hit) const
{
    // Goes through filter_hits so the single-hit answer always matches the batch filter; this
    // reads the store on every call.
    return filter_hits({ hit }).size() == 1;
}

std::vector<Hit> AuthorPolicy::filter_hits(const std::vector<Hit> &hits) const
{
    // One read of the store per filtering, not per hit.
    const QString level = sensitivity();
    const std::map<QString, QStringList> allowed = allowed_words();
    const QStringList muted = muted_dialogue_rules();
    std::vector<Hit> shown;
    for (const Hit &hit : hits) {
        // A hit is dropped by the first test it meets, in this order: sensitivity, an ignore for
        // its exact span, an allowed word in its layer, and a rule muted inside dialogue.
        if (!allows_confidence(level, hit.confidence))
            continue;
        if (m_ignored.count({ hit.layer, hit.rule, hit.start, hit.end }))
            continue;
        if (!hit.word.isEmpty()) {
            const auto it = allowed.find(hit.layer);
            // The hit's word is normalized the same way as the stored words, so case and soft
            // hyphens do not matter.
            if (it != allowed.end() && it->second.contains(normalized_word(hit.word)))
                continue;
        }
        if (hit.in_dialogue && muted.contains(hit.rule))
            continue;
        shown.push_back(hit);
    }
    return shown;
}

} // namespace ombrine::analysis
