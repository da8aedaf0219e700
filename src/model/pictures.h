#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace ombrine {

// Largest picture decoded, in pixels: a hostile header (40000 × 40000) is
// refused before any memory is set aside for it.
inline constexpr qint64 MAX_PICTURE_PIXELS = 64LL * 1024 * 1024;
inline constexpr int MAX_PICTURE_SIDE = 32767;

// Decodes picture bytes upright (EXIF orientation applied) within the limits;
// a null image when they are not a picture or too large.
QImage decode_picture(const QByteArray &bytes);

// The picture file at `path`, decoded as above. Throws UserError "The selected
// file could not be read as an image." on any failure.
QImage read_picture_file(const QString &path);

// The picture as PNG, the only form pictures are stored in. Throws UserError.
QByteArray png_bytes(const QImage &image);

} // namespace ombrine
