/*
 * Checks that AnchorResolver, given a stored comment and the basis it was made against, finds the
 * commented passage in a QTextDocument and returns it as a cursor selection, or returns nothing.
 * Each test builds the comment with comment_on and the basis with basis_of from the original text.
 * It then either reuses that text or edits it in the document, and reads the cursor through
 * selected. The cases cover unchanged text, text shifted by an insertion or by a surrogate pair,
 * ties between equal matches, overlapping matches and snapshot bases.
 */
#include "reader_integration/anchor_resolver.h"

#include "reader_integration/protocol.h"

#include <QTextDocument>

#include <gtest/gtest.h>

using namespace ombrine;
using namespace ombrine::reader;

namespace {

// A stored comment on [start, end) of `source`, with its 32 characters of context.
Json comment_on(const std::string &source, std::int64_t start, std::int64_t end)
{
    // `before` and `passage` are cut in UTF-16 units, but their UTF-8 byte sizes add up to the
    // byte position where the passage ends, so substr gives the rest of `source` as `after`.
    const std::string before = utf16_slice(source, 0, start);
    const std::string passage = utf16_slice(source, start, end);
    const std::string after = source.substr(before.size() + passage.size());
    return Json { { "selected_text", passage }, { "start_offset", start }, { "end_offset", end },
        { "text_before", std::string(last_code_points(before, CONTEXT_CHARACTERS)) },
        { "text_after", std::string(first_code_points(after, CONTEXT_CHARACTERS)) } };
}

// The hash is taken of the text the comment was made against, so a document whose text differs
// from `source` no longer matches the basis.
AnchorBasis basis_of(const std::string &source, std::int64_t base = 0)
{
    return { base, sha256_hex(source) };
}

struct Selected
{
    int start;
    int end;
    QString text;
};

std::optional<Selected> selected(const std::optional<QTextCursor> &cursor)
{
    if (!cursor)
        return std::nullopt;
    // An anchor equal to selectionEnd means the resolver leaves the cursor's position at the start
    // of the passage.
    EXPECT_EQ(cursor->anchor(), cursor->selectionEnd());
    return Selected { cursor->selectionStart(), cursor->selectionEnd(), cursor->selectedText() };
}

const std::string SOURCE = "She said no.\nThen she said no again, quietly.\nThe door closed.";

TEST(AnchorResolution, UnchangedTextResolvesByOffsetsEvenWithARepeatedQuote)
{
    QTextDocument document(QString::fromStdString(SOURCE));
    AnchorResolver resolver(&document);
    // The second "said no", whose context the first one shares in part.
    const auto found = selected(resolver.resolve(comment_on(SOURCE, 22, 29), basis_of(SOURCE)));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->start, 22);
    EXPECT_EQ(found->text, QStringLiteral("said no"));
}

TEST(AnchorResolution, AfterAnEditTheQuoteIsFoundByItsContext)
{
    const Json comment = comment_on(SOURCE, 18, 29); // "she said no"
    QTextDocument document(QStringLiteral("Prologue.\n") + QString::fromStdString(SOURCE));
    AnchorResolver resolver(&document);
    // The basis still hashes SOURCE, but the document now starts with the ten units of the
    // prologue line, so offset 18 moves to 28.
    const auto found = selected(resolver.resolve(comment, basis_of(SOURCE)));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->start, 28);
    EXPECT_EQ(found->text, QStringLiteral("she said no"));
}

TEST(AnchorResolution, EqualScoresAfterAnEditAreUnresolved)
{
    const std::string source = "x said no y";
    QTextDocument document(QStringLiteral("A said no B\nC said no D"));
    AnchorResolver resolver(&document);
    // Neither occurrence keeps the context: both score 0.
    EXPECT_FALSE(resolver.resolve(comment_on(source, 2, 9), basis_of(source)));
    // Unique context breaks the tie.
    QTextDocument edited(QStringLiteral("A said no B\nx said no D"));
    AnchorResolver again(&edited);
    // In `edited` the occurrence at 14 is preceded by "x ", which matches text_before, while the
    // one at 2 matches neither side of the context.
    const auto found = selected(again.resolve(comment_on(source, 2, 9), basis_of(source)));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->start, 14);
}

TEST(AnchorResolution, AnEmojiBeforeThePassageShiftsItByTwoUnits)
{
    QTextDocument document(QStringLiteral("😀") + QString::fromStdString(SOURCE));
    AnchorResolver resolver(&document);
    // Offsets 50 to 61 are "door closed". The emoji is one code point but two UTF-16 units, so the
    // expected start is 52.
    const auto found = selected(resolver.resolve(comment_on(SOURCE, 50, 61), basis_of(SOURCE)));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->start, 52);
    EXPECT_EQ(found->text, QStringLiteral("door closed"));
}

TEST(AnchorResolution, ShortAndLongQuotesAndOverlaps)
{
    const std::string source = "aaaa b aaaa";
    QTextDocument document(QStringLiteral("aaaaa b aaaa"));
    AnchorResolver resolver(&document);
    // "aaaa" occurs at 0, 1 (overlapping) and 8; only the last follows "aaaa b ".
    const Json long_quote = comment_on(source, 7, 11);
    const auto found = selected(resolver.resolve(long_quote, basis_of(source)));
    ASSERT_TRUE(found);
    // The document has one extra leading 'a', so the third "aaaa" moves from 7 to 8.
    EXPECT_EQ(found->start, 8);
    // Two units: searched without the index.
    const auto short_found = selected(resolver.resolve(comment_on(source, 5, 6), basis_of(source)));
    ASSERT_TRUE(short_found);
    EXPECT_EQ(short_found->text, QStringLiteral("b"));
}

TEST(AnchorResolution, SelectionSnapshotsAddTheirBaseAndStayInsideTheDocument)
{
    QTextDocument document(QString::fromStdString(SOURCE));
    AnchorResolver resolver(&document);
    // The snapshot held "The door closed." from offset 46 of the manuscript.
    const std::string passage = "The door closed.";
    Json comment = comment_on(passage, 4, 8);
    // Base 46 maps the snapshot offsets 4 to 8 onto 50 to 54 of SOURCE, which is "door". Base 60
    // would ask for 64 to 68 in a text of only 62 units.
    const auto found = selected(resolver.resolve(comment, basis_of(SOURCE, 46)));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->text, QStringLiteral("door"));
    EXPECT_FALSE(resolver.resolve(comment, basis_of(SOURCE, 60))); // past the end
    comment["selected_text"] = "nowhere in the text";
    // The hash no longer matches the document and the quote occurs nowhere in it, so nothing is
    // returned.
    EXPECT_FALSE(resolver.resolve(comment, basis_of("other")));
}

} // namespace
