/*
 * Compares two versions of a project paragraph by paragraph. compare pairs blocks by their ids,
 * then diffs each paired text on word, space and punctuation tokens. It labels every paragraph
 * with the chapter, prologue or part heading above it and counts changed rows and words per
 * section. render turns the resulting Comparison into three escaped HTML pages that share row and
 * change anchors. summary condenses the same Comparison into three lines of totals.
 */
#include "history/comparison.h"

#include "history/views.h"

#include "common/words.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace ombrine::history {

namespace {

// A trimmed paragraph longer than this is treated as prose and never as a heading.
constexpr qsizetype MAX_LABEL_LENGTH = 120;
// Past this many tokens the matcher ignores very frequent tokens as anchors.
constexpr std::size_t JUNK_THRESHOLD = 2000;

const QSet<QString> &number_words()
{
    // Built once on first call, because a function-local static is initialised only once.
    static const QSet<QString> words = [] {
        QSet<QString> out;
        for (const char *word : { "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten",
                 "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen",
                 "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety", "hundred", "first",
                 "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth", "ninth", "tenth", "eleventh",
                 "twelfth", "thirteenth", "fourteenth", "fifteenth", "sixteenth", "seventeenth", "eighteenth",
                 "nineteenth", "twentieth", "thirtieth", "fortieth", "fiftieth", "last", "final" })
            out.insert(QString::fromLatin1(word));
        return out;
    }();
    return words;
}

// "Part" heads a section only before a number or a name: "Part Two", "Part 3",
// "Part iv", "PART ONE", but not "Part of me wanted to stay."
bool numbers_a_part(const QString &word)
{
    // Strips leading and trailing characters that are neither letters nor digits, so "Two:"
    // becomes "Two" and "(3)" becomes "3".
    static const QRegularExpression edges(QStringLiteral("^[^\\p{L}\\p{N}]+|[^\\p{L}\\p{N}]+$"));
    QString bare = word;
    bare.remove(edges);
    if (bare.isEmpty())
        return false;
    // A digit or a capital first letter accepts "3", "Two" and "IV". A lowercase word such as "of"
    // goes on to the checks below.
    if (bare.front().isDigit() || bare.front().isUpper())
        return true;
    // Lowercase Roman numerals only, for example "iv" or "xii". Uppercase ones were already
    // accepted above. The pattern would also match an empty string, but bare is never empty here.
    static const QRegularExpression roman(QStringLiteral("^m{0,3}(cm|cd|d?c{0,3})(xc|xl|l?x{0,3})(ix|iv|v?i{0,3})$"));
    if (roman.match(bare).hasMatch())
        return true;
    // Only the part before the first hyphen is looked up, so "twenty-first" is checked as
    // "twenty".
    return number_words().contains(bare.section(QLatin1Char('-'), 0, 0));
}

// Scene breaks compare as "* * *", so an added or removed break shows up as text rather than as an
// empty paragraph.
QString comparable_text(const Json &block)
{
    const Json *type = member_or_null(block, "type");
    if (type && type->is_string() && type->get_ref<const std::string &>() == "sceneBreak")
        return QStringLiteral("* * *");
    return block_text(block);
}

std::vector<QString> labels_of(const std::vector<QString> &texts)
{
    // Each paragraph gets the label of the nearest heading at or above it. For ["a", "Chapter 1",
    // "b"] the result is [OPENING_SECTION, "Chapter 1", "Chapter 1"].
    std::vector<QString> out;
    out.reserve(texts.size());
    QString current = QLatin1String(OPENING_SECTION);
    for (const QString &text : texts) {
        if (auto label = section_label(text))
            current = *label;
        out.push_back(current);
    }
    return out;
}

std::vector<QString> tokens(const QString &text)
{
    // The three alternatives together cover every character, so joining the tokens rebuilds the
    // text exactly. "Hi, you" splits into "Hi", ",", " " and "you".
    static const QRegularExpression pattern(
        QStringLiteral("\\s+|\\w+|[^\\w\\s]"), QRegularExpression::UseUnicodePropertiesOption);
    std::vector<QString> out;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        out.push_back(it.next().captured());
    return out;
}

// Joins the half-open range [from, to) of pieces.
QString joined(const std::vector<QString> &pieces, int from, int to)
{
    QString out;
    for (int i = from; i < to; ++i)
        out += pieces[std::size_t(i)];
    return out;
}

// Maps labels to SectionInfo while keeping first-insertion order. operator[] adds a default entry
// for an unknown label. take moves the list out and leaves the index unchanged, so compare calls
// it only after its last lookup.
class Sections
{
public:
    SectionInfo &operator[](const QString &label)
    {
        const auto found = m_index.constFind(label);
        if (found != m_index.constEnd())
            return m_list[std::size_t(*found)].second;
        m_index.insert(label, int(m_list.size()));
        m_list.emplace_back(label, SectionInfo {});
        return m_list.back().second;
    }
    std::vector<std::pair<QString, SectionInfo>> take() { return std::move(m_list); }

private:
    QHash<QString, int> m_index;
    std::vector<std::pair<QString, SectionInfo>> m_list;
};

bool layout_differs(const Project &older, const Project &newer)
{
    // A key missing from both settings reads as null on both sides and counts as unchanged.
    for (const char *key : LAYOUT) {
        if (value_or(older.settings, key, Json()) != value_or(newer.settings, key, Json()))
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> section_label(const QString &block_text)
{
    // Accepts "Chapter 3", "Prologue: Home", "Part Two" and "PART iv". It rejects a bare
    // "Chapter", "Chapters of life" (no space after "chapter") and "Part of me".
    const QString text = block_text.trimmed();
    if (text.isEmpty() || text.size() > MAX_LABEL_LENGTH)
        return std::nullopt;
    static const QRegularExpression chapter(
        QStringLiteral("^chapter\\s+\\S"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression framing(QStringLiteral("^(prologue|epilogue)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression part(QStringLiteral("^part\\s+(\\S+)"), QRegularExpression::CaseInsensitiveOption);
    if (chapter.match(text).hasMatch() || framing.match(text).hasMatch())
        return text;
    if (const auto match = part.match(text); match.hasMatch() && numbers_a_part(match.captured(1)))
        return text;
    return std::nullopt;
}

// Builds one row for each aligned pair of paragraphs, in opcode order, and tallies words and
// per-section changes as it goes.
Comparison compare(const Project &older, const Project &newer)
{
    Comparison result;
    std::vector<QString> old_texts, new_texts;
    old_texts.reserve(older.blocks.size());
    new_texts.reserve(newer.blocks.size());
    for (const Json &block : older.blocks)
        old_texts.push_back(comparable_text(block));
    for (const Json &block : newer.blocks)
        new_texts.push_back(comparable_text(block));
    const std::vector<QString> old_labels = labels_of(old_texts);
    const std::vector<QString> new_labels = labels_of(new_texts);
    // Registers every label of both versions before any row is built. Section order is therefore
    // first appearance, with the older version's labels first.
    Sections sections;
    for (const QString &label : old_labels)
        sections[label];
    for (const QString &label : new_labels)
        sections[label];

    // A block without a string id pairs under an empty id, so such blocks can still be matched
    // with each other.
    auto ids = [](const Project &project) {
        std::vector<std::string> out;
        out.reserve(project.blocks.size());
        for (const Json &block : project.blocks) {
            const Json *id = member_or_null(block, "id");
            out.push_back(id && id->is_string() ? id->get<std::string>() : std::string());
        }
        return out;
    };

    for (const Opcode &op : opcodes(ids(older), ids(newer), false)) {
        // Rows pair positions up to the longer side of the opcode. A replace of 2 old blocks by 3
        // new ones gives 3 rows, and the third has i = -1, so it is shown as added.
        const int span = std::max(op.i2 - op.i1, op.j2 - op.j1);
        for (int k = 0; k < span; ++k) {
            const int i = op.i1 + k < op.i2 ? op.i1 + k : -1;
            const int j = op.j1 + k < op.j2 ? op.j1 + k : -1;
            const QString old_text = i >= 0 ? old_texts[std::size_t(i)] : QString();
            const QString new_text = j >= 0 ? new_texts[std::size_t(j)] : QString();
            ComparisonRow row;
            const bool texts_differ = old_text != new_text;
            // Marked only when both sides exist and their texts are equal but their block views
            // differ.
            row.formatting = i >= 0 && j >= 0 && !texts_differ
                && !same_block_view(older.blocks[std::size_t(i)], newer.blocks[std::size_t(j)]);
            // A row that exists on one side only counts as changed even when its text is empty.
            const bool changed = texts_differ || row.formatting || i < 0 || j < 0;
            if (!texts_differ) {
                row.parts.push_back({ Operation::Equal, old_text, new_text });
            } else {
                const std::vector<QString> a = tokens(old_text);
                const std::vector<QString> b = tokens(new_text);
                // Junk heuristics apply only when the longer side has more than 2000 tokens. Below
                // that every token can anchor a match.
                const bool autojunk = std::max(a.size(), b.size()) > JUNK_THRESHOLD;
                for (const Opcode &piece : opcodes(a, b, autojunk)) {
                    ComparisonPart part { piece.operation, joined(a, piece.i1, piece.i2),
                        joined(b, piece.j1, piece.j2) };
                    // Only unequal parts add to the word tallies. A replace counts its old words
                    // as removed and its new words as added.
                    if (part.operation != Operation::Equal) {
                        result.removed += count_words(part.old_text);
                        result.added += count_words(part.new_text);
                    }
                    row.parts.push_back(std::move(part));
                }
            }
            // A row is filed under its label in the newer version. An old-only row uses its label
            // in the older version.
            row.chapter = j >= 0 ? new_labels[std::size_t(j)] : old_labels[std::size_t(i)];
            const int index = int(result.rows.size());
            if (changed) {
                row.change = result.changed++;
                // Section weight is the full word count of both sides of the row, not just the
                // tokens that changed.
                const std::int64_t words = count_words(old_text) + count_words(new_text);
                QStringList touched;
                if (i >= 0)
                    touched << old_labels[std::size_t(i)];
                // A paragraph that moves from one section to another counts as a change in both.
                // When both sides have the same label it is counted once.
                if (j >= 0 && !touched.contains(new_labels[std::size_t(j)]))
                    touched << new_labels[std::size_t(j)];
                for (const QString &label : touched) {
                    SectionInfo &section = sections[label];
                    ++section.changed;
                    section.words += words;
                    if (!section.anchor)
                        section.anchor = index;
                }
            }
            // A section's anchor ends up on the first row that either belongs to it or touches it
            // through a change, whichever comes first.
            SectionInfo &own = sections[row.chapter];
            if (!own.anchor)
                own.anchor = index;
            result.rows.push_back(std::move(row));
        }
    }
    result.chapters = sections.take();
    // The totals are counted over the whole texts, independently of the approximate added and
    // removed tallies.
    result.original = count_words(text(older));
    result.current = count_words(text(newer));
    result.layout = layout_differs(older, newer);
    return result;
}

// Writes three pages in one pass over the rows. The inline page shows deletions and additions
// together, earlier shows only deletions, and later shows only additions.
RenderedComparison render(
    const Comparison &result, const QColor &accent, const QColor &foreground, const QColor &background)
{
    const QString colour = accent.name();
    const QString deletion = QStringLiteral("<span style=\"color:%1;text-decoration:line-through\">").arg(colour);
    const QString addition
        = QStringLiteral("<span style=\"color:%1;font-weight:bold;text-decoration:underline\">").arg(colour);
    const QString close = QStringLiteral("</span>");
    const QString formatting = QStringLiteral("<em> [Formatting changed]</em>");
    const QString head = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                                        "<body style=\"color:%1;background-color:%2\">\n")
                             .arg(foreground.name(), background.name());
    RenderedComparison pages { head, head, head };
    QString inline_text, earlier_text, later_text;
    // pre-wrap keeps runs of spaces, and an empty paragraph gets &nbsp; so it still takes up a
    // line.
    auto paragraph = [](QString &page, const QString &anchors, const QString &text) {
        page += QStringLiteral("<p style=\"white-space:pre-wrap\">");
        page += anchors;
        page += text.isEmpty() ? QStringLiteral("&nbsp;") : text;
        page += QStringLiteral("</p>\n");
    };
    for (std::size_t index = 0; index < result.rows.size(); ++index) {
        const ComparisonRow &row = result.rows[index];
        // All three pages carry the same "row<n>" anchor, and changed rows also carry "change<n>",
        // where n is the row's position among changed rows. A jump therefore lands on the same
        // paragraph on every page.
        QString anchors = QStringLiteral("<a name=\"row%1\"></a>").arg(index);
        if (row.change)
            anchors += QStringLiteral("<a name=\"change%1\"></a>").arg(*row.change);
        inline_text.clear();
        earlier_text.clear();
        later_text.clear();
        for (const ComparisonPart &part : row.parts) {
            const QString old_text = part.old_text.toHtmlEscaped();
            const QString new_text = part.new_text.toHtmlEscaped();
            // Equal text goes to all three pages. Earlier takes the old side, inline and later
            // take the new side.
            if (part.operation == Operation::Equal) {
                inline_text += new_text;
                later_text += new_text;
                earlier_text += old_text;
                continue;
            }
            // A replace part puts its struck old text before its added new text on the inline
            // page.
            if (!old_text.isEmpty()) {
                const QString struck = deletion + old_text + close;
                inline_text += struck;
                earlier_text += struck;
            }
            if (!new_text.isEmpty()) {
                const QString added = addition + new_text + close;
                inline_text += added;
                later_text += added;
            }
        }
        // The note is added on every page, because the change is not visible in the text itself.
        if (row.formatting) {
            inline_text += formatting;
            earlier_text += formatting;
            later_text += formatting;
        }
        paragraph(pages.inline_page, anchors, inline_text);
        paragraph(pages.earlier, anchors, earlier_text);
        paragraph(pages.later, anchors, later_text);
    }
    const QString tail = QStringLiteral("</body></html>\n");
    pages.inline_page += tail;
    pages.earlier += tail;
    pages.later += tail;
    return pages;
}

QStringList summary(const Comparison &result)
{
    // Counts sections with at least one changed row, out of all sections found in either version.
    int affected = 0;
    for (const auto &[label, section] : result.chapters)
        affected += section.changed > 0 ? 1 : 0;
    QString notes = QStringLiteral("Additions are bold and underlined; deletions are struck through. Section labels "
                                   "are inferred from chapter titles.");
    if (result.layout)
        notes += QStringLiteral(" Page formatting changed.");
    return {
        QStringLiteral("Original %1 → Current/later %2 words · Net %3")
            .arg(with_thousands(result.original), with_thousands(result.current),
                signed_thousands(result.current - result.original)),
        QStringLiteral("Added approximately %1 · Removed approximately %2 · Changed paragraph pairs %3 · Sections "
                       "affected %4/%5")
            .arg(with_thousands(result.added), with_thousands(result.removed), with_thousands(result.changed),
                with_thousands(affected), with_thousands(qsizetype(result.chapters.size()))),
        notes,
    };
}

} // namespace ombrine::history
