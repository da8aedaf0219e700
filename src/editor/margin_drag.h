#pragma once

#include "common/json.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <optional>

namespace ombrine {

class PagedEditor;

namespace ruler {
inline constexpr int TWIPS_PER_INCH = 1440;
inline constexpr int SNAP_TWIPS = 90;
inline constexpr int MIN_TEXT_TWIPS = 720;
// Re-laying a long book takes far longer than a frame; the handle follows the
// pointer at once and the pages catch up at most this often.
inline constexpr int RELAYOUT_MS = 150;
// A re-layout slower than a frame waits until the pointer rests.
inline constexpr int FRAME_MS = 33;

// round(d / zoom × 15); 0 at zoom 0.
int screen_to_twips(double distance, double zoom);
// The settings key a horizontal handle edits on `page` (zero-based).
QString horizontal_margin_key(const Json &settings, int page, bool left_handle);
// A margin's stored value in twips (the defaults when absent).
int margin_twips(const Json &settings, const QString &key);
// The largest value `key` may take and still leave half an inch of text.
int margin_maximum(const Json &settings, const QString &key);
} // namespace ruler

// Lays the pages out again after the editor's page settings changed: the
// document's body size, the layout's geometry, scroll ranges and repaint.
void relayout_page_settings(PagedEditor &editor);

// One drag of a page-margin handle. Each move stores the snapped, clamped value
// in the project settings; the release leaves one undo step that restores the
// settings and re-lays the pages.
class MarginDrag
{
public:
    explicit MarginDrag(PagedEditor &editor);

    bool active() const { return m_key.has_value(); }
    // `sign` is +1 when moving the pointer forwards enlarges the margin.
    void start(const QString &key, double coordinate, int sign);
    // Returns whether the stored value changed.
    bool move(double coordinate, bool precise);
    void finish();

private:
    void relayout_now();

    PagedEditor &m_editor;
    std::optional<QString> m_key;
    double m_start = 0;
    int m_sign = 1;
    Json m_original;
    int m_original_twips = 0;
    QTimer m_throttle;
    QElapsedTimer m_since_relayout;
    bool m_stale = false;
    qint64 m_relayout_cost = 0; // of the last re-layout, kept across drags
};

} // namespace ombrine
