#pragma once

#include "reader_integration/records.h"

#include <QString>
#include <QTextCursor>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QTextDocument;

namespace ombrine::reader {

// Finds reader comments' passages in the live manuscript. GUI thread only: it
// reads the document once when created, so make one per batch of comments
// and drop it when the document changes. When the manuscript is still the one
// the snapshot was made from, the comment's offsets hold; otherwise the quote
// is searched for and the one occurrence whose context matches best wins, and
// a tie leaves the comment unresolved.
class AnchorResolver
{
public:
    explicit AnchorResolver(QTextDocument *document);
    ~AnchorResolver();

    // A cursor whose anchor is at the passage's end and whose position is at
    // its start, or nothing when the passage cannot be located. `comment` is a
    // stored comment record.
    std::optional<QTextCursor> resolve(const Json &comment, const AnchorBasis &basis);

private:
    const std::string &digest();
    std::vector<std::int64_t> occurrences(const QString &quote);
    void build_index();

    QTextDocument *m_document;
    QString m_text;
    std::string m_digest;
    bool m_digest_ready = false;
    // Positions of every run of INDEX_UNITS code units, bucketed by hash, so that
    // thousands of quotes are found without scanning the text for each.
    std::vector<std::uint32_t> m_bucket_starts;
    std::vector<std::uint32_t> m_positions;
    unsigned m_bucket_bits = 0;
};

} // namespace ombrine::reader
