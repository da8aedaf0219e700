/*
 * Command-line preflight: reads a book, parses it into publishing form and prints its JSON on
 * standard output. It exits 2 on bad arguments, 1 on any std::exception (message on standard
 * error), 3 when the book is blocked and 0 otherwise.
 */
#include "app/preflight_command.h"

#include "app/command_line.h"
#include "app/convert.h"

#include "common/errors.h"
#include "model/project.h"
#include "publishing/editions.h"
#include "publishing/preflight.h"

#include <cstdio>

namespace ombrine {

int run_preflight(const QStringList &arguments)
{
    const auto parsed = parse_arguments(QStringLiteral("--preflight"), arguments, 1, 1);
    if (!parsed)
        return 2;
    try {
        const Project project = read_input(parsed->positional[0]);
        const publishing::Book book = publishing::parse(project);
        // Accepted warnings are marked when the stored metadata can be read;
        // unsupported metadata does not stop a structural review.
        Json intentional = Json::array();
        try {
            intentional = publishing::metadata(project)["intentional"];
        } catch (const UserError &) {
        }
        const std::string text
            = publishing::book_json(book, intentional).dump(2, ' ', false, Json::error_handler_t::replace);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        return book.blocked() ? 3 : 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

} // namespace ombrine
