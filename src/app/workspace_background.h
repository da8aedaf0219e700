#pragma once

#include "app/workspace_picture.h"
#include "common/serial_worker.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QLabel>
class QPainter;
class QSettings;
class QWidget;

namespace ombrine {

class Prompter;

// Intervals in milliseconds and the clock of the celebration; tests shorten
// or drive them.
struct BackgroundTiming
{
    int poll = 60;
    int animation = 850;
    int notice = 3500;
    std::function<qint64()> clock; // milliseconds; a monotonic clock when empty
};

// The writer's picture behind one session's pages: blurred, clear, or coming
// into focus as the manuscript nears its word goal. Preparation runs on its own
// worker; everything else on the GUI thread.
class WritingWorkspaceBackground : public QObject
{
    Q_OBJECT
public:
    static constexpr int MAX_INTENSITY = 65;
    static constexpr int DEFAULT_INTENSITY = 38;
    static constexpr int KEPT_GOALS = 1000;

    // `location` is the data location; the settings are its
    // workspace/preferences.ini and the pictures its workspace/images.
    WritingWorkspaceBackground(QWidget *viewport, const QString &location, BackgroundTiming timing = {});
    ~WritingWorkspaceBackground() override;

    QString preferences_path() const;
    QString images_directory() const;
    QString mode() const { return m_mode; }
    QString fallback() const { return m_fallback; }
    int intensity() const { return m_intensity; }
    QString asset() const { return m_asset; }
    QStringList completed_goals() const { return m_completed; }
    const std::vector<QImage> &frames() const { return m_frames; }
    bool loading() const { return m_load.has_value(); }
    QString error() const { return m_error; }
    QColor canvas_color() const { return m_canvas; }
    bool night() const { return m_night; }
    std::optional<double> ratio() const { return m_ratio; }
    bool celebrating() const { return m_celebrating; }
    QLabel *notice() const { return m_notice; }
    // The blur the picture is drawn with now, 1.5 (clear) to 32.
    double blur_amount() const;
    QString effective_mode() const;

    // Imports the picture at `path` into the workspace's own storage.
    void choose_image(const QString &path);
    void start_load(const QString &path, bool importing);
    void set_options(const QString &mode, const QString &fallback, int intensity);
    void remove_image();
    void set_goal(const QString &project_id, double words, std::optional<double> goal);
    void reset_goal();
    void set_canvas(const QColor &colour, bool night);
    // Fills `rect` of the viewport: the editor calls it first in every paint.
    void paint(QPainter &painter, const QRect &rect);
    // The "Workspace background" dialog.
    void settings_dialog(QWidget *parent, Prompter &prompter);
    // Once: waits for a running load and keeps what an import stored.
    void close();

signals:
    void changed();
    void completed();

private:
    struct Load
    {
        Task<PreparedPicture> task;
        bool importing = false;
    };

    void read_settings();
    void save_settings();
    void poll();
    // Adopts a finished load; `quiet` leaves the frames and signals alone.
    void collect(bool quiet);
    void adopt_stored(const QString &name);
    void stop_celebration();
    double shown_ratio() const;
    qint64 now() const;
    QImage render(const QSize &size, qreal ratio) const;

    QPointer<QWidget> m_viewport;
    QString m_location;
    BackgroundTiming m_timing;
    QString m_mode = QStringLiteral("none");
    QString m_fallback = QStringLiteral("blur");
    int m_intensity = DEFAULT_INTENSITY;
    QString m_asset;
    QStringList m_completed;
    std::vector<QImage> m_frames;
    int m_frame_serial = 0;
    QColor m_canvas { PICTURE_BACKDROP };
    bool m_night = false;
    std::optional<double> m_ratio;
    std::optional<QString> m_goal_key;
    std::optional<double> m_previous_ratio;
    double m_animation_from = 0;
    qint64 m_animation_start = 0;
    bool m_celebrating = false;
    QString m_error;
    bool m_closed = false;
    bool m_switch_on = false;
    std::optional<Load> m_load;
    std::unique_ptr<SerialWorker> m_worker;
    QTimer m_poll;
    QTimer m_tick;
    QTimer m_notice_timer;
    QPointer<QLabel> m_notice;
    QElapsedTimer m_clock;
    mutable QImage m_cache;
    mutable QString m_cache_key;
};

} // namespace ombrine
