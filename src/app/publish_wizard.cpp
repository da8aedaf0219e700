#include "app/publish_wizard.h"

namespace ombrine {

void show_publish_start(MainWindow &, const Json &) {}

} // namespace ombrine
