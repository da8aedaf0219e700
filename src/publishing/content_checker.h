#pragma once

#include "common/errors.h"
#include "common/json.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

namespace ombrine::publishing {

// A lexicon that cannot be read or does not have the expected layout.
class LexiconError : public UserError
{
public:
    using UserError::UserError;
};

// The lexicon installed with the program. The application sets it once from
// its own root; until then (tests, tools) the source tree's copy is used.
QString installed_lexicon_path();
void set_installed_lexicon_path(const QString &path);

// Deterministic review indicators for the publish flow: lexicon terms found in
// manuscript text, with exclusions, contextual support and nearby merging.
// Scanning is pure and may run on any thread.
class ContentChecker
{
public:
    explicit ContentChecker(const QString &lexicon_path = installed_lexicon_path());

    QString version() const { return m_version; }
    // `text` is the document's plain text, so UTF-16 offsets in the result
    // are document positions.
    Json scan(const QString &text) const;
    Json run_regression_tests() const;
    // Distinct compiled phrases (spellings, exclusions, support phrases).
    int phrase_count() const { return m_phrase_count; }

    struct Rule
    {
        QString concept_key;
        QString term;
        bool contextual = false;
        QString confidence, intensity, youth;
        Json tags, sources;
        std::vector<QRegularExpression> spellings, exclusions, support;
    };
    struct Category
    {
        QString key, label;
        std::vector<Rule> rules;
    };

private:
    QString m_version;
    int m_context = 120;
    int m_merge = 150;
    int m_phrase_count = 0;
    std::vector<Category> m_categories;
    Json m_regression;
};

// The process-wide checker over the installed lexicon, made on first use.
const ContentChecker &default_checker();
Json scan(const QString &text);
Json run_regression_tests();

// Case-insensitive pattern for a lexicon phrase: separators match their whole
// class, everything else only itself. Cached per phrase.
QRegularExpression phrase_pattern(const QString &phrase);

} // namespace ombrine::publishing
