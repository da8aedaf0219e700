/*
 * Offers the author tools unless the build defines the disabling switch nonzero.
 */
#include "app/build_switch.h"

namespace ombrine {

bool author_tools_default()
{
    return !PROCESSOR_BETA_DISABLE_AUTHOR;
}

} // namespace ombrine
