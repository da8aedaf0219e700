#pragma once

#include "analysis/writing_analysis.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

class QSettings;

namespace ombrine::analysis {

struct SensitivityLevel
{
    QString name;
    QString title;
    QString tooltip;
    int minimum = 1; // lowest confidence rank shown
};

// Relaxed, Balanced, Thorough, in menu order.
const std::vector<SensitivityLevel> &sensitivity_levels();
inline const QString DEFAULT_SENSITIVITY = QStringLiteral("balanced");

// possible 0, likely 1, strong 2; anything else counts as likely.
int confidence_rank(const QString &confidence);
// Unknown levels count as balanced.
bool allows_confidence(const QString &level, const QString &confidence);

// Soft hyphens removed, case folded, trimmed.
QString normalized_word(const QString &word);

// Which analysis observations the writer wants to see. Preferences live in
// the local settings store keyed by the manuscript's project id, never in the
// manuscript; ignored instances last only while the project stays open.
// GUI thread only.
class AuthorPolicy
{
public:
    // `project_id` is asked each time, so a newly installed project takes
    // effect at once. An empty `settings_file` means the application's store.
    explicit AuthorPolicy(std::function<QString()> project_id, QString settings_file = {});

    QString sensitivity() const;
    // Throws UserError for an unknown level.
    void set_sensitivity(const QString &level);

    void ignore_once(const Hit &hit);
    bool allow_word(const Hit &hit);
    bool mute_rule_in_dialogue(const Hit &hit);
    void reset_session();
    bool reset_project_learning();

    bool should_show(const Hit &hit) const;
    std::vector<Hit> filter_hits(const std::vector<Hit> &hits) const;

    std::map<QString, QStringList> allowed_words() const;
    QStringList muted_dialogue_rules() const;
    // "authorTools/projects/<id>"; ids that are not canonical UUIDs read as
    // "unsaved" so that a crafted package cannot reach other keys.
    QString project_key() const;

private:
    using Signature = std::tuple<QString, QString, qint64, qint64>;
    std::unique_ptr<QSettings> settings() const;

    std::function<QString()> m_project_id;
    QString m_settings_file;
    std::set<Signature> m_ignored;
};

} // namespace ombrine::analysis
