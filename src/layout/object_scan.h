#pragma once

#include "common/json.h"

#include <QTextImageFormat>

#include <vector>

class QTextDocument;

namespace ombrine {

// A picture or text box standing on one character of the text.
struct AnchoredObject
{
    int position = 0;
    bool picture = true;
    QTextImageFormat image; // pictures
    Json box; // text boxes: the box map
};

// Every picture (generated drop capitals left out) and every text box with a
// readable map, in document order. Costs next to nothing for a document
// without objects, since only fragments in object formats are looked at.
std::vector<AnchoredObject> anchored_objects(const QTextDocument &document);

} // namespace ombrine
