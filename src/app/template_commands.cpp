/*
 * Implements the two template command-line modes. Each checks its arguments with parse_arguments
 * and returns 2 on a usage error. run_new_from_template returns 1 after printing the exception's
 * message to stderr when creating or writing the document throws, and 0 on success. Personal
 * templates are read from Qt's writable application-local data location.
 */
#include "app/template_commands.h"

#include "app/command_line.h"
#include "app/convert.h"
#include "common/json.h"
#include "templates/document_templates.h"
#include "templates/user_templates.h"

#include <QStandardPaths>

#include <cstdio>

namespace ombrine {
namespace {

QString data_location()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

void print_line(const std::string &id, const std::string &category, const std::string &name)
{
    std::printf("%s\t%s\t%s\n", id.c_str(), category.c_str(), name.c_str());
}

} // namespace

int run_list_templates(const QStringList &arguments)
{
    if (!parse_arguments(QStringLiteral("--templates"), arguments, 0, 0))
        return 2;
    // Built-in templates are printed first, then the personal ones found in the data location.
    for (const Template &each : TEMPLATES)
        print_line(each.id, each.category, each.name);
    for (const UserTemplate &each : list_user_templates(data_location()))
        print_line(each.id, each.category, each.name);
    return 0;
}

int run_new_from_template(const QStringList &arguments)
{
    const auto parsed = parse_arguments(QStringLiteral("--new-from-template"), arguments, 2, 2);
    if (!parsed)
        return 2;
    const std::string id = sstr(parsed->positional[0]);
    try {
        const Project project
            = id.rfind(USER_TEMPLATE_PREFIX, 0) == 0 ? create_user_document(data_location(), id) : create_document(id);
        write_document(parsed->positional[1], project);
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

} // namespace ombrine
