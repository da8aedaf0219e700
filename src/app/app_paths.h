#pragma once

#include <QString>

namespace ombrine {

// The directory holding `assets`: beside the executable or above it (the build
// tree), else the source tree the program was built from.
QString application_root();
QString fonts_directory();
QString installed_lexicon_path();
// False when the program runs from a build tree rather than an installation.
bool packaged_build();

} // namespace ombrine
