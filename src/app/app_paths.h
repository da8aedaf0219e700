#pragma once

#include <QString>

namespace ombrine {

// The directory holding `assets`: beside the executable or above it (the build
// tree), else the source tree the program was built from.
QString application_root();
QString fonts_directory();

} // namespace ombrine
