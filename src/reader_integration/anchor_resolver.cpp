/*
 * Locates a reader comment's quoted passage in the manuscript text captured when the resolver is
 * created. When the stored source digest equals the SHA-256 of that text, the offsets shifted by
 * the basis are used directly. Otherwise every occurrence of the quote is scored by whether the
 * stored text before and after it matches. Longer quotes are found through a hash index of every
 * four-code-unit run: a counting sort groups start positions by bucket, and a lookup checks only
 * the positions in the quote's least crowded bucket. The digest and the index are both computed on
 * first need and reused for later comments.
 */
#include "reader_integration/anchor_resolver.h"

#include "reader_integration/protocol.h"

#include <QTextDocument>

#include <limits>

namespace ombrine::reader {

namespace {

// Quotes shorter than this fall back to a linear search.
constexpr qsizetype INDEX_UNITS = 4;

// Packs four UTF-16 code units into 16 bits each, so different runs always give different keys.
// The caller must make sure four units remain at `at`.
std::uint64_t gram(const QChar *at)
{
    std::uint64_t key = 0;
    for (qsizetype i = 0; i < INDEX_UNITS; ++i)
        key = (key << 16) | at[i].unicode();
    return key;
}

// Multiplies the key and keeps the top `bits` bits, giving a bucket in [0, 2^bits).
std::uint32_t bucket_of(std::uint64_t key, unsigned bits)
{
    return std::uint32_t((key * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
}

// A missing or non-string value gives an empty string. An empty quote then has no occurrences, and
// the comment stays unresolved.
QString qtext(const Json &record, const char *key)
{
    const Json *value = member_or_null(record, key);
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

std::optional<std::int64_t> offset(const Json &record, const char *key)
{
    const Json *value = member_or_null(record, key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    return value->get<std::int64_t>();
}

} // namespace

AnchorResolver::AnchorResolver(QTextDocument *document)
    : m_document(document)
    , m_text(document->toPlainText())
{
}

AnchorResolver::~AnchorResolver() = default;

// Computed lazily. m_text never changes after construction, so the cached value stays valid.
const std::string &AnchorResolver::digest()
{
    if (!m_digest_ready) {
        const QByteArray utf8 = m_text.toUtf8();
        m_digest = sha256_hex(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        m_digest_ready = true;
    }
    return m_digest;
}

void AnchorResolver::build_index()
{
    // The number of run start positions: a text of length 10 has 7, and a text shorter than four
    // units has none.
    const qsizetype count = m_text.size() >= INDEX_UNITS ? m_text.size() - INDEX_UNITS + 1 : 0;
    // At least 2^10 buckets, doubling until there are no fewer buckets than runs, up to 2^24. For
    // example, 5000 runs give 13 bits, which is 8192 buckets.
    m_bucket_bits = 10;
    while ((qsizetype(1) << m_bucket_bits) < count && m_bucket_bits < 24)
        ++m_bucket_bits;
    const std::size_t buckets = std::size_t(1) << m_bucket_bits;
    m_bucket_starts.assign(buckets + 1, 0);
    const QChar *data = m_text.constData();
    for (qsizetype p = 0; p < count; ++p)
        ++m_bucket_starts[bucket_of(gram(data + p), m_bucket_bits) + 1];
    for (std::size_t b = 0; b < buckets; ++b)
        m_bucket_starts[b + 1] += m_bucket_starts[b];
    m_positions.assign(std::size_t(count), 0);
    // Per-bucket write cursors. Because p rises, positions within each bucket end up in ascending
    // order.
    std::vector<std::uint32_t> fill(m_bucket_starts.begin(), m_bucket_starts.end() - 1);
    for (qsizetype p = 0; p < count; ++p)
        m_positions[fill[bucket_of(gram(data + p), m_bucket_bits)]++] = std::uint32_t(p);
}

std::vector<std::int64_t> AnchorResolver::occurrences(const QString &quote)
{
    std::vector<std::int64_t> found;
    const qsizetype length = quote.size();
    if (length == 0 || length > m_text.size())
        return found;
    if (length < INDEX_UNITS) {
        // Overlapping matches count: the next search starts one unit on.
        for (qsizetype at = m_text.indexOf(quote); at >= 0; at = m_text.indexOf(quote, at + 1))
            found.push_back(at);
        return found;
    }
    // Both vectors are empty only before the first build. Afterwards m_bucket_starts always holds
    // at least 1025 entries.
    if (m_positions.empty() && m_bucket_starts.empty())
        build_index();
    // Look the quote up by its rarest run, then confirm each candidate.
    std::uint32_t best_bucket = 0;
    qsizetype best_shift = 0;
    std::uint32_t best_size = std::numeric_limits<std::uint32_t>::max();
    // Picks the quote offset whose run has the fewest indexed positions, keeping the earliest on
    // ties. An empty bucket proves the quote cannot occur.
    for (qsizetype shift = 0; shift + INDEX_UNITS <= length; ++shift) {
        const std::uint32_t bucket = bucket_of(gram(quote.constData() + shift), m_bucket_bits);
        const std::uint32_t size = m_bucket_starts[bucket + 1] - m_bucket_starts[bucket];
        if (size < best_size) {
            best_size = size;
            best_bucket = bucket;
            best_shift = shift;
            if (size == 0)
                return found;
        }
    }
    const QStringView text(m_text);
    for (std::uint32_t k = m_bucket_starts[best_bucket]; k < m_bucket_starts[best_bucket + 1]; ++k) {
        // Moves back from the run's position to where the quote would start. The full comparison
        // is still needed because different runs can share a bucket.
        const qsizetype start = qsizetype(m_positions[k]) - best_shift;
        if (start < 0 || start + length > m_text.size())
            continue;
        if (text.sliced(start, length) == quote)
            found.push_back(start);
    }
    return found;
}

std::optional<QTextCursor> AnchorResolver::resolve(const Json &comment, const AnchorBasis &basis)
{
    const QString quote = qtext(comment, "selected_text");
    const std::optional<std::int64_t> start_offset = offset(comment, "start_offset");
    const std::optional<std::int64_t> end_offset = offset(comment, "end_offset");
    if (!start_offset || !end_offset)
        return std::nullopt;
    std::int64_t start = basis.base + *start_offset;
    std::int64_t end = basis.base + *end_offset;

    // The digest stands for the snapshot's source, so no source needs loading.
    if (basis.source_digest != digest()) {
        const QString before = qtext(comment, "text_before");
        const QString after = qtext(comment, "text_after");
        const QStringView text(m_text);
        int best_score = -1;
        int best_count = 0;
        std::int64_t best = -1;
        // Each occurrence scores 0 to 2, and an empty context adds nothing. If one occurrence
        // scores 2 and the others score less, it wins; two occurrences at 2 count as a tie.
        for (std::int64_t at : occurrences(quote)) {
            int score = 0;
            if (!before.isEmpty() && text.first(at).endsWith(before))
                ++score;
            if (!after.isEmpty() && text.sliced(at + quote.size()).startsWith(after))
                ++score;
            if (score > best_score) {
                best_score = score;
                best_count = 1;
                best = at;
            } else if (score == best_score) {
                ++best_count;
            }
        }
        if (best < 0 || best_count > 1)
            return std::nullopt;
        start = best;
        end = best + quote.size();
    }
    // Rejects empty or reversed ranges, and an end that reaches the document's character count,
    // which is one more than the plain text's length.
    if (start < 0 || start >= end || end >= m_document->characterCount())
        return std::nullopt;
    QTextCursor cursor(m_document);
    // Setting the end first and then the start with KeepAnchor leaves the anchor at the end and
    // the position at the start.
    cursor.setPosition(int(end));
    cursor.setPosition(int(start), QTextCursor::KeepAnchor);
    return cursor;
}

} // namespace ombrine::reader
