#pragma once

namespace ombrine {

class MainWindow;

// Format ▸ "Title and author…": the manifest's title and author, which running
// heads may show.
void metadata_dialog(MainWindow &window);

} // namespace ombrine
