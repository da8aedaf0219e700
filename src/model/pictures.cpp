/*
 * Decodes picture bytes or files with QImageReader, applying EXIF orientation, and refuses any
 * image whose header size is invalid or too large before reading pixels. Unreadable files become
 * UserError, and pictures are encoded back as PNG.
 */
#include "model/pictures.h"

#include "common/errors.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace ombrine {
namespace {

QImage decode(QIODevice &device)
{
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    // The size comes from the header alone. For example, 40000×40000 fails the side limit, and
    // 10000×10000 (100,000,000 pixels) fails the area limit of 67,108,864.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MAX_PICTURE_SIDE || size.height() > MAX_PICTURE_SIDE
        || qint64(size.width()) * size.height() > MAX_PICTURE_PIXELS)
        return {};
    return reader.read();
}

} // namespace

QImage decode_picture(const QByteArray &bytes)
{
    // QBuffer needs a non-const array.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (bytes.isEmpty() || !buffer.open(QIODevice::ReadOnly))
        return {};
    return decode(buffer);
}

QImage read_picture_file(const QString &path)
{
    QFile file(path);
    // An unopened file leaves the image null, so both failures raise one message.
    QImage image;
    if (file.open(QIODevice::ReadOnly))
        image = decode(file);
    if (image.isNull())
        throw UserError(QStringLiteral("The selected file could not be read as an image."));
    return image;
}

QByteArray png_bytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        throw UserError(QStringLiteral("Unable to prepare the image for embedding."));
    if (image.isNull() || !image.save(&buffer, "PNG"))
        throw UserError(QStringLiteral("Unable to encode the selected image."));
    return bytes;
}

} // namespace ombrine
