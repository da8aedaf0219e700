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

struct UsageCase
{
    const char *name;
    QStringList arguments;
};

class WrongCall : public ::testing::TestWithParam<UsageCase>
{
};

} // namespace

TEST_P(WrongCall, PrintsUsageAndExitsTwoWithoutOpeningTheWindow)
{
    const ProgramRun run = run_program(GetParam().arguments);
    EXPECT_EQ(run.code, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Usage:"))) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(CommandLine, WrongCall,
    ::testing::Values(UsageCase { "UnknownOption", { "--whatever" } },
        UsageCase { "UnknownOptionBeforeADocument", { "--whatever", "book.omd" } },
        UsageCase { "OptionAfterADocument", { "book.omd", "--whatever" } },
        UsageCase { "ConvertWithoutArguments", { "--convert" } },
        UsageCase { "ConvertWithOneArgument", { "--convert", "in.omd" } },
        UsageCase { "ConvertWithAMisspeltFlag", { "--convert", "--via-documnet", "in.omd", "out.pdf" } },
        UsageCase { "ThreeDocuments", { "a.omd", "b.omd", "c.omd" } },
        UsageCase { "HelpWithExtra", { "--help", "x" } },
        UsageCase { "TemplatesWithAnArgument", { "--templates", "x" } },
        UsageCase { "NewFromTemplateWithoutOutput", { "--new-from-template", "recipe" } },
        UsageCase { "NewFromTemplateWithAnUnknownFlag", { "--new-from-template", "--force", "recipe", "out.omd" } }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CommandLine, HelpListsEveryFormAndVersionNamesTheProgram)
{
    const ProgramRun help = run_program({ QStringLiteral("--help") });
    EXPECT_EQ(help.code, 0);
    for (const char *form : { "--convert", "--templates", "--new-from-template", "--help", "--version" })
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
    const QString scratch = dir.filePath(QStringLiteral("scratch"));
    ASSERT_TRUE(QDir().mkpath(scratch));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("TMPDIR"), scratch);
    const ProgramRun run
        = run_program({ QStringLiteral("--convert"), in, dir.filePath(QStringLiteral("out.pdf")) }, environment);
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    // Nor does it leave its private runtime folder behind.
    EXPECT_TRUE(QDir(scratch).isEmpty()) << QDir(scratch).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                                                .join(' ')
                                                .toStdString();
}
