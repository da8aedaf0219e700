/*
 * Implements the two content-check commands. One loads a book into a live text document and scans
 * its plain text, using either the lexicon named on the command line or the default checker. The
 * other runs a lexicon's regression cases. Both print the JSON result indented by two spaces and
 * map it to an exit code.
 */
#include "app/content_check_command.h"

#include "app/command_line.h"
#include "app/convert.h"
#include "model/manuscript_hooks.h"
#include "model/mapping.h"
#include "model/project.h"
#include "publishing/content_checker.h"

#include <QTextDocument>

#include <cstdio>
#include <optional>

namespace ombrine {
namespace {

void print_json(const Json &value)
{
    // Invalid UTF-8 in any string is replaced rather than raising, so printing does not fail on
    // odd text.
    const std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

} // namespace

int run_check_content(const QStringList &arguments)
{
    const auto parsed = parse_arguments(QStringLiteral("--check-content"), arguments, 1, 1, {}, { "--lexicon" });
    if (!parsed)
        return 2;
    try {
        // The lexicon first: a broken one is reported before any book work.
        std::optional<publishing::ContentChecker> own;
        if (parsed->has(QStringLiteral("--lexicon")))
            own.emplace(parsed->value(QStringLiteral("--lexicon")));
        const publishing::ContentChecker &checker = own ? *own : publishing::default_checker();
        // The live document's text, so offsets match editor positions.
        QTextDocument document;
        populate(document, read_input(parsed->positional[0]), manuscript_hooks());
        const Json result = checker.scan(document.toPlainText());
        print_json(result);
        // A count of 2 gives exit 3, and a count of 0 gives exit 0.
        return result["totalFindings"].get<int>() > 0 ? 3 : 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

int run_check_lexicon(const QStringList &arguments)
{
    const auto parsed = parse_arguments(QStringLiteral("--check-lexicon"), arguments, 0, 1, {});
    if (!parsed)
        return 2;
    try {
        // With no file, the built-in cases run. With a file, that lexicon is loaded first, and a
        // lexicon that cannot load throws into the catch below.
        const Json result = parsed->positional.isEmpty()
            ? publishing::run_regression_tests()
            : publishing::ContentChecker(parsed->positional[0]).run_regression_tests();
        print_json(result);
        return result["ok"].get<bool>() ? 0 : 3;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

} // namespace ombrine
