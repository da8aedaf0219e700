#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <map>
#include <optional>
#include <span>

namespace ombrine {

// One headless form of the program: `ombrine-write <option> ARGS…`. It runs
// offscreen with no window and no prompt; success prints only what the form
// is for, a failure prints the writer's sentence on stderr and returns 1, a
// wrong call prints the usage and returns 2.
struct HeadlessCommand
{
    const char *option;   // "--convert"
    const char *synopsis; // what follows the option, for usage lines
    const char *summary;  // one line for --help
    // Receives the arguments after the option; returns the exit status.
    int (*run)(const QStringList &arguments);
};

// Every headless form, in the order --help lists them.
std::span<const HeadlessCommand> headless_commands();

// Prints the usage line of `option` on stderr; returns 2.
int usage_error(const QString &option);

struct ParsedArguments
{
    QStringList positional;
    std::map<QString, QString> options; // "--flag" → value ("" for a switch)

    bool has(const QString &flag) const { return options.count(flag) > 0; }
    QString value(const QString &flag) const;
};

// Reads the arguments of a headless form: `switches` take no value,
// `with_value` take the next argument. Anything unknown, a missing value or a
// positional count outside [min, max] prints the form's usage and gives
// nullopt, so a misspelt option never runs as if it were absent.
std::optional<ParsedArguments> parse_arguments(const QString &option, const QStringList &arguments,
    int min_positional, int max_positional, std::initializer_list<const char *> switches = {},
    std::initializer_list<const char *> with_value = {});

// The whole dispatch of main(): headless forms, --help, --version, the
// self-checks, and the window with its documents. Returns the exit status.
int run_command_line(int &argc, char **argv);

} // namespace ombrine
