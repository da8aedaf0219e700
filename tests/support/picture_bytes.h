#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace ombrine::test {

// A plain picture encoded in `format` ("PNG", "JPEG", "WEBP" ...).
inline QByteArray picture_bytes(const char *format, QColor colour = Qt::darkCyan, int width = 40, int height = 30)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace ombrine::test
