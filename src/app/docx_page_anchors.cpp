/*
 * Works out, for each floating picture or text box that shows on a page other than its own
 * paragraph's first page, which paragraph and character offset it must be anchored at in the
 * exported Word file. First it keeps the objects that need such an anchor, then it maps each page
 * to the first paragraph starting there and the first line on it, and finally it picks one of
 * those per object, keyed by the object's id.
 */
#include "app/docx_page_anchors.h"

#include "layout/book_layout.h"
#include "layout/object_scan.h"
#include "model/format_properties.h"
#include "model/text_formats.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

namespace ombrine {
namespace {

// Scene breaks and paragraphs inside tables are never used as anchors.
bool anchorable(const QTextBlock &block)
{
    return block.blockFormat().stringProperty(BLOCK_KIND) != QLatin1String("sceneBreak")
        && !QTextCursor(block).currentTable();
}

} // namespace

docx::PageAnchors page_anchors(BookLayout &layout)
{
    std::vector<AnchoredObject> placed;
    for (AnchoredObject &object : anchored_objects(*layout.document())) {
        // Objects that already carry their own Word anchor keep it and are left out.
        const bool word_anchored = object.picture ? !image_anchor_data(object.image).is_null()
                                                  : object.box.contains("anchor");
        // Pictures qualify only with a floating layout; text boxes qualify whatever their layout.
        if ((!object.picture || floating_layout(object.image.stringProperty(IMAGE_LAYOUT))) && !word_anchored)
            placed.push_back(std::move(object));
    }
    if (placed.empty())
        return {};

    // The first paragraph starting on each page, and the first line on it.
    std::map<int, docx::PageAnchor> starts;
    std::map<int, docx::PageAnchor> lines;
    std::map<int, int> first_line_page; // block number -> page of its first line
    const BodyGeometry geometry = layout.geometry();
    for (QTextBlock block = layout.document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *text = layout.text_layout(block);
        if (!text || text->lineCount() == 0)
            continue;
        const QRectF rect = geometry.block_bounding_rect(block);
        const bool usable = anchorable(block);
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            const int page = layout.body_to_page(QPointF(rect.left(), rect.top() + line.y())).first;
            // Recorded even for blocks that cannot be anchors, so an object in a table or scene
            // break is still checked against its own page.
            if (i == 0)
                first_line_page[block.blockNumber()] = page;
            if (!usable)
                continue;
            const docx::PageAnchor anchor { std::size_t(block.blockNumber()), line.textStart() };
            if (i == 0)
                starts.emplace(page, anchor);
            lines.emplace(page, anchor);
        }
    }

    docx::PageAnchors anchors;
    for (const AnchoredObject &object : placed) {
        const int page = object.picture ? layout.floating_image_geometry(object.position, object.image).first
                                        : layout.text_box_geometry(object.position, object.box).first;
        const int own = layout.document()->findBlock(object.position).blockNumber();
        // The object's own paragraph already starts on that page, so its natural anchor shows it
        // there.
        if (first_line_page.count(own) && first_line_page[own] == page)
            continue;
        // A page with no paragraph start falls back to its first line; a page with neither is
        // skipped.
        const auto found = starts.count(page) ? starts.find(page) : lines.find(page);
        if (found == lines.end())
            continue;
        const Json *box_id = object.picture ? nullptr : member_or_null(object.box, "id");
        const std::optional<QString> image_id
            = object.picture ? image_id_from_resource(object.image.name()) : std::nullopt;
        // The id comes from the picture's resource name or the box's string id; objects without an
        // id get no anchor, and a repeated id keeps the last anchor.
        const std::string id = image_id ? image_id->toStdString()
            : box_id && box_id->is_string() ? box_id->get<std::string>()
                                            : std::string();
        if (!id.empty())
            anchors[id] = found->second;
    }
    return anchors;
}

} // namespace ombrine
