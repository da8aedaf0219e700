#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace ombrine {

struct HelpArticle
{
    QString id;
    QString title;
    QString category;
    QString summary;
    QStringList body;
    QStringList keywords;
    QStringList related;
    QString context_id;

    // Case-folded UTF-8 copies for search (half the bytes of UTF-16 to scan;
    // a UTF-8 needle only matches at character boundaries). Keywords and
    // paragraphs are joined by line breaks, which a trimmed query never spans.
    QString folded_title;
    QByteArray search_title;
    QByteArray search_keywords;
    QByteArray search_summary;
    QByteArray search_body;
};

inline constexpr const char *HOME_ARTICLE = "welcome";
inline const QStringList PINNED_ARTICLES
    = { QStringLiteral("welcome"), QStringLiteral("help_basics"), QStringLiteral("report_problem") };
inline const QStringList LEADING_CATEGORIES
    = { QStringLiteral("Getting Started"), QStringLiteral("Writing"), QStringLiteral("Editing"),
          QStringLiteral("Formatting"), QStringLiteral("Exporting"), QStringLiteral("Troubleshooting") };
// Listed after the categories, never selectable in this beta.
inline const QStringList PRODUCT_SECTIONS
    = { QStringLiteral("Book Formatter"), QStringLiteral("Beta Reading"), QStringLiteral("Ombrine Read") };

// The offline articles: every *.json list in one folder, read in file-name
// order. Broken files, invalid articles and duplicates are skipped and noted;
// loading never fails.
class HelpContent
{
public:
    static constexpr qint64 MAX_FILE_BYTES = 32 * 1024 * 1024;

    HelpContent() = default;
    explicit HelpContent(const QString &directory);

    // Context ids are looked up before article ids.
    const HelpArticle *get(const QString &id_or_context) const;
    QStringList categories() const;
    // Ranked: exact or empty query, title, keyword, summary, body; then by title.
    std::vector<const HelpArticle *> search(const QString &query, const QString &category = {}) const;

    const std::vector<HelpArticle> &articles() const { return m_articles; }
    // "Help resources unavailable", "Invalid help resource", ... one per problem.
    const QStringList &problems() const { return m_problems; }

private:
    void load_file(const QString &path);

    std::vector<HelpArticle> m_articles;
    QHash<QString, qsizetype> m_by_id;
    QHash<QString, qsizetype> m_by_context;
    QStringList m_problems;
};

// The categories in the help center's order: the leading ones that exist, then
// the rest sorted; the product sections are left out.
QStringList ordered_categories(const HelpContent &content);

} // namespace ombrine
