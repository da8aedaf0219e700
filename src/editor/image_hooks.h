#pragma once

#include "common/json.h"

#include <QString>

#include <functional>

namespace ombrine {

// The selected picture's commands for the toolbar's image row. Floating
// images provide them; until then no picture is ever selected.
struct ImageHooks
{
    // Null when no picture is selected, else a map with "layout" ("inline",
    // "square", "topbottom", "front" or "behind") and "alignment" (Qt
    // alignment flags of an inline picture's paragraph, 0 when unset).
    std::function<Json()> selected_image_state;
    std::function<void(const QString &layout)> set_selected_image_layout;
    std::function<void(Qt::Alignment alignment)> align_selected_image;
    std::function<void(int delta)> change_selected_image_z;
    std::function<void()> image_properties;
    std::function<void()> delete_selected_image;
};

} // namespace ombrine
