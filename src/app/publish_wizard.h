#pragma once

#include "common/json.h"

namespace ombrine {

class MainWindow;

// Opens the publish wizard's start screen for `account`, a profile that is
// ready for publishing. The wizard never changes the manuscript.
void show_publish_start(MainWindow &window, const Json &account);

} // namespace ombrine
