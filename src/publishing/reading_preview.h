#pragma once

#include "common/json.h"

#include <QString>

#include <vector>

class QTextDocument;

namespace ombrine::publishing {

// One paragraph as the live reading preview sees it.
struct PreviewBlock
{
    QString text;
    QString style; // the paragraph-style name
    QString kind; // the block kind ("sceneBreak" for a scene break), else empty
};

// The blocks of the live document (GUI thread).
std::vector<PreviewBlock> preview_blocks(const QTextDocument &document);
// The lines of a plain text, for when no document is at hand.
std::vector<PreviewBlock> preview_blocks(const QString &plain_text);

// The reading preview as HTML for a read-only rich-text view, under the
// read-edition settings. Manuscript text is escaped; image ornaments are
// drawn from their SVGs under `ornaments_directory` and embedded.
QString reading_preview_html(
    const std::vector<PreviewBlock> &blocks, const Json &settings, const QString &ornaments_directory);

} // namespace ombrine::publishing
