#pragma once

#include <QString>

namespace ombrine {

// The deployment setting file `name` (accounts.json, feedback.json): the copy in
// the folder named by OMBRINE_CONFIG_DIR when that folder holds one, so that a
// deployment or a test points the program at its own services; otherwise the
// one shipped in `root`/assets.
QString deployment_file(const QString &root, const QString &name);

} // namespace ombrine
