#pragma once

#include "export/page_anchors.h"

namespace ombrine {

class BookLayout;

// Where each picture or text box placed on a page must be anchored for Word
// to show it on that page: in a paragraph that starts on the page, else at
// the first line on it. The layout's document must be the one the exported
// record was captured from, so that block i of one is block i of the other.
docx::PageAnchors page_anchors(BookLayout &layout);

} // namespace ombrine
