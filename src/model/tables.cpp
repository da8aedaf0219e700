#include "model/tables.h"

#include "model/project.h"

namespace ombrine {

void validate_tables(const Project &)
{
    // Native tables are not stored yet; nothing to check.
}

} // namespace ombrine
