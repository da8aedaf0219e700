#pragma once

#include "model/project.h"

#include <cstddef>
#include <map>
#include <string>

namespace ombrine::docx {

// Where a floating object placed on a page is anchored in the Word file:
// Word puts a page-positioned object on its anchor's page, so the anchor must
// stand on that page. `block` indexes the project's blocks; `offset` counts
// UTF-16 units of the block's text (0: a paragraph that starts on the page).
struct PageAnchor
{
    std::size_t block = 0;
    int offset = 0;
};

// Picture id or text-box id to its anchor; computed by whoever has the layout.
using PageAnchors = std::map<std::string, PageAnchor>;

// The project with each listed object's run moved to its anchor, a text run
// split where the anchor falls inside it. Anchors that name no block, a scene
// break or an object not in the project are ignored.
Project anchored_on_pages(const Project &project, const PageAnchors &anchors);

} // namespace ombrine::docx
