#pragma once

#include "common/json.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

namespace ombrine {

// The fixed geometry of a book's pages in pixels at 96 per inch, read once from
// the settings. Page 0 is a right-hand page: with mirroring, even pages carry
// the inside margin (plus gutter) on the left, odd pages on the right.
struct PageGeometry
{
    double page_width = 816;
    double page_height = 1056;
    double inside = 96;
    double outside = 96;
    double gutter = 0;
    double top = 96;
    double bottom = 96;
    bool mirrored = false;

    static PageGeometry from_settings(const Json &settings);

    double body_width() const { return page_width - inside - outside - gutter; }
    double body_height() const { return page_height - top - bottom; }
    double left(int page) const;
    QRectF body_rect(int page) const;
    QRectF header_band(int page) const;
    QRectF footer_band(int page) const;
};

// Trim size in twips in the portrait sense, and whether it is turned.
struct TrimSize
{
    int width_twips = 12240;
    int height_twips = 15840;
    bool landscape = false;

    static TrimSize from_settings(const Json &settings);
};

// A running-head text with "{page}", "{pages}" (the page count), "{title}"
// and "{author}" filled in.
QString running_head_text(
    const QString &text, int page_index, int page_count, const Json &settings, const Json &manifest);

// Twips to pixels (1 pixel = 15 twips).
inline double twips_to_pixels(double twips)
{
    return twips / 15.0;
}

} // namespace ombrine
