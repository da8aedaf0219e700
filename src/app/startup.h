#pragma once

namespace ombrine {

// The normal start: identity, fonts, the window, an optional document argument and
// the welcome step, then the event loop. Returns the process exit status.
int run_application(int &argc, char **argv);

} // namespace ombrine
