#pragma once

namespace ombrine {

// The look of the help center, quick help and the problem report. It names
// palette roles only, so it follows the interface theme as it changes.
extern const char *const STYLE;

} // namespace ombrine
