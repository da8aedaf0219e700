/*
 * Hashes a JSON list of records describing what a reader sees. Each block gives its text,
 * paragraph style and kind, with an empty kind recorded as "paragraph". A single "plain" record
 * holding the whole plain text stands in when no block is found. One record holds the document's
 * HTML. Each image fragment whose image resolves adds its name and the SHA-256 of its PNG bytes.
 * The encoded list is then hashed, so changing any record, or their order, changes the result.
 */
#include "publishing/manuscript_fingerprint.h"

#include "publishing/semantic_blocks.h"

#include "common/hashing.h"
#include "common/json.h"
#include "model/format_properties.h"

#include <QImage>
#include <QTextBlock>
#include <QTextDocument>

namespace ombrine::publishing {

QByteArray manuscript_fingerprint(const QTextDocument &document)
{
    Json records = Json::array();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        const QString kind = format.stringProperty(BLOCK_KIND);
        records.push_back({ { "text", sstr(block.text()) }, { "style", sstr(format.stringProperty(PARAGRAPH_STYLE)) },
            { "kind", kind.isEmpty() ? std::string("paragraph") : sstr(kind) } });
    }
    if (records.empty())
        records.push_back({ { "text", sstr(document.toPlainText()) }, { "style", "" }, { "kind", "plain" } });
    records.push_back({ { "readingHtml", sstr(document.toHtml()) } });
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            const QImage image = document_image(document, name);
            // An image name that does not resolve adds no record, so the fingerprint changes only
            // once the picture can be loaded.
            if (image.isNull())
                continue;
            records.push_back({ { "image", sstr(name) }, { "sha256", sha256_hex(png_bytes(image)).toStdString() } });
        }
    }
    return sha256_hex(encoded(records));
}

} // namespace ombrine::publishing
