#pragma once

#include "common/json.h"

#include <pugixml.hpp>

namespace ombrine::docx {

struct MediaItem;

// Appends a `w:r` holding the picture as an inline or anchored DrawingML
// drawing. `drawing_id` must be unique in the document.
void picture_run(pugi::xml_node paragraph_node, const Json &image, const MediaItem &media, int drawing_id);

// Appends a `w:r` holding the text box as a VML shape positioned on the
// page. `shape_id` must be unique in the document; the first box also
// carries the text-box shape type.
void text_box_run(pugi::xml_node paragraph_node, const Json &box, int shape_id, bool first_box);

} // namespace ombrine::docx
