/*
 * Covers importing a workspace background picture and the session background built on it.
 * prepare_picture refuses a bad file with a UserError, or returns one desaturated frame per entry
 * of RADII and, given a folder, stores a reduced copy there. WritingWorkspaceBackground imports in
 * the background, reporting loading() until done, keeps its chosen asset for later sessions on the
 * same folder, and turns goal progress into a blur amount with a celebration once per goal. A
 * clock injected through BackgroundTiming lets tests set time directly.
 */
#include "app/workspace_background.h"
#include "app/workspace_picture.h"
#include "common/errors.h"
#include "model/package.h"

#include "app_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QSignalSpy>

#include <zlib.h>

using namespace ombrine;
using namespace ombrine::test;

namespace {

// Encodes in memory in the named Qt format; quality -1 keeps the encoder default.
QByteArray encoded_image(const QImage &image, const char *format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

QImage solid(int width, int height, const QColor &colour)
{
    // RGB32 has no alpha, so these images are fully opaque.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A small PNG whose header claims another size, as a decompression bomb does.
QByteArray png_claiming(int width, int height)
{
    QByteArray png = encoded_image(solid(4, 4, Qt::blue), "PNG");
    // Writes a big-endian integer, most significant byte first, as PNG stores them.
    auto put = [&](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((value >> (24 - 8 * i)) & 0xff);
    };
    // In the PNG layout the IHDR width sits at byte 16 and height at 20, after the 8-byte
    // signature, chunk length and type.
    put(16, quint32(width));
    put(20, quint32(height));
    // The chunk CRC at byte 29 covers the 17 bytes of type and data from byte 12, so the forged
    // header stays consistent while the pixel data is tiny.
    put(29, quint32(crc32(0, reinterpret_cast<const Bytef *>(png.constData() + 12), 17)));
    return png;
}

QStringList files_in(const QString &directory)
{
    // Hidden files are listed too, so a dot-named leftover still fails the no-file checks.
    return QDir(directory).entryList(QDir::Files | QDir::Hidden);
}

// Each test gets its own temporary directory; images() names a subfolder that is not created here.
class PictureTest : public ::testing::Test
{
public:
    QTemporaryDir dir;
    QString images() const { return dir.filePath(QStringLiteral("images")); }
    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
};

// ---- hostile pictures ------------------------------------------------------------

struct Hostile
{
    const char *name;
    // Writes the bad file and returns its path; reason is a fragment the refusal text must
    // contain.
    std::function<QString(PictureTest &)> make;
    const char *reason;
};

class HostilePictureTest : public PictureTest, public ::testing::WithParamInterface<Hostile>
{
};

TEST_P(HostilePictureTest, IsRefusedWithItsReasonAndLeavesNoFile)
{
    // Acceptance is a failure; any refusal must be a UserError with the fragment, and images must
    // end empty.
    const QString path = GetParam().make(*this);
    try {
        prepare_picture(path, images());
        ADD_FAILURE() << "accepted";
    } catch (const UserError &error) {
        EXPECT_TRUE(error_text(error).contains(QLatin1String(GetParam().reason))) << error_text(error).toStdString();
    }
    EXPECT_TRUE(files_in(images()).isEmpty()) << files_in(images()).join(',').toStdString();
}

// 9000 × 5000 is 45 megapixels, over the 40 megapixel limit named in the background's error; 60000
// × 60000 claims 3.6 billion pixels.
INSTANTIATE_TEST_SUITE_P(Pictures, HostilePictureTest,
    ::testing::Values(Hostile { "HundredAndTwentyMegabytes",
                          [](PictureTest &t) {
                              const QString path
                                  = t.write(QStringLiteral("huge.jpg"), encoded_image(solid(8, 8, Qt::red), "JPEG"));
                              QFile file(path);
                              // 120 MB is past the 100 MB limit.
                              EXPECT_TRUE(file.resize(120LL * 1024 * 1024)); // sparse: costs no disk
                              return path;
                          },
                          "Image exceeds the 100 MB workspace limit" },
        Hostile { "FortyFiveMegapixels",
            [](PictureTest &t) { return t.write(QStringLiteral("wide.png"), png_claiming(9000, 5000)); },
            "Image dimensions exceed the workspace limit" },
        Hostile { "PngBomb",
            [](PictureTest &t) { return t.write(QStringLiteral("bomb.png"), png_claiming(60000, 60000)); },
            "Image dimensions exceed the workspace limit" },
        Hostile { "TruncatedJpeg",
            [](PictureTest &t) {
                // The pattern varies everywhere, so the JPEG stays large and cutting it in half
                // loses real scan data.
                QImage noisy(400, 300, QImage::Format_RGB32);
                for (int y = 0; y < noisy.height(); ++y)
                    for (int x = 0; x < noisy.width(); ++x)
                        noisy.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, (x * y) % 256));
                const QByteArray jpeg = encoded_image(noisy, "JPEG", 95);
                return t.write(QStringLiteral("cut.jpg"), jpeg.left(jpeg.size() / 2));
            },
            "incomplete" },
        Hostile { "TruncatedPng",
            [](PictureTest &t) {
                const QByteArray png = encoded_image(solid(300, 300, Qt::green), "PNG");
                // Dropping the last 40 bytes removes the 12-byte end chunk and the tail of the
                // image data.
                return t.write(QStringLiteral("cut.png"), png.left(png.size() - 40));
            },
            "could not be decoded" },
        Hostile { "TextNamedLikeAPicture",
            [](PictureTest &t) { return t.write(QStringLiteral("notes.jpg"), "Dear diary, today I wrote."); },
            "not a JPEG, PNG, WebP or BMP image" }),
    [](const auto &info) { return std::string(info.param.name); });

// ---- good pictures ------------------------------------------------------------------

TEST_F(PictureTest, ImportStoresAReducedCopyAndElevenDesaturatedFrames)
{
    // A PNG under a JPEG name: the content decides.
    const QString path = write(QStringLiteral("red.jpg"), encoded_image(solid(2400, 1200, QColor(255, 0, 0)), "PNG"));
    const PreparedPicture prepared = prepare_picture(path, images());
    EXPECT_TRUE(valid_picture_name(prepared.stored_name));
    EXPECT_EQ(files_in(images()), QStringList({ prepared.stored_name })) << "no temporary left";
    // Here 2400 × 1200 is stored at 1920 × 960 and each frame is 1024 × 512, four bytes per pixel.
    EXPECT_EQ(QImage(QDir(images()).filePath(prepared.stored_name)).size(), QSize(1920, 960));
    ASSERT_EQ(prepared.frames.size(), std::size(RADII));
    for (const RgbaFrame &frame : prepared.frames) {
        EXPECT_EQ(frame.width, 1024);
        EXPECT_EQ(frame.height, 512);
        EXPECT_EQ(frame.pixels.size(), 1024 * 512 * 4);
    }
    // Red of saturation 0.95 unblurred, 0.55 at radius 64 (grey 76.245).
    const auto red_at_centre = [](const RgbaFrame &frame) {
        // Byte offset of the centre pixel's first channel: (256 × 1024 + 512) × 4 = 1050624.
        return uchar(frame.pixels[(frame.height / 2 * frame.width + frame.width / 2) * 4]);
    };
    EXPECT_EQ(red_at_centre(prepared.frames.front()), 246);
    EXPECT_EQ(red_at_centre(prepared.frames.back()), 175);
}

TEST_F(PictureTest, TransparencyLiesOnTheWorkspaceGreyAndNothingIsStoredWithoutImporting)
{
    QImage clear(64, 64, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const PreparedPicture prepared = prepare_picture(write(QStringLiteral("clear.png"), encoded_image(clear, "PNG")));
    // Without a folder argument nothing is stored and the folder is never made; transparency reads
    // as the opaque backdrop grey.
    EXPECT_TRUE(prepared.stored_name.isEmpty());
    EXPECT_FALSE(QDir(images()).exists());
    const RgbaFrame &frame = prepared.frames.front();
    const QColor grey(PICTURE_BACKDROP);
    // Saturation hardly moves a grey.
    EXPECT_NEAR(uchar(frame.pixels[0]), grey.red(), 1);
    EXPECT_NEAR(uchar(frame.pixels[2]), grey.blue(), 1);
    EXPECT_EQ(uchar(frame.pixels[3]), 255);
}

TEST_F(PictureTest, ExifOrientationIsApplied)
{
    // An Exif block saying "turn a quarter clockwise" (orientation 6) after the start marker.
    const QByteArray tiff = QByteArray::fromHex("49492a0008000000"
                                                "0100"
                                                "120103000100000006000000"
                                                "00000000");
    // The Exif identifier with two NUL bytes precedes the TIFF block; the APP1 length counts its
    // own two bytes, hence +2, written big-endian.
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1 = QByteArray::fromHex("ffe1");
    app1.append(char((exif.size() + 2) >> 8)).append(char((exif.size() + 2) & 0xff)).append(exif);
    QByteArray jpeg = encoded_image(solid(80, 40, Qt::darkGreen), "JPEG");
    // Offset 2 puts the segment right after the JPEG start marker.
    jpeg.insert(2, app1);
    const PreparedPicture prepared = prepare_picture(write(QStringLiteral("turned.jpg"), jpeg));
    // The 80 × 40 picture comes out 40 wide and 80 tall, so the turn is applied before frames are
    // made.
    EXPECT_EQ(prepared.frames.front().width, 40);
    EXPECT_EQ(prepared.frames.front().height, 80);
}

TEST(BoxBlur, SpreadsAnEdgeSymmetricallyAndKeepsAFlatImage)
{
    QImage edge(41, 1, QImage::Format_RGB32);
    for (int x = 0; x < 41; ++x)
        edge.setPixel(x, 0, x < 20 ? qRgb(0, 0, 0) : x == 20 ? qRgb(128, 128, 128) : qRgb(255, 255, 255));
    const QImage blurred = box_blur(edge, 4);
    // With radius 4 the middle stays 128, pixels 16 and 24 mirror each other around it, and a flat
    // image keeps its exact colour even at a corner with radius 16.
    EXPECT_NEAR(qRed(blurred.pixel(20, 0)), 128, 1);
    EXPECT_GT(qRed(blurred.pixel(17, 0)), 0);
    EXPECT_LT(qRed(blurred.pixel(23, 0)), 255);
    EXPECT_NEAR(qRed(blurred.pixel(16, 0)) + qRed(blurred.pixel(24, 0)), 255, 2);
    EXPECT_EQ(box_blur(solid(30, 30, QColor(10, 200, 30)), 16).pixel(0, 0), QColor(10, 200, 30).rgb());
}

// ---- the background of a session ---------------------------------------------------------

class BackgroundTest : public PictureTest
{
protected:
    qint64 clock = 0;
    QWidget viewport;

    std::unique_ptr<WritingWorkspaceBackground> make()
    {
        viewport.resize(600, 400);
        BackgroundTiming timing;
        timing.poll = 5;
        // Tests move time by assigning clock.
        timing.clock = [this] { return clock; };
        // Each call builds over the same directory, so a second make() acts as a later session.
        return std::make_unique<WritingWorkspaceBackground>(&viewport, dir.path(), timing);
    }

    QString good_picture(const QString &name = QStringLiteral("sea.png"))
    {
        return write(name, encoded_image(solid(300, 200, QColor(30, 90, 160)), "PNG"));
    }

    static void settle(WritingWorkspaceBackground &background)
    {
        // A failing ASSERT only returns from this helper, so callers continue after a timeout.
        ASSERT_TRUE(wait_until([&] { return !background.loading(); }));
    }
};

TEST_F(BackgroundTest, ImportSwitchesTheModeOnAndAFailedImportKeepsThePicture)
{
    auto background = make();
    ASSERT_EQ(background->mode(), QStringLiteral("none"));
    background->choose_image(good_picture());
    EXPECT_TRUE(background->loading());
    settle(*background);
    EXPECT_EQ(background->mode(), QStringLiteral("goal"));
    const QString first = background->asset();
    EXPECT_TRUE(valid_picture_name(first));
    EXPECT_EQ(background->frames().size(), std::size(RADII));

    // A failed import reports the combined message yet keeps the first asset and frames; the next
    // good picture replaces it.
    background->choose_image(write(QStringLiteral("bomb.png"), png_claiming(60000, 60000)));
    settle(*background);
    EXPECT_EQ(background->error(),
        QStringLiteral("Image could not be loaded. Choose a JPEG, PNG, WebP or BMP image within 40 megapixels and "
                       "100 MB. Image dimensions exceed the workspace limit."));
    EXPECT_EQ(background->asset(), first);
    EXPECT_EQ(background->frames().size(), std::size(RADII));

    background->choose_image(good_picture(QStringLiteral("hills.png")));
    settle(*background);
    EXPECT_TRUE(background->error().isEmpty());
    EXPECT_NE(background->asset(), first);
    EXPECT_EQ(files_in(background->images_directory()), QStringList({ background->asset() }))
        << "the replaced picture is deleted";

    // The next session finds it again.
    auto next = make();
    settle(*next);
    EXPECT_EQ(next->asset(), background->asset());
    EXPECT_EQ(next->frames().size(), std::size(RADII));
}

TEST_F(BackgroundTest, AGoalIsCelebratedOncePerProjectAndGoalValue)
{
    auto background = make();
    background->choose_image(good_picture());
    settle(*background);
    QSignalSpy completed(background.get(), &WritingWorkspaceBackground::completed);
    const QString project = QStringLiteral("3f1d3a52-9c1e-4a47-9d55-0d3c8a1b2c3d");

    // 500 of 1000 gives 16.75, that is 1.5 plus 30.5 times the remaining half.
    background->set_goal(project, 500, 1000.0);
    EXPECT_DOUBLE_EQ(background->blur_amount(), 16.75);
    background->set_goal(project, 1000, 1000.0);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_TRUE(background->celebrating());
    EXPECT_FALSE(background->notice()->isHidden());
    EXPECT_DOUBLE_EQ(background->blur_amount(), 16.75) << "the animation starts where the writer was";
    // The expected values fall from 16.75 to 1.5 by clock 850, a quarter of the 30.5 range left at
    // 425.
    clock = 425;
    EXPECT_DOUBLE_EQ(background->blur_amount(), 1.5 + 30.5 * 0.25);
    clock = 850;
    EXPECT_DOUBLE_EQ(background->blur_amount(), 1.5);

    // Reaching the same value again does not re-fire; a new goal value hides the notice and fires
    // once more.
    background->set_goal(project, 999, 1000.0);
    background->set_goal(project, 1000, 1000.0);
    EXPECT_EQ(completed.count(), 1) << "deleting a word and typing it again";

    background->set_goal(project, 1999, 2000.0);
    EXPECT_TRUE(background->notice()->isHidden()) << "another goal ends the notice";
    background->set_goal(project, 2000, 2000.0);
    EXPECT_EQ(completed.count(), 2) << "a new goal value is a new celebration";
    EXPECT_EQ(background->completed_goals().size(), 2);

    // A later session on the folder remembers completions.
    auto later = make();
    QSignalSpy later_completed(later.get(), &WritingWorkspaceBackground::completed);
    settle(*later);
    later->set_goal(project, 1999, 2000.0);
    later->set_goal(project, 2000, 2000.0);
    EXPECT_EQ(later_completed.count(), 0) << "remembered on this computer";
}

TEST_F(BackgroundTest, WithoutAGoalTheFallbackDecides)
{
    auto background = make();
    background->set_options(QStringLiteral("goal"), QStringLiteral("blur"), 38);
    // With no goal, or a zero goal giving no ratio, the fallback decides: blur gives the full 32
    // and clear gives 1.5; intensity 99 is expected to read back as 65.
    background->set_goal(QStringLiteral("p"), 100, std::nullopt);
    EXPECT_EQ(background->effective_mode(), QStringLiteral("blur"));
    EXPECT_DOUBLE_EQ(background->blur_amount(), 32);
    background->set_goal(QStringLiteral("p"), 100, 0.0);
    EXPECT_FALSE(background->ratio().has_value());
    background->set_options(QStringLiteral("goal"), QStringLiteral("clear"), 99);
    EXPECT_DOUBLE_EQ(background->blur_amount(), 1.5);
    EXPECT_EQ(background->intensity(), 65);
}

TEST_F(BackgroundTest, PaintsTheCanvasUntilAPictureIsReady)
{
    auto background = make();
    background->set_canvas(QColor("#e6e4e2"), false);
    QImage target(120, 80, QImage::Format_ARGB32_Premultiplied);
    // The black fill before each paint shows paint covers the whole rect.
    auto paint = [&] {
        target.fill(Qt::black);
        QPainter painter(&target);
        background->paint(painter, target.rect());
    };
    paint();
    EXPECT_EQ(QColor(target.pixel(60, 40)).name(), QStringLiteral("#e6e4e2"));
    background->choose_image(good_picture());
    settle(*background);
    // At intensity 65 the picture shows through; at 0 the canvas colour returns exactly.
    background->set_options(QStringLiteral("clear"), QStringLiteral("blur"), 65);
    paint();
    const QColor centre(target.pixel(60, 40));
    EXPECT_GT(centre.blue(), centre.red()) << "the blue picture shows through";
    background->set_options(QStringLiteral("clear"), QStringLiteral("blur"), 0);
    paint();
    EXPECT_EQ(QColor(target.pixel(60, 40)).name(), QStringLiteral("#e6e4e2"));
}

TEST_F(BackgroundTest, ClosingDuringAnImportKeepsThePicture)
{
    auto background = make();
    background->choose_image(good_picture());
    // Closing before settle still finishes the import, and a later choice starts no loading.
    background->close();
    EXPECT_EQ(background->mode(), QStringLiteral("goal"));
    EXPECT_TRUE(QFile::exists(QDir(background->images_directory()).filePath(background->asset())));
    background->choose_image(good_picture()); // ignored once closed
    EXPECT_FALSE(background->loading());
}

TEST_F(BackgroundTest, RemovingDeletesTheStoredPicture)
{
    auto background = make();
    background->choose_image(good_picture());
    settle(*background);
    const QString stored = QDir(background->images_directory()).filePath(background->asset());
    // remove_image clears asset and frames and deletes the stored file.
    background->remove_image();
    EXPECT_TRUE(background->asset().isEmpty());
    EXPECT_TRUE(background->frames().empty());
    EXPECT_FALSE(QFile::exists(stored));
}

TEST_F(WindowTest, TheSessionPushesTheManuscriptGoalAfterEachCount)
{
    auto window = make_window();
    Project project = new_project("book");
    project.settings["writingGoals"] = { { "manuscript", 8 }, { "session", 0 } };
    project.blocks.push_back({ { "id", uid() }, { "type", "paragraph" },
        { "runs", Json::array({ { { "text", "one two three four" } } }) } });
    ASSERT_TRUE(window->install_project(project, std::nullopt));
    ASSERT_TRUE(window->session->workspace_background->ratio().has_value());
    // Four words against a manuscript goal of 8 give 0.5 once installed, so the session passes its
    // count to the background.
    EXPECT_DOUBLE_EQ(*window->session->workspace_background->ratio(), 0.5);
}

} // namespace
