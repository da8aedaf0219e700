/*
 * Collects the pictures and text boxes anchored in a document in two passes. The first classifies
 * every entry of the document's format table once. The second walks each block's fragments and
 * looks up each fragment's format index in that classification. Only fragments in an object format
 * become objects, one per character they cover.
 */
#include "layout/object_scan.h"

#include "model/format_properties.h"
#include "model/text_formats.h"

#include <QTextBlock>
#include <QTextDocument>

namespace ombrine {

std::vector<AnchoredObject> anchored_objects(const QTextDocument &document)
{
    // Kinds are indexed like allFormats(), so a fragment's charFormatIndex picks its kind without
    // reading the format again.
    enum Kind : char { NONE, PICTURE, BOX };
    const QList<QTextFormat> formats = document.allFormats();
    std::vector<char> kinds(size_t(formats.size()), NONE);
    bool any = false;
    for (qsizetype i = 0; i < formats.size(); ++i) {
        const QTextFormat &format = formats[i];
        if (format.isImageFormat() && !format.boolProperty(DROP_CAP_RENDER))
            kinds[size_t(i)] = PICTURE;
        else if (format.isCharFormat() && format.hasProperty(TEXT_BOX_DATA))
            kinds[size_t(i)] = BOX;
        any = any || kinds[size_t(i)] != NONE;
    }
    std::vector<AnchoredObject> objects;
    // With no object format in the table, the block walk is skipped altogether.
    if (!any)
        return objects;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int index = fragment.charFormatIndex();
            if (index < 0 || size_t(index) >= kinds.size() || kinds[size_t(index)] == NONE)
                continue;
            AnchoredObject object;
            object.picture = kinds[size_t(index)] == PICTURE;
            if (object.picture) {
                object.image = formats[index].toImageFormat();
            } else {
                object.box = text_box_data(formats[index]);
                // A box whose map text_box_data cannot read yields no objects, while a picture is
                // always kept.
                if (object.box.is_null())
                    continue;
            }
            // Equal neighbours share one fragment: one object per character.
            for (int offset = 0; offset < fragment.length(); ++offset) {
                object.position = fragment.position() + offset;
                objects.push_back(object);
            }
        }
    }
    return objects;
}

} // namespace ombrine
