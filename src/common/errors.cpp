/*
 * Turns any exception's message, read as UTF-8, into a QString.
 */
#include "common/errors.h"

namespace ombrine {

QString error_text(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

} // namespace ombrine
