/*
 * Runs the program as a separate process through run_program and checks its exit code, standard
 * output and standard error for each command-line form. A parameterised suite feeds malformed
 * argument lists and expects usage text on stderr with code 2. The other tests first write real
 * packages into a QTemporaryDir with package_bytes, then check conversion, comparison, spellcheck
 * and statistics output, and that failures exit with 1. Environment variables such as TMPDIR and
 * XDG_DATA_HOME are handed to the child so that what it reads or leaves behind stays inside the
 * test's own folder.
 */
#include "../model/fixtures.h"
#include "program_run.h"

#include "common/atomic_file.h"
#include "model/package.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ombrine;
using ombrine::test::ProgramRun;
using ombrine::test::run_program;

namespace {

// One wrong argument list for the parameterised suite.
struct UsageCase
{
    // Becomes the test's name suffix through the lambda at the end of INSTANTIATE_TEST_SUITE_P, so
    // it must be unique and use only characters that gtest accepts in names.
    const char *name;
    QStringList arguments;
};

// Holds no state; it only binds UsageCase as the parameter type for TEST_P.
class WrongCall : public ::testing::TestWithParam<UsageCase>
{
};

} // namespace

TEST_P(WrongCall, PrintsUsageAndExitsTwoWithoutOpeningTheWindow)
{
    const ProgramRun run = run_program(GetParam().arguments);
    // Code 2 marks misuse, as distinct from code 1, which the other tests expect when a
    // well-formed command fails at run time.
    EXPECT_EQ(run.code, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Usage:"))) << run.err.toStdString();
    // Usage text must go only to stderr, so nothing may appear on stdout.
    EXPECT_TRUE(run.out.isEmpty());
}

// Covers unknown options, options after a document, too few or too many operands for each form,
// and unknown flags inside a form.
INSTANTIATE_TEST_SUITE_P(CommandLine, WrongCall,
    ::testing::Values(UsageCase { "UnknownOption", { "--whatever" } },
        UsageCase { "UnknownOptionBeforeADocument", { "--whatever", "book.omd" } },
        UsageCase { "OptionAfterADocument", { "book.omd", "--whatever" } },
        UsageCase { "ConvertWithoutArguments", { "--convert" } },
        UsageCase { "ConvertWithOneArgument", { "--convert", "in.omd" } },
        UsageCase { "ConvertWithAMisspeltFlag", { "--convert", "--via-documnet", "in.omd", "out.pdf" } },
        UsageCase { "SpellcheckWithoutADocument", { "--spellcheck" } },
        UsageCase { "SpellcheckWithTwoDocuments", { "--spellcheck", "a.omd", "b.omd" } },
        UsageCase { "StatisticsWithoutADocument", { "--statistics" } },
        UsageCase { "StatisticsWithAFlag", { "--statistics", "--all", "a.omd" } },
        UsageCase { "ThreeDocuments", { "a.omd", "b.omd", "c.omd" } },
        UsageCase { "HelpWithExtra", { "--help", "x" } },
        UsageCase { "CompareWithTwoArguments", { "--compare", "a.omd", "b.omd" } },
        UsageCase { "CompareWithAFlag", { "--compare", "--side", "a.omd", "b.omd", "c.html" } },
        UsageCase { "TemplatesWithAnArgument", { "--templates", "x" } },
        UsageCase { "NewFromTemplateWithoutOutput", { "--new-from-template", "recipe" } },
        UsageCase { "NewFromTemplateWithAnUnknownFlag", { "--new-from-template", "--force", "recipe", "out.omd" } }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CommandLine, HelpListsEveryFormAndVersionNamesTheProgram)
{
    const ProgramRun help = run_program({ QStringLiteral("--help") });
    EXPECT_EQ(help.code, 0);
    // Every form, including --help and --version themselves, must be named in the help text.
    for (const char *form : { "--convert", "--templates", "--new-from-template", "--compare", "--spellcheck",
             "--statistics", "--help", "--version" })
        EXPECT_TRUE(help.out.contains(QLatin1String(form))) << form;
    const ProgramRun version = run_program({ QStringLiteral("--version") });
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("Ombrine Write "))) << version.out.toStdString();
}

TEST(CommandLine, ASuccessfulConversionPrintsNothingAtAll)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.omd"));
    write_file_atomically(in, package_bytes(test::sample_project()));
    // TMPDIR is pointed at a fresh empty folder, so that its emptiness afterwards shows the
    // conversion removed whatever it created there.
    const QString scratch = dir.filePath(QStringLiteral("scratch"));
    ASSERT_TRUE(QDir().mkpath(scratch));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TMPDIR"), scratch);
    const ProgramRun run
        = run_program({ QStringLiteral("--convert"), in, dir.filePath(QStringLiteral("out.pdf")) }, environment);
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    // A successful conversion writes nothing to either stream.
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    // Nor does it leave its private runtime folder behind.
    EXPECT_TRUE(QDir(scratch).isEmpty()) << QDir(scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                                                .join(' ')
                                                .toStdString();
}

TEST(CommandLine, CompareWritesTheInlinePageAndPrintsTheSummary)
{
    QTemporaryDir dir;
    Project older = test::sample_project();
    Project newer = older;
    // Changes one word of the first run while keeping the word count, which the summary below
    // reports as 9 → 9, net +0, with one addition, one removal and one changed paragraph pair. The
    // guillemets and "Ærø" check that non-ASCII text reaches the HTML intact.
    newer.blocks[0]["runs"][0]["text"] = "It was a bright and stormy night; «Ærø».";
    // A settings change alone is what makes the summary end with "Page formatting changed."
    newer.settings["width"] = 8640;
    const QString old_path = dir.filePath(QStringLiteral("draft one.omd"));
    // A name with a space and a different extension is still read as a package, because its
    // contents are package bytes.
    const QString new_path = dir.filePath(QStringLiteral("draft two.tomex"));
    write_file_atomically(old_path, package_bytes(older));
    write_file_atomically(new_path, package_bytes(newer));
    const QString out = dir.filePath(QStringLiteral("changes.html"));

    const ProgramRun run = run_program({ QStringLiteral("--compare"), old_path, new_path, out });
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_EQ(run.out,
        QStringLiteral("Original 9 → Current/later 9 words · Net +0\n"
                       "Added approximately 1 · Removed approximately 1 · Changed paragraph pairs 1 · Sections "
                       "affected 1/1\n"
                       "Additions are bold and underlined; deletions are struck through. Section labels are inferred "
                       "from chapter titles. Page formatting changed.\n"));
    const QString page = QString::fromUtf8(read_whole_file(out));
    // The page sets explicit black text on a white background.
    EXPECT_TRUE(page.contains(QStringLiteral("<body style=\"color:#000000;background-color:#ffffff\">")));
    // Deleted words are struck through and added words are underlined, matching the legend printed
    // in the summary.
    EXPECT_TRUE(page.contains(QStringLiteral("line-through\">dark</span>")));
    EXPECT_TRUE(page.contains(QStringLiteral("underline\">bright</span>")));
    EXPECT_TRUE(page.contains(QStringLiteral("«Ærø»")));
}

TEST(CommandLine, CompareFailuresLeaveTheOutputAlone)
{
    QTemporaryDir dir;
    const QString document = dir.filePath(QStringLiteral("book.omd"));
    write_file_atomically(document, package_bytes(test::sample_project()));
    const QString damaged = dir.filePath(QStringLiteral("damaged.omd"));
    write_file_atomically(damaged, "not a package");
    const QString out = dir.filePath(QStringLiteral("changes.html"));
    write_file_atomically(out, "earlier page");
    const QByteArray kept = read_whole_file(document);
    // Three failing cases: a file that is not a package, an input that was never written, and an
    // output path equal to both inputs. Each must exit with 1 and leave both the earlier page and
    // the document byte-for-byte unchanged.
    for (const QStringList &arguments : { QStringList { document, damaged, out },
             QStringList { document, dir.filePath(QStringLiteral("book.docx")), out },
             QStringList { document, document, document } }) {
        const ProgramRun run = run_program(QStringList { QStringLiteral("--compare") } + arguments);
        EXPECT_EQ(run.code, 1) << arguments.join(' ').toStdString();
        EXPECT_FALSE(run.err.trimmed().isEmpty());
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_EQ(read_whole_file(out), QByteArray("earlier page"));
        EXPECT_EQ(read_whole_file(document), kept);
    }
}

TEST(CommandLine, SpellcheckListsEachMisspeltOccurrenceHonouringThePersonalDictionary)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.omd"));
    Project project = new_project("book");
    // Expected lines are paragraph number (1-based), character offset (0-based) and word. For
    // example, "A été zorblat and another hosue" puts zorblat at 6 and hosue at 26. KX9T, the
    // curly-apostrophe "it’s" and the second paragraph produce nothing, and both hosue occurrences
    // are listed.
    project.blocks = { test::paragraph("The hosue, KX9T and it\u2019s fine."), test::paragraph("No faults here."),
        test::paragraph("A \u00e9t\u00e9 zorblat and another hosue; Brindlewick.") };
    write_file_atomically(in, package_bytes(project));
    // The data location of the program's name under a private XDG data folder.
    const QString data = dir.filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/Narvex/Narvex")));
    // The entry is lower case, yet "Brindlewick" in the text is not reported.
    write_file_atomically(data + QStringLiteral("/Narvex/Narvex/custom-dictionary.txt"), "brindlewick\n");
    QProcessEnvironment variables;
    variables.insert(QStringLiteral("XDG_DATA_HOME"), data);

    const ProgramRun run = run_program({ QStringLiteral("--spellcheck"), in }, variables);
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_EQ(run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        (QStringList { QStringLiteral("1\t4\thosue"), QStringLiteral("3\t2\t\u00e9t\u00e9"),
            QStringLiteral("3\t6\tzorblat"), QStringLiteral("3\t26\thosue") }))
        << run.out.toStdString();

    // A missing document exits with 1, reports on stderr only, and prints nothing on stdout.
    const ProgramRun missing = run_program({ QStringLiteral("--spellcheck"), dir.filePath(QStringLiteral("gone.omd")) });
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_FALSE(missing.err.isEmpty());
}

TEST(CommandLine, StatisticsPrintsTheSummaryAndTheFrequencyList)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.omd"));
    Project project = new_project("book");
    // Both paragraphs hold five words and two sentences each, giving the expected 10 words and 4
    // sentences. "Lanterns" appears twice and "lanterns" once, which folds into the single
    // frequency entry "lanterns — 3".
    project.blocks = { test::paragraph("Lanterns glowed. The lanterns swayed."),
        test::paragraph("\u201cGo,\u201d she said. Lanterns again.") };
    write_file_atomically(in, package_bytes(project));
    const ProgramRun run = run_program({ QStringLiteral("--statistics"), in });
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    // Guarantees that lines[7] exists before any indexing.
    ASSERT_GE(lines.size(), 8) << run.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("10 words · "))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("2 nonempty paragraphs · 4 sentences"));
    EXPECT_EQ(lines[2], QStringLiteral("1 pages with current pagination"));
    EXPECT_EQ(lines[5], QStringLiteral("English sentence boundaries are estimates; scene markers are excluded."));
    EXPECT_EQ(lines[6], QString());
    EXPECT_EQ(lines[7], QStringLiteral("lanterns — 3"));

    // As with spellcheck, a missing document gives code 1 with an error on stderr and nothing on
    // stdout.
    const ProgramRun missing = run_program({ QStringLiteral("--statistics"), dir.filePath(QStringLiteral("gone.omd")) });
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_FALSE(missing.err.isEmpty());
}
