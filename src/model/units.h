#pragma once

namespace ombrine {

// Records hold twips (1/1440 inch); the live document works in pixels at 96 per
// inch, so one pixel is 15 twips.
inline constexpr double SCALE = 0.06666666666666667; // pixels per twip
inline constexpr int TWIPS_PER_PIXEL = 15;
inline constexpr double PIXELS_PER_POINT = 96.0 / 72.0;

// Twips to pixels, unrounded.
double units(double twips);

// Pixels to whole twips, halves to even (0.3 px -> 4, 0.1 px -> 2).
int twips(double pixels);

// Character sizes are points on disk and pixel sizes in the document.
double points_to_pixels(double points);
double pixels_to_points(double pixels);

// Nearest integer, halves to even; the rounding every stored length uses.
double round_half_even(double value);

} // namespace ombrine
