/*
 * Loads help articles from JSON files into a vector with hash indexes by id and by context id, and
 * searches them. The constructor lists readable *.json files by name and passes each to load_file,
 * which parses an array of records, validates each one through article_of, skips duplicates and
 * appends the rest; each failure adds a message to m_problems instead of throwing. article_of also
 * precomputes case-folded UTF-8 text that search scans with memmem to rank matches. The indexes
 * store positions in m_articles, and get returns pointers into that vector.
 */
#include "help/help_content.h"

#include "common/json.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <optional>

namespace ombrine {
namespace {

// A missing key gives an empty string when the field is optional and a failure when it is
// required. A value that is not a string fails either way, and a required string that is blank
// after trimming also fails.
std::optional<QString> text_of(const Json &record, const char *key, bool required)
{
    const auto found = record.find(key);
    if (found == record.end())
        return required ? std::nullopt : std::optional<QString>(QString());
    if (!found->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(found->get<std::string>());
    if (required && text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

// A missing key gives an empty list; a value that is not an array, or any element that is not a
// string, rejects the whole field.
std::optional<QStringList> texts_of(const Json &record, const char *key)
{
    const auto found = record.find(key);
    if (found == record.end())
        return QStringList();
    if (!found->is_array())
        return std::nullopt;
    QStringList out;
    for (const Json &each : *found) {
        if (!each.is_string())
            return std::nullopt;
        out << QString::fromStdString(each.get<std::string>());
    }
    return out;
}

// Ids must be non-empty and use only lowercase ASCII letters, digits and underscores, so
// help_basics passes and Help-Basics fails.
bool valid_id(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_]+$"));
    return pattern.match(id).hasMatch();
}

std::optional<HelpArticle> article_of(const Json &record)
{
    if (!record.is_object())
        return std::nullopt;
    const auto id = text_of(record, "id", true);
    const auto title = text_of(record, "title", true);
    const auto category = text_of(record, "category", true);
    const auto summary = text_of(record, "summary", true);
    const auto body = texts_of(record, "body");
    const auto keywords = texts_of(record, "keywords");
    const auto related = texts_of(record, "related");
    const auto context = text_of(record, "context_id", false);
    // Any invalid field rejects the whole record. context_id may be absent, but if present it must
    // be a string.
    if (!id || !title || !category || !summary || !body || !keywords || !related || !context || !valid_id(*id))
        return std::nullopt;
    HelpArticle article { *id, *title, *category, *summary, *body, *keywords, *related, *context };
    // The title is also kept as a folded QString, which search uses for its exact-title test and
    // its tie-break ordering.
    article.folded_title = article.title.toCaseFolded();
    article.search_title = article.folded_title.toUtf8();
    article.search_keywords = article.keywords.join(QLatin1Char('\n')).toCaseFolded().toUtf8();
    article.search_summary = article.summary.toCaseFolded().toUtf8();
    article.search_body = article.body.join(QLatin1Char('\n')).toCaseFolded().toUtf8();
    return article;
}

} // namespace

// A missing or empty folder records one problem and leaves no articles. Files load in name order,
// so when ids clash the article from the earlier file is kept.
HelpContent::HelpContent(const QString &directory)
{
    const QStringList files
        = QDir(directory).entryList({ QStringLiteral("*.json") }, QDir::Files | QDir::Readable, QDir::Name);
    if (files.isEmpty()) {
        m_problems << QStringLiteral("Help resources unavailable");
        return;
    }
    for (const QString &name : files)
        load_file(QDir(directory).filePath(name));
}

void HelpContent::load_file(const QString &path)
{
    QFile file(path);
    // Files that can't be opened or exceed MAX_FILE_BYTES (32 MiB) are skipped whole.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MAX_FILE_BYTES) {
        m_problems << QStringLiteral("Invalid help resource");
        return;
    }
    Json records;
    try {
        records = parse_json(file.readAll(), "help file");
    } catch (const std::exception &) {
        m_problems << QStringLiteral("Invalid help resource");
        return;
    }
    // The top level must be an array. Within a good file, one bad record is skipped while its
    // other records still load.
    if (!records.is_array()) {
        m_problems << QStringLiteral("Invalid help resource");
        return;
    }
    for (const Json &record : records) {
        std::optional<HelpArticle> article = article_of(record);
        if (!article) {
            m_problems << QStringLiteral("Invalid help article");
            continue;
        }
        // A record whose id, or non-empty context id, is already taken is skipped, so the first
        // one loaded wins. Ids and context ids are indexed separately, so an id may equal another
        // article's context id.
        if (m_by_id.contains(article->id)
            || (!article->context_id.isEmpty() && m_by_context.contains(article->context_id))) {
            m_problems << QStringLiteral("Duplicate help ID or context");
            continue;
        }
        // The index is taken before push_back, so it is the new article's position.
        const qsizetype index = qsizetype(m_articles.size());
        m_by_id.insert(article->id, index);
        if (!article->context_id.isEmpty())
            m_by_context.insert(article->context_id, index);
        m_articles.push_back(std::move(*article));
    }
}

// Context ids are checked first, so if one article's context_id equals another article's id, the
// context's owner is returned.
const HelpArticle *HelpContent::get(const QString &id_or_context) const
{
    auto found = m_by_context.constFind(id_or_context);
    if (found == m_by_context.constEnd()) {
        found = m_by_id.constFind(id_or_context);
        if (found == m_by_id.constEnd())
            return nullptr;
    }
    return &m_articles[size_t(*found)];
}

// Returns each distinct category once, sorted case-sensitively by QStringList::sort's default.
QStringList HelpContent::categories() const
{
    QSet<QString> seen;
    QStringList out;
    for (const HelpArticle &article : m_articles)
        if (!seen.contains(article.category)) {
            seen.insert(article.category);
            out << article.category;
        }
    out.sort();
    return out;
}

std::vector<const HelpArticle *> HelpContent::search(const QString &query, const QString &category) const
{
    // The query is trimmed and case-folded once. An empty query, or one equal to the folded title,
    // gives rank 0, so a blank search returns every article in the category. Otherwise the rank is
    // the first field that contains the needle: title 1, keywords 2, summary 3, body 4; an article
    // with no match is dropped. For example, export against the title Exporting a Book gives rank
    // 1.
    const QString folded = query.trimmed().toCaseFolded();
    const QByteArray needle = folded.toUtf8();
    auto contains = [&needle](const QByteArray &text) {
        return ::memmem(text.constData(), size_t(text.size()), needle.constData(), size_t(needle.size())) != nullptr;
    };
    std::vector<std::pair<int, const HelpArticle *>> ranked;
    for (const HelpArticle &article : m_articles) {
        if (!category.isEmpty() && article.category != category)
            continue;
        int rank = -1;
        if (folded.isEmpty() || folded == article.folded_title)
            rank = 0;
        else if (contains(article.search_title))
            rank = 1;
        else if (contains(article.search_keywords))
            rank = 2;
        else if (contains(article.search_summary))
            rank = 3;
        else if (contains(article.search_body))
            rank = 4;
        if (rank >= 0)
            ranked.emplace_back(rank, &article);
    }
    // Within a rank, articles are ordered by folded title and then by id; ids are unique, so the
    // order is total and repeatable.
    std::sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first < b.first;
        const int titles = a.second->folded_title.compare(b.second->folded_title);
        if (titles != 0)
            return titles < 0;
        return a.second->id < b.second->id;
    });
    std::vector<const HelpArticle *> out;
    out.reserve(ranked.size());
    for (const auto &[rank, article] : ranked)
        out.push_back(article);
    return out;
}

// Leading categories that exist come first, in LEADING_CATEGORIES order; the rest keep the sorted
// order from categories(). Leading and product names are excluded from that second pass so that
// none appears twice.
QStringList ordered_categories(const HelpContent &content)
{
    const QStringList present = content.categories();
    const QSet<QString> lookup(present.begin(), present.end());
    QStringList out;
    for (const QString &leading : LEADING_CATEGORIES)
        if (lookup.contains(leading))
            out << leading;
    for (const QString &each : present)
        if (!LEADING_CATEGORIES.contains(each) && !PRODUCT_SECTIONS.contains(each))
            out << each;
    return out;
}

} // namespace ombrine
