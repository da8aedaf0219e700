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

// How much manuscript text the preview shows: the opening of the book, enough
// for several chapter openings and scene breaks, while a refresh stays
// immediate (the rich-text view needs seconds for a whole novel).
inline constexpr int PREVIEW_CHARACTERS = 20000;

// The blocks of the live document (GUI thread), up to the preview's length.
std::vector<PreviewBlock> preview_blocks(const QTextDocument &document);
// The lines of a plain text, for when no document is at hand.
std::vector<PreviewBlock> preview_blocks(const QString &plain_text);

// The reading preview as HTML for a read-only rich-text view, under the
// read-edition settings; the opening PREVIEW_CHARACTERS of the text, and a
// closing note when there is more. Manuscript text is escaped; image ornaments are
// drawn from their SVGs under `ornaments_directory` and embedded.
QString reading_preview_html(
    const std::vector<PreviewBlock> &blocks, const Json &settings, const QString &ornaments_directory);

} // namespace ombrine::publishing
