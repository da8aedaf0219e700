/*
 * Keeps the writer's background picture for one session and paints it behind the pages. Settings
 * live in an INI file under the data location. A picture is prepared on a serial worker into a set
 * of pre-blurred frames. paint() blends two neighbouring frames to reach any blur between clear
 * and fully blurred. start_load submits the work and the poll timer checks for it; collect turns
 * the result into GUI-owned images and bumps a serial that invalidates the paint cache. set_goal
 * turns the word count into a ratio that drives the blur in goal mode, and the first crossing of a
 * given goal starts a timed animation and a notice label; close, also run by the destructor,
 * settles any pending load before the worker is destroyed.
 */
#include "app/workspace_background.h"

#include "common/atomic_file.h"
#include "common/hashing.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QSettings>
#include <QWidget>

#include <pthread.h>

#include <algorithm>
#include <cmath>

namespace ombrine {

namespace {

// The whitelists that read_settings and set_options accept; anything else is replaced by the
// default given to normalised. FALLBACKS lacks "goal" because the fallback is used exactly when
// goal mode has no ratio.
const QStringList MODES
    = { QStringLiteral("goal"), QStringLiteral("blur"), QStringLiteral("clear"), QStringLiteral("none") };
const QStringList FALLBACKS = { QStringLiteral("blur"), QStringLiteral("clear"), QStringLiteral("none") };
// The two ends of blur_amount; goal mode moves between them as the ratio rises.
constexpr double CLEAR_BLUR = 1.5;
constexpr double FULL_BLUR = 32;
// About 62 repaints a second while a celebration runs (1000 / 16).
constexpr int TICK_MS = 16;
constexpr int NOTICE_TOP = 10;
constexpr int NOTICE_MARGIN = 8;

// Every load error starts with this text; collect appends the worker's own reason.
const QString GENERIC_FAILURE = QStringLiteral(
    "Image could not be loaded. Choose a JPEG, PNG, WebP or BMP image within 40 megapixels and 100 MB.");

// The match is case-sensitive, so "Goal" is not accepted and falls back like any unknown value.
QString normalised(const QString &value, const QStringList &allowed, const QString &fallback)
{
    return allowed.contains(value) ? value : fallback;
}

// The first QImage only borrows frame.pixels with a tight stride of width * 4 bytes. It must not
// be returned, so the converted copy is what leaves the function.
QImage frame_image(const RgbaFrame &frame)
{
    QImage image(reinterpret_cast<const uchar *>(frame.pixels.constData()), frame.width, frame.height,
        qsizetype(frame.width) * 4, QImage::Format_RGBA8888);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); // a deep copy the GUI owns
}

} // namespace

WritingWorkspaceBackground::WritingWorkspaceBackground(
    QWidget *viewport, const QString &location, BackgroundTiming timing)
    : m_viewport(viewport)
    , m_location(location)
    , m_timing(std::move(timing))
{
    m_clock.start();
    // The worker exists before anything is submitted. start_load relies on it until close resets
    // it.
    m_worker = std::make_unique<SerialWorker>();
    // The first job on the serial worker names its thread; later preparation jobs run on that same
    // thread.
    m_worker->submit([] { pthread_setname_np(pthread_self(), "narvex-workspace"); });
    m_poll.setInterval(m_timing.poll);
    // The poll timer runs only while a load is pending: start_load starts it and collect stops it.
    connect(&m_poll, &QTimer::timeout, this, &WritingWorkspaceBackground::poll);
    m_tick.setInterval(TICK_MS);
    // Each tick emits changed so the viewport repaints with shown_ratio further along. Once the
    // animation time has passed, the celebration ends before that last changed, so the final paint
    // uses the plain ratio.
    connect(&m_tick, &QTimer::timeout, this, [this] {
        if (m_celebrating && now() - m_animation_start >= m_timing.animation) {
            m_celebrating = false;
            m_tick.stop();
        }
        emit changed();
    });
    m_notice_timer.setSingleShot(true);
    m_notice_timer.setInterval(m_timing.notice);

    // The viewport owns the label; m_notice is a QPointer, so the checks in set_goal and
    // stop_celebration see null once the viewport deletes it.
    m_notice = new QLabel(QStringLiteral("You brought it into focus."), viewport);
    m_notice->setObjectName(QStringLiteral("workspaceGoalNotice"));
    // Clicks pass through the notice to the editor beneath it.
    m_notice->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_notice->setStyleSheet(QStringLiteral("QLabel { background: rgba(246, 249, 248, 240); color: #345d55; "
                                           "padding: 8px 14px; border: 1px solid #d3dfda; border-radius: 6px; }"));
    m_notice->hide();
    // The single-shot notice timer hides the label m_timing.notice ms after set_goal starts it.
    connect(&m_notice_timer, &QTimer::timeout, m_notice.data(), &QWidget::hide);

    // Reading normalises every value. Saving straight away replaces anything unreadable on disk
    // with the normalised values.
    read_settings();
    save_settings(); // unreadable values are written back clean
    // At start-up the stored picture is loaded only when a mode shows it. It is a non-importing
    // load, so nothing is copied and the mode is not switched.
    if (m_mode != QLatin1String("none") && !m_asset.isEmpty()
        && QFileInfo::exists(QDir(images_directory()).filePath(m_asset)))
        start_load(QDir(images_directory()).filePath(m_asset), false);
}

WritingWorkspaceBackground::~WritingWorkspaceBackground()
{
    close();
}

QString WritingWorkspaceBackground::preferences_path() const
{
    return QDir(m_location).filePath(QStringLiteral("workspace/preferences.ini"));
}

QString WritingWorkspaceBackground::images_directory() const
{
    return QDir(m_location).filePath(QStringLiteral("workspace/images"));
}

qint64 WritingWorkspaceBackground::now() const
{
    // A clock supplied in BackgroundTiming overrides the elapsed timer.
    return m_timing.clock ? m_timing.clock() : m_clock.elapsed();
}

void WritingWorkspaceBackground::read_settings()
{
    const QSettings settings(preferences_path(), QSettings::IniFormat);
    m_mode = normalised(settings.value(QStringLiteral("mode")).toString(), MODES, QStringLiteral("none"));
    m_fallback = normalised(settings.value(QStringLiteral("fallback")).toString(), FALLBACKS, QStringLiteral("blur"));
    bool numeric = false;
    const int intensity = settings.value(QStringLiteral("intensity")).toInt(&numeric);
    // A non-numeric intensity becomes DEFAULT_INTENSITY (38); a numeric one is clamped, so 90
    // becomes 65 and -5 becomes 0.
    m_intensity = numeric ? std::clamp(intensity, 0, MAX_INTENSITY) : DEFAULT_INTENSITY;
    const QString asset = settings.value(QStringLiteral("asset")).toString();
    // Only names that pass valid_picture_name are kept. A value such as "../x.png" is dropped, so
    // the later joins with images_directory() stay inside that directory.
    m_asset = valid_picture_name(asset) ? asset : QString();
    m_completed.clear();
    // Entries that are not exactly 64 lowercase hex digits are dropped.
    for (const QString &digest : settings.value(QStringLiteral("completedGoals")).toStringList()) {
        static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
        if (hex.match(digest).hasMatch())
            m_completed << digest;
    }
}

void WritingWorkspaceBackground::save_settings()
{
    // The workspace directory may not exist on first run, and QSettings cannot write the INI file
    // without it.
    QDir().mkpath(QFileInfo(preferences_path()).absolutePath());
    QSettings settings(preferences_path(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("mode"), m_mode);
    settings.setValue(QStringLiteral("fallback"), m_fallback);
    settings.setValue(QStringLiteral("intensity"), m_intensity);
    settings.setValue(QStringLiteral("asset"), m_asset);
    settings.setValue(QStringLiteral("completedGoals"), m_completed);
    settings.sync();
}

// ---- loading -----------------------------------------------------------------

void WritingWorkspaceBackground::choose_image(const QString &path)
{
    // An importing load copies the picture into the images directory, and the copy is adopted as
    // the new asset.
    start_load(path, true);
}

void WritingWorkspaceBackground::start_load(const QString &path, bool importing)
{
    // Only one load runs at a time, so a second request while loading is ignored. After close,
    // nothing starts, because the worker is gone.
    if (m_load || m_closed)
        return;
    m_error.clear();
    // Remembers that an import began while the mode was none, so adopt_stored can switch on goal
    // mode once the picture is stored. set_options clears it, so a mode the writer picks in the
    // meantime wins.
    m_switch_on = importing && m_mode == QLatin1String("none");
    // An empty directory tells prepare_picture not to store a copy.
    const QString directory = importing ? images_directory() : QString();
    // Plain values in, plain buffers out: the worker sees no widget.
    m_load = Load { m_worker->submit([path, directory] { return prepare_picture(path, directory); }), importing };
    m_poll.start();
    emit changed();
}

void WritingWorkspaceBackground::poll()
{
    // collect runs only when the task is ready, so the GUI thread never blocks here.
    if (m_load && m_load->task.ready())
        collect(false);
}

void WritingWorkspaceBackground::collect(bool quiet)
{
    m_poll.stop();
    // The load is copied out and cleared first, so loading() is already false when changed fires
    // and the dialog re-enables its buttons.
    const Load load = *m_load;
    m_load.reset();
    if (load.task.failed()) {
        const QString reason = load.task.error();
        // For example, a reason of "Image exceeds the 100 MB workspace limit" becomes
        // GENERIC_FAILURE, a space, that reason and a full stop. A reason already ending in "."
        // gets no second one.
        m_error = GENERIC_FAILURE;
        if (!reason.isEmpty())
            m_error
                += QLatin1Char(' ') + reason + (reason.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."));
        // A failed reload of the stored picture clears the frames and bumps the serial, so no
        // stale picture stays cached. A failed import keeps whatever is shown now.
        if (!load.importing && !quiet) {
            m_frames.clear();
            ++m_frame_serial;
        }
        if (!quiet)
            emit changed();
        return;
    }
    const PreparedPicture prepared = load.task.get();
    // The stored name is adopted even when quiet, so an import that finishes during close is still
    // kept.
    if (load.importing)
        adopt_stored(prepared.stored_name);
    if (quiet)
        return;
    // Replacing the frames and bumping the serial changes paint's cache key, which forces a
    // re-render.
    m_frames.clear();
    for (const RgbaFrame &frame : prepared.frames)
        m_frames.push_back(frame_image(frame));
    ++m_frame_serial;
    emit changed();
}

void WritingWorkspaceBackground::adopt_stored(const QString &name)
{
    const QString previous = m_asset;
    m_asset = name;
    if (m_switch_on && m_mode == QLatin1String("none"))
        m_mode = QStringLiteral("goal");
    m_switch_on = false;
    // The new name is saved before the old file is removed, so the settings never name a file that
    // has already been deleted.
    save_settings();
    // The name check keeps the file just stored from being deleted when the name is unchanged.
    if (!previous.isEmpty() && previous != name)
        remove_quietly(QDir(images_directory()).filePath(previous));
}

void WritingWorkspaceBackground::set_options(const QString &mode, const QString &fallback, int intensity)
{
    m_switch_on = false;
    m_mode = normalised(mode, MODES, QStringLiteral("none"));
    m_fallback = normalised(fallback, FALLBACKS, QStringLiteral("blur"));
    m_intensity = std::clamp(intensity, 0, MAX_INTENSITY);
    save_settings();
    // Turning the background off ends any celebration. Turning it on with no frames reloads the
    // stored picture, for example when start-up skipped the load in none mode.
    if (m_mode == QLatin1String("none")) {
        stop_celebration();
    } else if (m_frames.empty() && !m_load && !m_asset.isEmpty()) {
        const QString stored = QDir(images_directory()).filePath(m_asset);
        if (QFileInfo::exists(stored))
            start_load(stored, false);
    }
    emit changed();
}

void WritingWorkspaceBackground::remove_image()
{
    // Removal is refused during a load, because that load could adopt a new asset afterwards.
    if (m_load)
        return;
    const QString previous = m_asset;
    m_asset.clear();
    save_settings();
    m_frames.clear();
    ++m_frame_serial;
    m_cache = QImage();
    stop_celebration();
    if (!previous.isEmpty())
        remove_quietly(QDir(images_directory()).filePath(previous));
    emit changed();
}

void WritingWorkspaceBackground::close()
{
    // close runs once; the destructor calls it again without effect.
    if (m_closed)
        return;
    m_closed = true;
    m_poll.stop();
    m_notice_timer.stop();
    m_tick.stop();
    m_celebrating = false;
    if (m_load) {
        // This blocks the GUI thread until the worker's task ends.
        m_load->task.wait();
        // An import finished while closing is kept, as the writer asked for it.
        if (m_load->importing)
            collect(true);
        // collect already clears m_load for imports; this reset covers a plain reload, whose
        // result is discarded.
        m_load.reset();
    }
    // The worker is destroyed only after its task has ended.
    m_worker.reset();
}

// ---- goal progress -------------------------------------------------------------

void WritingWorkspaceBackground::set_goal(const QString &project_id, double words, std::optional<double> goal)
{
    // A ratio exists only for a positive, finite goal and finite words. For example, 1200 words of
    // a 1000 goal clamps to 1; a goal of 0 or NaN gives no ratio, and effective_mode then uses the
    // fallback.
    std::optional<double> ratio;
    if (goal && std::isfinite(*goal) && *goal > 0 && std::isfinite(words))
        ratio = std::clamp(words / *goal, 0.0, 1.0);
    // The goal is written to 17 significant digits, so distinct goals give distinct keys. A change
    // of project or goal stops a running celebration.
    const QString key = project_id + QLatin1Char('\n') + (goal ? QString::number(*goal, 'g', 17) : QString());
    if (m_goal_key && *m_goal_key != key)
        stop_celebration();
    // A crossing needs the same key as last time, a previous ratio below 1 and a new ratio of
    // exactly 1. With a 1000 goal, 990 words (0.99) followed by 1005 words (1) crosses. The first
    // call after reset_goal or a key change never crosses.
    const bool crossed = m_goal_key == key && m_ratio && *m_ratio < 1 && ratio && *ratio == 1;
    m_previous_ratio = m_ratio;
    m_ratio = ratio;
    m_goal_key = key;
    if (crossed) {
        // The digest of project and goal is saved, so each goal celebrates once even across
        // sessions.
        const QString digest = QString::fromLatin1(
            sha256_hex((project_id + QLatin1Char(':') + QString::number(*goal, 'g', 17)).toUtf8()));
        const bool first_time = !m_completed.contains(digest);
        if (first_time) {
            m_completed << digest;
            // Only the newest KEPT_GOALS (1000) digests are kept; the oldest are dropped from the
            // front.
            while (m_completed.size() > KEPT_GOALS)
                m_completed.removeFirst();
            save_settings();
        }
        // The first crossing is recorded even when nothing is shown, for example in blur mode, so
        // it will not play later for the same goal.
        if (first_time && m_mode == QLatin1String("goal") && !m_frames.empty() && m_intensity > 0) {
            m_celebrating = true;
            // The animation runs from the ratio before the crossing up to 1.
            m_animation_from = *m_previous_ratio;
            m_animation_start = now();
            m_tick.start();
            if (m_viewport && m_notice) {
                m_notice->adjustSize();
                // Centred, but never closer than 8 px to the left edge: an 800 px viewport and a
                // 200 px notice give x = 300, and a 150 px viewport gives 8.
                m_notice->move(std::max(NOTICE_MARGIN, (m_viewport->width() - m_notice->width()) / 2), NOTICE_TOP);
                m_notice->show();
                m_notice->raise();
            }
            m_notice_timer.start();
            emit completed();
        }
    }
    emit changed();
}

void WritingWorkspaceBackground::reset_goal()
{
    m_goal_key.reset();
    m_ratio.reset();
    m_previous_ratio.reset();
    stop_celebration();
}

void WritingWorkspaceBackground::stop_celebration()
{
    m_celebrating = false;
    m_tick.stop();
    m_notice_timer.stop();
    if (m_notice)
        m_notice->hide();
}

double WritingWorkspaceBackground::shown_ratio() const
{
    // With no ratio the value is 1. Goal mode without a ratio has already switched to the fallback
    // anyway.
    if (!m_celebrating)
        return m_ratio.value_or(1);
    // Linear from m_animation_from to 1. From 0.9, at 425 ms of an 850 ms animation, this gives
    // 0.95. The max(1, …) guards against an animation time of 0.
    const double progress = std::clamp(double(now() - m_animation_start) / std::max(1, m_timing.animation), 0.0, 1.0);
    return m_animation_from + (1 - m_animation_from) * progress;
}

QString WritingWorkspaceBackground::effective_mode() const
{
    return m_mode == QLatin1String("goal") && !m_ratio ? m_fallback : m_mode;
}

double WritingWorkspaceBackground::blur_amount() const
{
    const QString mode = effective_mode();
    if (mode == QLatin1String("blur"))
        return FULL_BLUR;
    if (mode == QLatin1String("goal"))
        return CLEAR_BLUR + (FULL_BLUR - CLEAR_BLUR) * (1 - shown_ratio());
    return CLEAR_BLUR;
}

// ---- painting --------------------------------------------------------------------

void WritingWorkspaceBackground::set_canvas(const QColor &colour, bool night)
{
    m_canvas = colour;
    m_night = night;
    // Canvas colour and night mode both feed render, so the cached image is dropped.
    m_cache = QImage();
    m_cache_key.clear();
    emit changed();
}

void WritingWorkspaceBackground::paint(QPainter &painter, const QRect &rect)
{
    // The canvas is filled plain when there are no frames, the effective mode is none, or the
    // intensity is 0.
    if (m_frames.empty() || effective_mode() == QLatin1String("none") || m_intensity == 0) {
        painter.fillRect(rect, m_canvas);
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The key holds every input to render, so the cached image is reused only when all of them
    // match. The blur is written to four decimals, so each animation step re-renders.
    const QString key = QStringLiteral("%1x%2@%3 f%4 b%5 i%6 %7 %8")
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(ratio)
                            .arg(m_frame_serial)
                            .arg(blur_amount(), 0, 'f', 4)
                            .arg(m_intensity)
                            .arg(m_canvas.name())
                            .arg(m_night);
    if (key != m_cache_key || m_cache.isNull()) {
        m_cache = render(rect.size(), ratio);
        m_cache_key = key;
    }
    painter.drawImage(rect.topLeft(), m_cache);
}

QImage WritingWorkspaceBackground::render(const QSize &size, qreal ratio) const
{
    // The image is sized in physical pixels; setting the ratio makes drawImage at rect.topLeft()
    // cover the rect in logical units.
    QImage canvas(size * ratio, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(m_canvas);
    // An empty size returns the filled canvas alone, which also avoids the division by
    // size.width() below.
    if (size.isEmpty())
        return canvas;
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF source = m_frames.front().size();
    // The largest centred part of the picture with the viewport's proportions.
    QSizeF crop = QSizeF(size).scaled(source, Qt::KeepAspectRatio);
    const QRectF from(QPointF((source.width() - crop.width()) / 2, (source.height() - crop.height()) / 2), crop);
    const QRectF to(QPointF(0, 0), QSizeF(size));

    const double blur = blur_amount();
    // The blur is given in viewport pixels and converted into frame pixels, capped at 64. Blur 32
    // with a crop 1200 wide on a 1600 viewport gives 24.
    const double radius = std::min(64.0, blur * crop.width() / size.width());
    const int count = int(std::size(RADII));
    int upper = count - 1;
    // The loop takes the first radius at least this large. When none is, the last two frames are
    // used with the fraction clamped to 1; when it is the first, both frames are the same and the
    // fraction is 0.
    for (int i = 0; i < count; ++i) {
        if (RADII[i] >= radius) {
            upper = i;
            break;
        }
    }
    const int lower = std::max(0, upper - 1);
    const double fraction
        = upper == lower ? 0 : std::clamp((radius - RADII[lower]) / double(RADII[upper] - RADII[lower]), 0.0, 1.0);
    // Night mode scales the intensity to 45%, so 38 becomes 0.171.
    const double intensity = m_intensity / 100.0 * (m_night ? 0.45 : 1.0);
    // This opacity is chosen so that, after the upper frame is drawn at intensity × fraction, the
    // two frames contribute intensity × (1 − fraction) and intensity × fraction. At intensity 0.38
    // and fraction 0.5, this gives about 0.2346, then 0.19.
    painter.setOpacity(intensity * (1 - fraction) / (1 - intensity * fraction));
    painter.drawImage(to, m_frames[size_t(lower)], from);
    painter.setOpacity(intensity * fraction);
    painter.drawImage(to, m_frames[size_t(upper)], from);
    painter.setOpacity(1);
    // Dimming grows with blur, from alpha 20 to 36 by day and 75 to 91 at night. A blur of 16.75
    // by day gives 20 + 8 = 28.
    const int dim = (m_night ? 75 : 20) + int(std::lround(16 * (blur - CLEAR_BLUR) / (FULL_BLUR - CLEAR_BLUR)));
    painter.fillRect(to, QColor(28, 43, 49, dim));
    return canvas;
}

} // namespace ombrine
