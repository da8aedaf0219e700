/*
 * Checks two things: which spans of text are put forward for spell checking, and how the spelling
 * dictionary answers, suggests, ignores and stores words. The span cases are plain data fed to
 * checked_words through checked_of. The dictionary tests each build one or more SpellingDictionary
 * objects over a fresh temporary directory, so every instance in a test shares one personal word
 * file. They then read that file back byte for byte to check what add, merge_personal and failed
 * or refused writes leave on disk.
 */
#include "analysis/checked_words.h"
#include "analysis/spelling_dictionary.h"
#include "common/errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace ombrine;
using namespace Qt::StringLiterals;

namespace {

// Turns each span into its substring with mid(start, end - start), so a failing case prints the
// words themselves rather than UTF-16 offsets; end is exclusive.
QStringList checked_of(const QString &text)
{
    QStringList words;
    for (const WordSpan &span : checked_words(text))
        words << text.mid(span.start, span.end - span.start);
    return words;
}

// name becomes the test's suffix through the naming lambda, so it must stay a valid identifier and
// unique within the suite.
struct CheckedCase
{
    const char *name;
    QString text;
    QStringList words;
};

class CheckedWords : public ::testing::TestWithParam<CheckedCase>
{
};

} // namespace

TEST_P(CheckedWords, AreExactlyThese)
{
    EXPECT_EQ(checked_of(GetParam().text), GetParam().words);
}

// Soft hyphens and apostrophes between letters stay inside a word, while a hyphen splits it. A
// trailing curly apostrophe, a joiner followed by a digit and a lone high surrogate all end the
// word without being part of it. Any letter run touching a digit, even through a joined tail as in
// KX9T's, yields no span at all.
INSTANTIATE_TEST_SUITE_P(Cases, CheckedWords,
    ::testing::Values(CheckedCase { "Plain", u"The cat, sat."_s, { u"The"_s, u"cat"_s, u"sat"_s } },
        // Letter runs touching a digit are codes, not words to mark (issue 26).
        CheckedCase { "DigitsInside", u"KX9T and Qzv42b"_s, { u"and"_s } },
        CheckedCase { "DigitsAtEitherEnd", u"2nd A4 x² 42"_s, {} },
        CheckedCase { "Underscore", u"file_name is"_s, { u"is"_s } },
        CheckedCase { "SoftHyphenJoins", u"won\u00adder\u00adful"_s, { u"won\u00adder\u00adful"_s } },
        CheckedCase { "StraightApostrophe", u"don't"_s, { u"don't"_s } },
        CheckedCase { "CurlyApostrophe", u"it’s hers’"_s, { u"it’s"_s, u"hers"_s } },
        CheckedCase { "HyphenatedCompoundPartByPart", u"well-known"_s, { u"well"_s, u"known"_s } },
        CheckedCase { "JoinerBeforeADigit", u"rock'9 x"_s, { u"rock"_s, u"x"_s } },
        CheckedCase { "CodeWithJoinedTail", u"KX9T's"_s, {} },
        CheckedCase { "CombiningMarkStaysInTheWord", u"cafe\u0301 au"_s, { u"cafe\u0301"_s, u"au"_s } },
        CheckedCase { "LetterOutsideTheBasicPlane", u"𝒜bc de"_s, { u"𝒜bc"_s, u"de"_s } },
        CheckedCase { "HalfASurrogatePair", u"ab"_s + QChar(0xD835) + u"cd"_s, { u"ab"_s, u"cd"_s } }),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

// Each test gets its own QTemporaryDir, so personal files never leak between tests; dictionary()
// may be called several times to model separate documents over the same data location.
class Spelling : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString personal() const { return dir.filePath(SpellingDictionary::PERSONAL_FILE); }
    std::unique_ptr<SpellingDictionary> dictionary() { return std::make_unique<SpellingDictionary>(dir.path()); }
    // Returns an empty array both when the file is missing and when it is empty, so tests that
    // must tell these apart use QFile::exists instead.
    QByteArray stored() const
    {
        QFile file(personal());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

struct WordCase
{
    const char *name;
    QString word;
    bool misspelled;
};

class Misspelled : public Spelling, public ::testing::WithParamInterface<WordCase>
{
};

} // namespace

// Asking twice covers both the first lookup and the repeat answer for the same word.
TEST_P(Misspelled, AnswersForTheWordAsWritten)
{
    auto checker = dictionary();
    EXPECT_EQ(checker->misspelled(GetParam().word), GetParam().misspelled);
    // The second answer comes from the cache and must agree.
    EXPECT_EQ(checker->misspelled(GetParam().word), GetParam().misspelled);
}

// Case is folded and soft hyphens are dropped before lookup. Words touching a digit, the empty
// string and a string containing a hyphen all answer false. The length limit is exactly 64 UTF-16
// units: 64 q's are judged and misspelled, while 65 are not judged at all and so answer false.
INSTANTIATE_TEST_SUITE_P(Cases, Misspelled,
    ::testing::Values(WordCase { "Correct", u"house"_s, false }, WordCase { "Wrong", u"hosue"_s, true },
        WordCase { "Capitalised", u"House"_s, false }, WordCase { "Capitals", u"HOUSE"_s, false },
        WordCase { "WrongInCapitals", u"HOSUE"_s, true }, WordCase { "SoftHyphensRemoved", u"ho\u00aduse"_s, false },
        WordCase { "StraightContraction", u"doesn't"_s, false }, WordCase { "CurlyContraction", u"doesn’t"_s, false },
        WordCase { "WrongCurlyContraction", u"dosen’t"_s, true }, WordCase { "SerialNumber", u"KX9T"_s, false },
        WordCase { "DigitsAfter", u"Qzv42b"_s, false },
        WordCase { "HyphenatedPhraseAsAWhole", u"hosue-hosue"_s, false }, WordCase { "Empty", QString(), false },
        WordCase { "Overlong", QString(65, u'q'), false }, WordCase { "LongestChecked", QString(64, u'q'), true }),
    [](const auto &info) { return std::string(info.param.name); });

// The correction must appear among at most MAX_SUGGESTIONS entries; strings that misspelled()
// would not judge, overlong ones or ones with digits, get no suggestions.
TEST_F(Spelling, SuggestionsAreFewAndContainTheCorrection)
{
    auto checker = dictionary();
    const QStringList found = checker->suggestions(u"hosue"_s);
    EXPECT_LE(found.size(), SpellingDictionary::MAX_SUGGESTIONS);
    EXPECT_TRUE(found.contains(u"house"_s)) << found.join(u", "_s).toStdString();
    // A curly apostrophe typed by the writer stays curly in what is offered.
    const QStringList curly = checker->suggestions(u"dosen’t"_s);
    EXPECT_TRUE(curly.contains(u"doesn’t"_s)) << curly.join(u", "_s).toStdString();
    EXPECT_TRUE(checker->suggestions(QString(65, u'q')).isEmpty());
    EXPECT_TRUE(checker->suggestions(u"KX9T"_s).isEmpty());
}

// FAIL() is reached only if construction does not throw; the message must name the requested
// language so the user can see which dictionary is absent.
TEST_F(Spelling, ADictionaryThatIsNotInstalledIsRefusedWithTheReason)
{
    try {
        SpellingDictionary missing(dir.path(), u"zz_ZZ"_s);
        FAIL() << "constructed without a dictionary";
    } catch (const UserError &error) {
        EXPECT_TRUE(error.message().contains(u"zz_ZZ"_s)) << error.what();
    }
}

TEST_F(Spelling, IgnoredWordsAreForgottenWhenCleared)
{
    auto checker = dictionary();
    checker->ignore(u"Hosue"_s);
    EXPECT_FALSE(checker->misspelled(u"hosue"_s));
    EXPECT_FALSE(checker->misspelled(u"HO\u00adSUE"_s));
    checker->clear_ignored();
    EXPECT_TRUE(checker->misspelled(u"hosue"_s));
    EXPECT_FALSE(QFile::exists(personal())); // ignoring never writes
}

// Two instances stand for two open documents. add writes the folded form (lower case, soft hyphen
// removed) in sorted order with a newline after every word. The other instance keeps its loaded
// set until merge_personal is called. Its own later add still keeps the first instance's words, so
// the file is re-read before it is rewritten. Strings containing digits are refused with
// UserError.
TEST_F(Spelling, AnAddedWordIsStoredFoldedAndSortedAndReachesOtherDocumentsOnTheirNextLook)
{
    auto first = dictionary();
    auto second = dictionary();
    EXPECT_TRUE(second->misspelled(u"Zorblat"_s));
    first->add(u"Zorb\u00adlat"_s);
    first->add(u"Aquilonne"_s);
    EXPECT_FALSE(first->misspelled(u"ZORBLAT"_s));
    EXPECT_EQ(stored(), QByteArray("aquilonne\nzorblat\n"));
    EXPECT_TRUE(second->misspelled(u"Zorblat"_s)); // not yet looked
    second->merge_personal();
    EXPECT_FALSE(second->misspelled(u"Zorblat"_s));
    // The second document adds its own word without dropping the first's.
    second->add(u"Brindlewick"_s);
    EXPECT_EQ(stored(), QByteArray("aquilonne\nbrindlewick\nzorblat\n"));
    EXPECT_THROW(second->add(u"KX9T"_s), UserError);
}

// Each thread adds 26 distinct words such as "zibaquor" or "vokzquor" through its own instance.
// The file must end with all 52 lines and no duplicates or losses. The directory must hold only
// that one file, hidden ones included, so no temporary or lock file is left behind.
TEST_F(Spelling, TwoWritersAddingAtOnceKeepEveryWord)
{
    auto first = dictionary();
    auto second = dictionary();
    auto words = [](const QString &prefix) {
        QStringList list;
        for (char16_t letter = u'a'; letter <= u'z'; ++letter)
            list << prefix + QChar(letter) + u"quor"_s;
        return list;
    };
    const QStringList left = words(u"zib"_s), right = words(u"vok"_s);
    std::thread one([&] {
        for (const QString &word : left)
            first->add(word);
    });
    std::thread two([&] {
        for (const QString &word : right)
            second->add(word);
    });
    one.join();
    two.join();
    const QStringList lines = QString::fromUtf8(stored()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), left.size() + right.size());
    for (const QString &word : left + right)
        EXPECT_TRUE(lines.contains(word)) << word.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() == 1)
        << QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).join(u" "_s).toStdString();
}

// The dictionary's data location is a regular file, not a directory, so writing the personal file
// inside it must fail.
TEST_F(Spelling, AFailedWriteIsReportedAndTheWordStaysUnknown)
{
    // The data location is a file, so no dictionary can be written there.
    const QString blocked = dir.filePath(u"blocked"_s);
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    SpellingDictionary checker(blocked);
    // After the throw the word must still be misspelled, so a failed write leaves the in-memory
    // word set unchanged.
    EXPECT_THROW(checker.add(u"Zorblat"_s), UserError);
    EXPECT_TRUE(checker.misspelled(u"Zorblat"_s));
}

// The file mixes a CRLF line, blank and whitespace-only lines, invalid UTF-8, a 5000-byte line, a
// code, a hyphenated word, a padded capitalised word and a truncated multi-byte sequence with no
// final newline. Only lines that trim and fold to valid single words survive loading.
TEST_F(Spelling, ABrokenPersonalDictionaryYieldsOnlyItsWords)
{
    QFile file(personal());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("zorblat\r\n\n   \n\xff\xfe broken\n" + QByteArray(5000, 'q')
        + "\nKX9T\nwell-known\n  Quillion  \n"
          "qu\xc3");
    file.close();
    auto checker = dictionary();
    EXPECT_FALSE(checker->misspelled(u"zorblat"_s));
    EXPECT_FALSE(checker->misspelled(u"quillion"_s));
    // "broken" is a dictionary word, so this passes whether or not its invalid line was dropped.
    EXPECT_TRUE(checker->misspelled(u"broken"_s) == false); // a real word either way
    // in_personal folds case like misspelled does, so "Quillion" matches the stored "quillion".
    EXPECT_TRUE(checker->in_personal(u"Quillion"_s));
    EXPECT_FALSE(checker->in_personal(u"well-known"_s));
    EXPECT_FALSE(checker->in_personal(QString(5000, u'q')));
    // Adding rewrites it with the words it held, sorted, and nothing else.
    checker->add(u"Brindlewick"_s);
    // The rewrite keeps only the three valid words, so the invalid lines are dropped rather than
    // carried over.
    EXPECT_EQ(stored(), QByteArray("brindlewick\nquillion\nzorblat\n"));
}

TEST_F(Spelling, AVeryLargePersonalDictionaryIsReadOnlyInPartAndNeverRewritten)
{
    QByteArray huge;
    // Words are "zorb" followed by i's base-26 digits, least significant first (i=0 gives "zorb",
    // i=27 gives "zorbbb"). The loop stops as soon as the file is larger than PERSONAL_READ_CAP
    // bytes.
    for (int i = 0; huge.size() <= SpellingDictionary::PERSONAL_READ_CAP; ++i) {
        QByteArray word = "zorb";
        for (int rest = i; rest > 0; rest /= 26)
            word += char('a' + rest % 26);
        huge += word + "\n";
    }
    QFile file(personal());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(huge);
    file.close();
    auto checker = dictionary();
    EXPECT_TRUE(checker->in_personal(u"zorb"_s)); // the first line
    // A file beyond the cap is read only in part, so add refuses with UserError instead of
    // rewriting it with a partial word list; the bytes on disk must stay identical.
    EXPECT_THROW(checker->add(u"Brindlewick"_s), UserError);
    EXPECT_EQ(stored(), huge);
}
