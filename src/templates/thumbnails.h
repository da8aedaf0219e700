#pragma once

#include "model/project.h"

#include <QImage>
#include <QString>

#include <string>

namespace ombrine {

inline constexpr int THUMBNAIL_WIDTH = 124;
inline constexpr int THUMBNAIL_HEIGHT = 160;

// Page 1 as the page renderer draws it for the editor, PDF and print, scaled
// to fit 124 × 160 (times the ratio) on white. GUI thread only.
QImage first_page_thumbnail(const Project &project, qreal device_pixel_ratio);

// The thumbnail of a built-in template or of "user:" + UUID; throws what
// creating the document throws.
QImage preview(const std::string &template_id, const QString &location, qreal device_pixel_ratio);

// The leading blocks, enough to fill a first page: thumbnails of a long
// manuscript need not lay out the whole book.
Project first_page_part(Project project);

} // namespace ombrine
