/*
 * Turns a chosen image into what the workspace background needs, on the worker thread.
 * prepare_picture checks the file's size, format, dimensions and, for JPEG, completeness, then
 * decodes it and paints it over an opaque backdrop. When given a directory, it stores a PNG copy
 * under a random name. It then builds one blurred, desaturated RGBA frame for each entry of RADII
 * from a smaller base. Failures throw UserError with a readable reason, and a copy already stored
 * is removed before the error goes on.
 */
#include "app/workspace_picture.h"

#include "common/atomic_file.h"
#include "common/errors.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace ombrine {

namespace {

// These reasons are appended to GENERIC_FAILURE by collect.
const QString TOO_LARGE = QStringLiteral("Image exceeds the 100 MB workspace limit");
const QString TOO_MANY_PIXELS = QStringLiteral("Image dimensions exceed the workspace limit");
// Enough for the largest picture allowed (40 megapixels at four bytes) and no more.
constexpr int ALLOCATION_LIMIT_MB = 200;
// Only the last 4096 bytes are searched for the marker.
constexpr int JPEG_TAIL = 4096;

QString random_picture_name()
{
    // Four random 32-bit values, each written as 8 zero-padded hex digits, make 32 hex digits plus
    // ".png", the form valid_picture_name accepts.
    QString name;
    for (int i = 0; i < 4; ++i)
        name += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    return name + QStringLiteral(".png");
}

// libjpeg fills a cut-off picture with grey and reports success; a whole file
// ends with the end-of-image marker.
bool jpeg_is_complete(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // A file shorter than the tail is searched whole.
    file.seek(std::max<qint64>(0, size - JPEG_TAIL));
    return file.readAll().contains(QByteArray("\xff\xd9", 2));
}

QImage fit_within(const QImage &image, int side)
{
    // An image that already fits is returned as is. A larger one is scaled so its longest side
    // equals `side`.
    if (image.width() <= side && image.height() <= side)
        return image;
    return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Box sizes of three passes whose result approximates a Gaussian of `sigma`.
std::vector<int> box_radii(double sigma)
{
    constexpr int passes = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double split
        = (12 * sigma * sigma - passes * lower * lower - 4 * passes * lower - 3 * passes) / (-4.0 * lower - 4);
    // For sigma 2, ideal is √17 ≈ 4.12, so lower = 3 and upper = 5. The split is (48 − 27 − 36 −
    // 9) / −16 = 1.5, which rounds to 2, giving radii 1, 1 and 2.
    const int m = int(std::lround(split));
    std::vector<int> radii;
    for (int i = 0; i < passes; ++i)
        radii.push_back(((i < m ? lower : upper) - 1) / 2);
    return radii;
}

// One running-sum pass along rows (`step` 4) or columns (`step` bytes per line).
void box_pass(const uchar *source, uchar *target, int count, int lines, qsizetype along, qsizetype across, int radius)
{
    // Each output is the average of a window of 2 × radius + 1 samples; positions past either end
    // repeat the edge pixel.
    const int window = 2 * radius + 1;
    for (int line = 0; line < lines; ++line) {
        const uchar *in = source + line * across;
        uchar *out = target + line * across;
        int sum[4] = { 0, 0, 0, 0 };
        // The sum is primed with the window centred on index 0.
        for (int i = -radius; i <= radius; ++i) {
            const uchar *pixel = in + std::clamp(i, 0, count - 1) * along;
            for (int c = 0; c < 4; ++c)
                sum[c] += pixel[c];
        }
        for (int i = 0; i < count; ++i) {
            uchar *pixel = out + i * along;
            for (int c = 0; c < 4; ++c)
                pixel[c] = uchar((sum[c] + window / 2) / window);
            // The window slides one step: the sample leaving on the left is subtracted and the
            // next one on the right added.
            const uchar *leaving = in + std::clamp(i - radius, 0, count - 1) * along;
            const uchar *entering = in + std::clamp(i + radius + 1, 0, count - 1) * along;
            for (int c = 0; c < 4; ++c)
                sum[c] += entering[c] - leaving[c];
        }
    }
}

} // namespace

bool valid_picture_name(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}\\.png$"));
    return pattern.match(name).hasMatch();
}

QImage box_blur(const QImage &image, int radius)
{
    // The conversion gives four bytes per pixel, which box_pass assumes, and a result separate
    // from the caller's image.
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    if (radius <= 0 || result.isNull())
        return result;
    QImage scratch(result.size(), result.format());
    const int w = result.width();
    const int h = result.height();
    const qsizetype line = result.bytesPerLine();
    // The radius is passed to box_radii as the Gaussian sigma. Each box runs a horizontal pass
    // into scratch and a vertical pass back into result.
    for (int box : box_radii(radius)) {
        if (box <= 0)
            continue;
        box_pass(result.constBits(), scratch.bits(), w, h, 4, line, box);
        // For the vertical pass, columns become the lines: the count is the height, and each step
        // moves one scanline.
        box_pass(scratch.constBits(), result.bits(), h, w, line, 4, box);
    }
    return result;
}

void scale_saturation(QImage &image, double factor)
{
    // RGB32 and ARGB32 both store one QRgb per pixel, which the loop below reads directly.
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_RGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = row[x];
            const double grey = 0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel);
            auto channel
                = [&](int value) { return std::clamp(int(std::lround(grey + factor * (value - grey))), 0, 255); };
            row[x] = qRgba(channel(qRed(pixel)), channel(qGreen(pixel)), channel(qBlue(pixel)), qAlpha(pixel));
        }
    }
}

PreparedPicture prepare_picture(const QString &path, const QString &images_directory)
{
    const QFileInfo info(path);
    // The cheap checks (existence, byte size, format, header, pixel limits, JPEG tail) all run
    // before any pixel is decoded.
    if (!info.isFile())
        throw UserError(QStringLiteral("The image file could not be found."));
    if (info.size() > MAX_PICTURE_BYTES)
        throw UserError(TOO_LARGE);

    QImageReader reader;
    // The format comes from the content, so a misleading extension does not matter.
    reader.setDecideFormatFromContent(true);
    reader.setFileName(path);
    reader.setAllocationLimit(ALLOCATION_LIMIT_MB);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format().toLower();
    if (format != "jpeg" && format != "png" && format != "webp" && format != "bmp")
        throw UserError(QStringLiteral("The file is not a JPEG, PNG, WebP or BMP image."));
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        throw UserError(QStringLiteral("The image header could not be read."));
    if (size.width() > MAX_PICTURE_SIDE || size.height() > MAX_PICTURE_SIDE
        || qint64(size.width()) * size.height() > MAX_PICTURE_PIXELS)
        throw UserError(TOO_MANY_PIXELS);
    if (format == "jpeg" && !jpeg_is_complete(path))
        throw UserError(QStringLiteral("The image file is incomplete."));
    // JPEG decodes straight to a smaller size, which keeps big photographs quick.
    const int longest = std::max(size.width(), size.height());
    // A large JPEG is decoded so that its longest side is twice STORED_PICTURE_SIDE, keeping the
    // aspect ratio.
    if (format == "jpeg" && longest > 2 * STORED_PICTURE_SIDE)
        reader.setScaledSize(size * (2.0 * STORED_PICTURE_SIDE / longest));
    const QImage decoded = reader.read();
    if (decoded.isNull())
        throw UserError(QStringLiteral("The image could not be decoded (%1).").arg(reader.errorString()));

    QImage picture(fit_within(decoded, STORED_PICTURE_SIDE).size(), QImage::Format_RGB32);
    // Any transparent areas become the opaque backdrop colour. The painter's scope closes before
    // the picture is used further.
    picture.fill(QColor(QLatin1String(PICTURE_BACKDROP)));
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(picture.rect(), fit_within(decoded, STORED_PICTURE_SIDE));
    }

    PreparedPicture prepared;
    QString stored_path;
    try {
        if (!images_directory.isEmpty()) {
            QDir().mkpath(images_directory);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            // The PNG is encoded in memory first, so nothing touches the directory unless encoding
            // succeeds.
            if (!picture.save(&buffer, "PNG"))
                throw UserError(QStringLiteral("The prepared image could not be written."));
            const QString name = random_picture_name();
            const QString target = QDir(images_directory).filePath(name);
            // The bytes go to a .tmp name beside the target and are then renamed over the target
            // name.
            write_owned_file(target + QStringLiteral(".tmp"), png).rename_over(target);
            fsync_directory_of(target);
            stored_path = target;
            prepared.stored_name = name;
        }
        // One frame per RADII entry, in the same order, so render's indexes into the frames match
        // RADII.
        const QImage base = fit_within(picture, PYRAMID_SIDE);
        for (int radius : RADII) {
            QImage frame = box_blur(base, radius);
            // Saturation goes from 0.95 at radius 0 down to 0.55 at radius 32 or more; radius 16
            // gives 0.75.
            scale_saturation(frame, 0.95 - 0.4 * std::min(1.0, radius / 32.0));
            frame = frame.convertToFormat(QImage::Format_RGBA8888);
            RgbaFrame plain { frame.width(), frame.height(), {} };
            // Copying row by row leaves out any line padding, so pixels is exactly width × height
            // × 4 bytes, the tight layout frame_image reads.
            plain.pixels.reserve(qsizetype(frame.width()) * frame.height() * 4);
            for (int y = 0; y < frame.height(); ++y)
                plain.pixels.append(reinterpret_cast<const char *>(frame.constScanLine(y)), frame.width() * 4);
            prepared.frames.push_back(std::move(plain));
        }
    } catch (...) {
        // A copy stored before the failure is removed, so a failed import leaves no file behind.
        if (!stored_path.isEmpty())
            remove_quietly(stored_path);
        throw;
    }
    return prepared;
}

} // namespace ombrine
