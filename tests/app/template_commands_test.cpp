/*
 * Runs the built program as a child process to test its command-line template options.
 * XDG_DATA_HOME points at a temporary folder, so personal templates are read and written only
 * there. --templates lists one tab-separated line of id, category and name per template, built-ins
 * first, then personal ones. --new-from-template writes a new document in the format given by the
 * output file's extension. On a bad id it exits with 1, prints the reason on stderr, and leaves an
 * existing output file as it was.
 */
#include "program_run.h"

#include "model/package.h"
#include "templates/document_templates.h"
#include "templates/user_templates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ombrine::test {
namespace {

class TemplateCommands : public ::testing::Test
{
protected:
    QTemporaryDir home;
    // Where a headless run under this XDG data home keeps its personal templates.
    QString location() const { return home.filePath(QStringLiteral("Narvex/Narvex")); }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment made;
        made.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        return made;
    }
    ProgramRun run(const QStringList &arguments) const { return run_program(arguments, environment()); }
};

TEST_F(TemplateCommands, ListsBuiltInsThenPersonalTemplates)
{
    // The two spaces in the saved name must appear as one space in the listing.
    const UserTemplate mine = save_user_template(location(), new_project("document"), QStringLiteral("My  letter"));
    const ProgramRun listed = run({ QStringLiteral("--templates") });
    ASSERT_EQ(listed.code, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.err.isEmpty()) << listed.err.toStdString();
    QStringList expected;
    // Built-in templates come first, in TEMPLATES order, and the personal template follows under
    // the category "MY TEMPLATES".
    for (const Template &each : TEMPLATES)
        expected << qstr(each.id + "\t" + each.category + "\t" + each.name);
    expected << qstr(mine.id) + QStringLiteral("\tMY TEMPLATES\tMy letter");
    EXPECT_EQ(listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
}

TEST_F(TemplateCommands, WritesNewDocumentsInEveryFormat)
{
    const QString omd = home.filePath(QStringLiteral("recipe.omd"));
    ProgramRun made = run({ QStringLiteral("--new-from-template"), QStringLiteral("recipe"), omd });
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    EXPECT_TRUE(made.out.isEmpty());
    // The .omd output must load as a project with schemaVersion 2.
    EXPECT_EQ(load(omd).manifest["schemaVersion"], 2);

    const QString pdf = home.filePath(QStringLiteral("novel.pdf"));
    made = run({ QStringLiteral("--new-from-template"), QStringLiteral("novel-manuscript"), pdf });
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // A .pdf target must get real PDF output, which is checked by the "%PDF" header.
    EXPECT_TRUE(written.readAll().startsWith("%PDF"));

    // A personal template is made from the recipe document just written and selected by its id.
    const UserTemplate mine = save_user_template(location(), load(omd), QStringLiteral("Gran's recipes"));
    const QString docx = home.filePath(QStringLiteral("mine.docx"));
    made = run({ QStringLiteral("--new-from-template"), qstr(mine.id), docx });
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    EXPECT_GT(QFileInfo(docx).size(), 1000);
}

// One failing id and the stderr line it must produce. A "%1" in the message stands for the
// templates folder under this run's location.
struct FailureCase
{
    const char *name;
    QString id;
    QString message;
};

class TemplateCommandFailure : public TemplateCommands, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(TemplateCommandFailure, SaysWhyAndLeavesTheOutputAlone)
{
    // The output file already holds known bytes, so any overwrite or truncation by a failed run is
    // caught.
    const QString out = home.filePath(QStringLiteral("out.omd"));
    QFile existing(out);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("already here");
    existing.close();
    const ProgramRun failed = run({ QStringLiteral("--new-from-template"), GetParam().id, out });
    EXPECT_EQ(failed.code, 1);
    QString message = GetParam().message;
    if (message.contains(QStringLiteral("%1")))
        message = message.arg(templates_directory(location()));
    EXPECT_EQ(failed.err.trimmed(), message);
    EXPECT_TRUE(failed.out.isEmpty());
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("already here"));
}

// An unknown built-in id, a personal id shaped like a path, and a personal id that is well formed
// but has no file each fail differently. The path-shaped one is refused as unknown and is never
// opened.
INSTANTIATE_TEST_SUITE_P(Ids, TemplateCommandFailure,
    ::testing::Values(FailureCase { "UnknownBuiltIn", "x", "Unknown document template: x" },
        FailureCase { "PathInsteadOfUuid", "user:../../secret", "Unknown user template" },
        FailureCase { "UnknownUuid", "user:0f1e2d3c-4b5a-4968-8776-655443322110",
            "Could not open \"%1/0f1e2d3c-4b5a-4968-8776-655443322110.omd\": No such file or directory." }),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace ombrine::test
