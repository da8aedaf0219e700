/*
 * Collects the pictures a Word export needs and the helpers that identify their formats. The
 * catalogue scans image runs in block order and looks up each image's bytes under an images/ key
 * in the project's extra data. PNG, JPEG, GIF, BMP and TIFF bytes are kept as they are, and
 * anything else is converted to PNG or skipped. Kept items are numbered from 1 in the order found,
 * and find maps an image id to its item.
 */
#include "export/docx_media.h"

#include "export/record_values.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>

namespace ombrine::docx {
namespace {

bool starts_with(const QByteArray &bytes, const char *prefix, qsizetype size)
{
    // Input shorter than the signature never matches.
    return bytes.size() >= size && std::equal(prefix, prefix + size, bytes.constData());
}

} // namespace

QByteArray as_png(const QByteArray &bytes)
{
    QImage image;
    // Returns an empty array when the bytes cannot be decoded or the PNG cannot be written;
    // callers treat empty as failure.
    if (!image.loadFromData(bytes) || image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return png;
}

PictureFormat sniff_picture(const QByteArray &bytes)
{
    // Each check compares the leading bytes with a signature of the format it returns; no match
    // gives an empty extension.
    if (starts_with(bytes, "\x89PNG\r\n\x1a\n", 8))
        return { "png", "image/png" };
    if (starts_with(bytes, "\xff\xd8\xff", 3))
        return { "jpg", "image/jpeg" };
    if (starts_with(bytes, "GIF87a", 6) || starts_with(bytes, "GIF89a", 6))
        return { "gif", "image/gif" };
    // BMP also needs more than 26 bytes, not just the two-byte prefix.
    if (starts_with(bytes, "BM", 2) && bytes.size() > 26)
        return { "bmp", "image/bmp" };
    if (starts_with(bytes, "II*\0", 4) || starts_with(bytes, "MM\0*", 4))
        return { "tiff", "image/tiff" };
    return {};
}

MediaCatalogue::MediaCatalogue(const Project &project)
{
    for (const Json &block : project.blocks) {
        const Json *runs = block.is_object() ? member_or_null(block, "runs") : nullptr;
        if (!runs || !runs->is_array())
            continue;
        for (const Json &record : *runs) {
            const Json &image = object_member(record, "image");
            const std::string id = text(image, "id");
            if (id.empty() || m_index_by_id.count(id))
                continue;
            // The id is marked -1 before its bytes are checked. An image with no data or a failed
            // conversion then stays absent, and later runs with the same id are skipped.
            m_index_by_id[id] = -1;
            const auto stored = project.extra.find("images/" + id);
            if (stored == project.extra.end() || stored->second.isEmpty())
                continue;
            MediaItem item;
            PictureFormat format = sniff_picture(stored->second);
            item.bytes = stored->second;
            if (format.extension.empty()) {
                // WebP and anything else Word may not show travels as PNG.
                item.bytes = as_png(stored->second);
                if (item.bytes.isEmpty())
                    continue;
                format = { "png", "image/png" };
            }
            // Numbers count only kept items, so a skipped image leaves no gap.
            item.number = int(m_items.size()) + 1;
            item.extension = format.extension;
            item.content_type = format.content_type;
            m_index_by_id[id] = int(m_items.size());
            m_items.push_back(std::move(item));
        }
    }
}

const MediaItem *MediaCatalogue::find(const std::string &image_id) const
{
    const auto found = m_index_by_id.find(image_id);
    // Both unknown ids and ids marked -1 give a null pointer.
    return found == m_index_by_id.end() || found->second < 0 ? nullptr : &m_items[std::size_t(found->second)];
}

} // namespace ombrine::docx
