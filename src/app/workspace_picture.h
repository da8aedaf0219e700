#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

namespace ombrine {

// Blur radii of the pyramid drawn behind the pages.
inline constexpr int RADII[] = { 0, 2, 4, 6, 8, 12, 16, 24, 32, 48, 64 };
inline constexpr qint64 MAX_PICTURE_BYTES = 104857600;
inline constexpr qint64 MAX_PICTURE_PIXELS = 40000000;
inline constexpr int MAX_PICTURE_SIDE = 30000;
inline constexpr int STORED_PICTURE_SIDE = 1920;
inline constexpr int PYRAMID_SIDE = 1024;
inline constexpr const char *PICTURE_BACKDROP = "#e4e7e9";

// One pyramid level as plain bytes: RGBA8888 rows, `width` × 4 bytes each.
struct RgbaFrame
{
    int width = 0;
    int height = 0;
    QByteArray pixels;
};

struct PreparedPicture
{
    QString stored_name; // empty when not importing
    std::vector<RgbaFrame> frames;
};

// Runs on the background's worker: reads `path` (limits checked from the file
// size and the image header before decoding; the format judged by content),
// and, with `images_directory`, stores a 1920 px PNG copy there. Touches no
// widget or pixmap. Throws UserError with the reason; leaves no file behind.
PreparedPicture prepare_picture(const QString &path, const QString &images_directory = {});

// 32 lower-case hexadecimal digits and ".png": the only stored names used.
bool valid_picture_name(const QString &name);

// Three box passes per direction approximating a Gaussian of standard
// deviation `radius`; O(pixels) whatever the radius.
QImage box_blur(const QImage &image, int radius);
// Blends every pixel with its grey by `factor` (1 leaves it as it is).
void scale_saturation(QImage &image, double factor);

} // namespace ombrine
