/*
 * Converts stored twips to pixels and pixels back to whole twips, and converts character sizes
 * between points and pixels, rounding halves to even so lengths do not drift on a round trip.
 */
#include "model/units.h"

#include <cmath>

namespace ombrine {

double round_half_even(double value)
{
    const double floor = std::floor(value);
    const double fraction = value - floor;
    if (fraction < 0.5)
        return floor;
    if (fraction > 0.5)
        return floor + 1;
    // Exactly half-way: keep the even neighbour, e.g. 2.5 -> 2, 3.5 -> 4, -2.5 -> -2.
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

double units(double twips)
{
    return twips / TWIPS_PER_PIXEL;
}

int twips(double pixels)
{
    return int(round_half_even(pixels * TWIPS_PER_PIXEL));
}

double points_to_pixels(double points)
{
    return points * 96.0 / 72.0;
}

double pixels_to_points(double pixels)
{
    return pixels * 72.0 / 96.0;
}

} // namespace ombrine
