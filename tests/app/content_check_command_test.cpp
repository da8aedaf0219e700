// --check-content and --check-lexicon, run as the writer runs them.

#include "../publishing/manuscripts.h"
#include "program_run.h"

#include "common/atomic_file.h"
#include "model/manuscript_hooks.h"
#include "model/mapping.h"
#include "model/package.h"

#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace ombrine {
namespace {

using test::run_program;

// Saves the project in package form as book.omd inside the temporary directory and returns its
// path. Each call rewrites the same name, so a test holds one book at a time.
QString saved(const QTemporaryDir &dir, const Project &project)
{
    const QString path = dir.filePath(QStringLiteral("book.omd"));
    write_file_atomically(path, package_bytes(project));
    return path;
}

// Writes the given bytes unchanged as lexicon.json. The content need not be valid, so tests can
// feed a broken lexicon to the command.
QString lexicon_file(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(QStringLiteral("lexicon.json"));
    write_file_atomically(path, content);
    return path;
}

// Runs the real command on a saved book and checks each reported offset against the text the
// editor would build from the same project.
TEST(CheckContentCommand, OffsetsLandOnTheWordsAcrossParagraphsAndSpecialSpaces)
{
    QTemporaryDir dir;
    // A finding across a paragraph break, one after a no-break space, one after an emoji.
    const std::string filler = "The lamps along the harbour wall came on one by one, as if someone were walking "
                               "ahead of her with a taper, and she followed them home past the shuttered shops.";
    // "Years of domestic" and "violence had passed." are separate blocks, so the first finding
    // crosses a paragraph break. The filler paragraphs keep the findings apart, so none shares its
    // neighbours' context.
    const Project project = test::manuscript({ "# Chapter 1", "Years of domestic", "violence had passed.", filler,
        "It was a hate\u00a0crime.", filler, "😀 After the funeral the house was quiet.", filler, filler,
        "The lake was a dead end.", "Her coffin was plain." });
    const QString book = saved(dir, project);

    const auto run = run_program({ QStringLiteral("--check-content"), book });
    // Across these tests the exit code tells the cases apart: 0 means no findings, 1 an unreadable
    // book or lexicon, 2 a misused command line, and 3 findings or failed lexicon cases.
    ASSERT_EQ(run.code, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    const Json result = Json::parse(run.out.toStdString());

    // Builds the same QTextDocument the editor would build, so start and end are checked as
    // offsets in its plain text, counted in UTF-16 units.
    QTextDocument document;
    populate(document, project, manuscript_hooks());
    const QString text = document.toPlainText();
    std::vector<std::string> matched;
    for (const Json &finding : result["findings"]) {
        const int start = finding["start"];
        const int end = finding["end"];
        // QTextDocument::toPlainText turns a paragraph break into "\n" and a no-break space into a
        // plain space. That is why the expected matches read "domestic\nviolence" and "hate
        // crime".
        EXPECT_EQ(text.mid(start, end - start).toStdString(), finding["matchedText"]);
        matched.push_back(finding["matchedText"]);
    }
    EXPECT_EQ(matched, (std::vector<std::string> { "domestic\nviolence", "hate crime", "funeral" }))
        << "the dead end excludes the coffin nearby";
    EXPECT_EQ(result["counts"], Json({ { "abuse", 1 }, { "death_grief", 1 }, { "discrimination", 1 } }));
    // The emoji before "funeral" is a surrogate pair: two UTF-16 units but one code point. So the
    // UTF-16 start runs one past codePointStart.
    EXPECT_EQ(result["findings"][2]["start"].get<int>(), result["findings"][2]["codePointStart"].get<int>() + 1);
    EXPECT_EQ(result["youthReviewRequired"], true);
}

// A book with nothing to report exits with 0 and still prints JSON, with totalFindings at 0.
TEST(CheckContentCommand, CleanBookExitsZero)
{
    QTemporaryDir dir;
    const auto run = run_program(
        { QStringLiteral("--check-content"), saved(dir, test::manuscript({ "The lamps came on one by one." })) });
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(Json::parse(run.out.toStdString())["totalFindings"], 0);
}

TEST(CheckContentCommand, UnreadableLexiconOrBookIsReportedInPlainWords)
{
    QTemporaryDir dir;
    const QString book = saved(dir, test::manuscript({ "Quiet." }));
    // "[]" is valid JSON, but its root is an array. The lexicon is refused with exit code 1, one
    // sentence on stderr and nothing on stdout.
    const QString broken = lexicon_file(dir, "[]");
    auto run = run_program({ QStringLiteral("--check-content"), book, QStringLiteral("--lexicon"), broken });
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err.trimmed(), QStringLiteral("Ombrine content safety lexicon root must be a JSON object."));

    // A book path that does not exist also gives exit code 1 and some message on stderr.
    run = run_program({ QStringLiteral("--check-content"), dir.filePath(QStringLiteral("missing.omd")) });
    EXPECT_EQ(run.code, 1);
    EXPECT_FALSE(run.err.isEmpty());
}

TEST(CheckContentCommand, LexiconCasesPassOrFailWithTheirExitCode)
{
    // With no path given, the command checks the lexicon that ships with the program. All of its
    // regression cases, more than twenty of them, must pass.
    auto run = run_program({ QStringLiteral("--check-lexicon") });
    ASSERT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
    const Json shipped = Json::parse(run.out.toStdString());
    EXPECT_EQ(shipped["ok"], true);
    EXPECT_GT(shipped["total"].get<int>(), 20);

    QTemporaryDir dir;
    // "hit" is a term here, yet a mustNotFlag case contains "a hit". That single case fails, so
    // the command reports one failure and exits with 3.
    const QString failing = lexicon_file(dir,
        R"({"categories": {"abuse": {"concepts": {"harm": [{"term": "hit"}]}}},
            "regressionTests": {"mustNotFlag": [{"category": "abuse", "text": "a hit"}]}})");
    run = run_program({ QStringLiteral("--check-lexicon"), failing });
    EXPECT_EQ(run.code, 3);
    EXPECT_EQ(Json::parse(run.out.toStdString())["failed"], 1);
}

TEST(CheckContentCommand, MisspeltFormsGiveUsage)
{
    // Each list is malformed in its own way: no book, two books, --lexicon with no value, or an
    // unknown option. Every one must exit with 2 and print usage text on stderr.
    for (const QStringList &arguments : { QStringList { QStringLiteral("--check-content") },
             QStringList { QStringLiteral("--check-content"), QStringLiteral("a.omd"), QStringLiteral("b.omd") },
             QStringList { QStringLiteral("--check-content"), QStringLiteral("a.omd"), QStringLiteral("--lexicon") },
             QStringList { QStringLiteral("--check-lexicon"), QStringLiteral("--bogus") } }) {
        const auto run = run_program(arguments);
        EXPECT_EQ(run.code, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("Usage:"))) << run.err.toStdString();
    }
}

} // namespace
} // namespace ombrine
