/*
 * Dispatches the program's arguments: a first argument starting with "--" selects a headless form
 * from the command table, --help, --version or the self-checks, and anything else opens the window
 * with at most two documents. A headless form runs with an offscreen platform, a private runtime
 * directory when none is set, and a message handler that drops Qt's non-critical messages. The
 * form's run function receives the arguments after the option and usually reads them through
 * parse_arguments, which prints the form's own usage line on a mistake. Exit status 2 always means
 * a wrong call.
 */
#include "app/command_line.h"

#include "app/app_paths.h"
#include "app/compare_command.h"
#include "app/content_check_command.h"
#include "app/convert.h"
#include "app/preflight_command.h"
#include "app/publish_command.h"
#include "app/spellcheck_command.h"
#include "app/statistics_command.h"
#include "app/startup.h"
#include "app/template_commands.h"

#include "publishing/content_checker.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace ombrine {
namespace {

// Program name used in every usage and help line.
constexpr const char *PROGRAM = "ombrine-write";

// Each form lives beside the code it drives; this table is the one list.
constexpr HeadlessCommand COMMANDS[] = {
    { "--convert", "[--via-document] [--epub-embed-fonts] [--edition NAME] [--cover FILE] [--draft FILE] IN OUT",
        "Convert IN (.omd, .tomex, .docx) to OUT (.omd, .docx, .pdf, .epub, .omr) without a window; with --edition "
        "NAME (an edition id, its position or current) the PDF holds that print edition; an .omr reading edition "
        "takes its cover from --cover FILE and its listing and design from a publishing --draft FILE",
        &run_convert },
    { "--check", "FILE.omr",
        "Check a reading edition (.omr) as the publishing service would; print its publicationId and version as JSON",
        &run_check_publication },
    { "--templates", "", "List the document templates as id, category and name, separated by tabs",
        &run_list_templates },
    { "--new-from-template", "ID OUT",
        "Write a new document from template ID (or user:UUID) to OUT (.omd, .docx, .pdf, .epub)", &run_new_from_template },
    { "--preflight", "BOOK", "Print the book structure and review items of BOOK (.omd, .tomex, .docx) as JSON",
        &run_preflight },
    { "--check-content", "BOOK [--lexicon FILE]",
        "Print the content-check findings of BOOK (.omd, .tomex, .docx) as JSON; offsets are document positions",
        &run_check_content },
    { "--check-lexicon", "[FILE]", "Run the content lexicon's own cases (default: the installed lexicon)",
        &run_check_lexicon },
    { "--compare", "OLDER NEWER OUT.html",
        "Write the changes from OLDER to NEWER (.omd, .tomex) as an HTML page and print their summary", &run_compare },
    { "--spellcheck", "IN",
        "List the misspelled words of IN (.omd, .tomex, .docx), one per line: paragraph, UTF-16 offset and word, "
        "tab-separated, honouring the personal dictionary", &run_spellcheck },
    { "--statistics", "IN",
        "Print the Writing Statistics summary and word-frequency list of IN (.omd, .tomex, .docx)", &run_statistics },
};

// Linear search of the table by exact option text; the returned pointer points into the static
// table, so it stays valid for the whole run.
const HeadlessCommand *find_command(const QString &option)
{
    for (const HeadlessCommand &command : COMMANDS)
        if (option == QLatin1String(command.option))
            return &command;
    return nullptr;
}

void print_help()
{
    // The window form comes first, then one entry per table row in table order, then the forms
    // handled outside the table.
    QString text = QStringLiteral("Usage:\n  %1 [DOCUMENT [DOCUMENT]]\n      Open the program, with up to two documents "
                                  "side by side\n")
                       .arg(QLatin1String(PROGRAM));
    // An empty synopsis adds no space, so "--templates" prints as "  ombrine-write --templates"
    // rather than with a trailing blank.
    for (const HeadlessCommand &command : COMMANDS)
        text += QStringLiteral("  %1 %2%3\n      %4\n")
                    .arg(QLatin1String(PROGRAM), QLatin1String(command.option),
                        *command.synopsis ? QLatin1Char(' ') + QLatin1String(command.synopsis) : QString(),
                        QLatin1String(command.summary));
    text += QStringLiteral("  %1 --smoke-test DIR\n      Run the packaged self-checks\n"
                           "  %1 --help | --version\n")
                .arg(QLatin1String(PROGRAM));
    // Help goes to stdout so it can be piped; usage errors go to stderr.
    std::fputs(text.toLocal8Bit().constData(), stdout);
}

int general_usage()
{
    // Used where no single form is known, such as an unknown option or too many documents; it
    // points to --help instead of listing every form.
    std::fprintf(stderr,
        "Usage: %s [DOCUMENT [DOCUMENT]]\n       %s --help lists every form.\n", PROGRAM, PROGRAM);
    return 2;
}

// Headless runs print only what they are for: Qt's chatter (runtime
// directory, platform plugin notes) never reaches the terminal.
void quiet_messages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Warnings, info and debug messages are dropped; only critical and fatal ones reach stderr.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Returns the private runtime directory it made, for removal after the run.
QString prepare_headless_environment()
{
    // An explicit QT_QPA_PLATFORM from the caller is kept; only an unset or empty one becomes
    // offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QString made_directory;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // A private directory of our own, so Qt neither warns nor shares /tmp/runtime-<user>.
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/ombrine-runtime-XXXXXX";
        // mkdtemp replaces the XXXXXX with a unique suffix and creates the directory with
        // owner-only access; on failure nothing is set and the empty return means nothing is
        // removed later.
        if (char *made = mkdtemp(pattern.data())) {
            qputenv("XDG_RUNTIME_DIR", made);
            made_directory = QString::fromLocal8Bit(made);
        }
    }
    qInstallMessageHandler(quiet_messages);
    return made_directory;
}

} // namespace

std::span<const HeadlessCommand> headless_commands()
{
    return COMMANDS;
}

int usage_error(const QString &option)
{
    // The form's own usage when the option is known, else the general one; either way the status
    // is 2.
    if (const HeadlessCommand *command = find_command(option))
        std::fprintf(stderr, "Usage: %s %s%s%s\n", PROGRAM, command->option, *command->synopsis ? " " : "",
            command->synopsis);
    else
        general_usage();
    return 2;
}

QString ParsedArguments::value(const QString &flag) const
{
    auto found = options.find(flag);
    // A missing flag and a switch both give an empty string, so callers use has() to tell a given
    // switch from an absent one.
    return found == options.end() ? QString() : found->second;
}

std::optional<ParsedArguments> parse_arguments(const QString &option, const QStringList &arguments,
    int min_positional, int max_positional, std::initializer_list<const char *> switches,
    std::initializer_list<const char *> with_value)
{
    auto listed = [](std::initializer_list<const char *> names, const QString &argument) {
        for (const char *name : names)
            if (argument == QLatin1String(name))
                return true;
        return false;
    };
    ParsedArguments parsed;
    // Example for --convert with with_value {"--edition"}: "--edition 2 a.omd b.pdf" gives options
    // {"--edition": "2"} and positional {a.omd, b.pdf}.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument.startsWith(QLatin1String("--"))) {
            // A repeated switch or valued flag is refused rather than overwritten, so
            // "--via-document --via-document" is a usage error.
            if (listed(switches, argument) && !parsed.has(argument)) {
                parsed.options[argument] = QString();
            } else if (listed(with_value, argument) && !parsed.has(argument) && i + 1 < arguments.size()) {
                parsed.options[argument] = arguments[++i];
            } else {
                usage_error(option);
                return std::nullopt;
            }
        } else {
            parsed.positional << argument;
        }
    }
    // The positional count is checked only after all flags are consumed, so flags may appear
    // before, between or after positionals.
    if (parsed.positional.size() < min_positional || parsed.positional.size() > max_positional) {
        usage_error(option);
        return std::nullopt;
    }
    return parsed;
}

int run_command_line(int &argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // Only the first argument decides a headless run; "a.omd --help" reaches the window path and
    // is refused there.
    if (!arguments.isEmpty() && arguments.first().startsWith(QLatin1String("--"))) {
        const QString option = arguments.first();
        // "--help" or "--version" with anything after them are not special and end up as unknown
        // options.
        if (option == QLatin1String("--help") && arguments.size() == 1) {
            print_help();
            return 0;
        }
        if (option == QLatin1String("--version") && arguments.size() == 1) {
            std::printf("Ombrine Write %s\n", OMBRINE_VERSION);
            return 0;
        }
        if (option == QLatin1String("--smoke-test"))
            return arguments.size() == 2 ? run_application(argc, argv) : general_usage();
        const HeadlessCommand *command = find_command(option);
        if (!command)
            return general_usage();
        // Environment changes must happen before QGuiApplication is constructed, since the
        // platform and runtime directory are read when it starts.
        const QString runtime = prepare_headless_environment();
        int code = 0;
        {
            // The block scope destroys the application before the runtime directory is removed
            // below.
            QGuiApplication app(argc, argv);
            QCoreApplication::setApplicationName(QStringLiteral("Narvex"));
            QCoreApplication::setOrganizationName(QStringLiteral("Narvex"));
            // The lexicon path is set before the form runs so content checks find the installed
            // lexicon by default.
            publishing::set_installed_lexicon_path(installed_lexicon_path());
            code = command->run(arguments.mid(1));
        }
        if (!runtime.isEmpty()) // one per run would pile up in the temporary folder
            QDir(runtime).removeRecursively();
        return code;
    }
    // The window takes documents only; an option anywhere else is a mistake,
    // never something to open.
    for (const QString &argument : arguments)
        if (argument.startsWith(QLatin1String("--")))
            return general_usage();
    if (arguments.size() > 2)
        return general_usage();
    return run_application(argc, argv);
}

} // namespace ombrine
