/*
 * Collects, in document order, the floating pictures and text boxes whose layout mode wraps text.
 * Pictures take their page and geometry from image character-format properties, and text boxes
 * from the JSON stored in TEXT_BOX_DATA. Missing values fall back to fixed defaults.
 */
#include "layout/text_flow.h"

#include "layout/page_painting.h"

#include "model/format_properties.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>

namespace ombrine {
namespace {

// Any other mode, the empty string included, leaves the object out.
bool wraps(const QString &mode)
{
    return mode == QLatin1String("square") || mode == QLatin1String("topbottom");
}

// A missing key or a non-number value gives `fallback`.
double number_or(const Json &map, std::string_view key, double fallback)
{
    const Json *value = member_or_null(map, key);
    return value && value->is_number() ? value->get<double>() : fallback;
}

double real_property(const QTextFormat &format, int property, double fallback)
{
    return format.hasProperty(property) ? format.doubleProperty(property) : fallback;
}

} // namespace

std::vector<WrapObject> wrap_objects(const QTextDocument &document)
{
    std::vector<WrapObject> objects;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                const QString mode = format.stringProperty(IMAGE_LAYOUT);
                // Pictures missing a size default to 96 by 96 at 0, 0.
                if (wraps(mode))
                    objects.push_back({ mode, format.intProperty(IMAGE_FLOAT_PAGE),
                        real_property(format, IMAGE_FLOAT_X, 0), real_property(format, IMAGE_FLOAT_Y, 0),
                        real_property(format, IMAGE_FLOAT_WIDTH, 96), real_property(format, IMAGE_FLOAT_HEIGHT, 96) });
            } else if (format.hasProperty(TEXT_BOX_DATA)) {
                const Json box = json_map_property(format.property(TEXT_BOX_DATA));
                // Non-object data or a non-string layout gives an empty mode, so the box is left
                // out.
                const Json *layout = box.is_object() ? member_or_null(box, "layout") : nullptr;
                const QString mode = layout && layout->is_string() ? qstr(layout->get<std::string>()) : QString();
                if (wraps(mode))
                    objects.push_back({ mode, int(number_or(box, "page", 0)), number_or(box, "x", 0),
                        number_or(box, "y", 0), number_or(box, "width", 288), number_or(box, "height", 144) });
            }
        }
    }
    return objects;
}

} // namespace ombrine
