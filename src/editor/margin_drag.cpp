/*
 * Lets the ruler drag a page margin live and commit it as one undo step. start records the
 * margin's stored value and its twips. move converts pointer travel to twips, snaps and clamps it,
 * writes the setting straight into the project and throttles the costly relayout. finish flushes
 * the relayout and pushes a MarginUndo holding the before and after values. The ruler helpers map
 * handles to margin keys and bound each margin so the text area keeps at least MIN_TEXT_TWIPS.
 */
#include "editor/margin_drag.h"

#include "editor/paged_editor.h"
#include "layout/book_layout.h"
#include "layout/page_geometry.h"
#include "model/text_formats.h"

#include <QAbstractUndoItem>
#include <QPointer>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace ombrine {

namespace ruler {

int screen_to_twips(double distance, double zoom)
{
    // Zero zoom yields no travel rather than a division by zero.
    if (zoom == 0)
        return 0;
    // Dividing by zoom gives 96-dpi pixels. 48 pixels at zoom 2 are 24 pixels, which is a quarter
    // inch in twips.
    return int(std::lround(distance / zoom * TWIPS_PER_INCH / 96.0));
}

QString horizontal_margin_key(const Json &settings, int page, bool left_handle)
{
    const Json *mirrored = member_or_null(settings, "mirrored");
    // With mirrored margins, odd-indexed pages swap the handles: there the left handle moves
    // "outside" and the right one moves "inside".
    const bool swapped = mirrored && mirrored->is_boolean() && mirrored->get<bool>() && page % 2 != 0;
    return left_handle != swapped ? QStringLiteral("inside") : QStringLiteral("outside");
}

int margin_twips(const Json &settings, const QString &key)
{
    const Json *value = member_or_null(settings, key.toStdString());
    if (value && value->is_number() && std::isfinite(value->get<double>()))
        return int(std::lround(value->get<double>()));
    // A missing or non-finite value falls back to no gutter, and to 1440 twips for the other
    // margins.
    return key == QLatin1String("gutter") ? 0 : 1440;
}

int margin_maximum(const Json &settings, const QString &key)
{
    const TrimSize trim = TrimSize::from_settings(settings);
    // Landscape swaps the trim's width and height before the limits are taken.
    const int width = trim.landscape ? trim.height_twips : trim.width_twips;
    const int height = trim.landscape ? trim.width_twips : trim.height_twips;
    int maximum = 0;
    if (key == QLatin1String("inside"))
        maximum = width - MIN_TEXT_TWIPS - margin_twips(settings, QStringLiteral("outside"))
            - margin_twips(settings, QStringLiteral("gutter"));
    else if (key == QLatin1String("outside"))
        maximum = width - MIN_TEXT_TWIPS - margin_twips(settings, QStringLiteral("inside"))
            - margin_twips(settings, QStringLiteral("gutter"));
    else if (key == QLatin1String("top"))
        maximum = height - MIN_TEXT_TWIPS - margin_twips(settings, QStringLiteral("bottom"));
    else if (key == QLatin1String("bottom"))
        maximum = height - MIN_TEXT_TWIPS - margin_twips(settings, QStringLiteral("top"));
    // Keys other than the four margins give a maximum of 0, and so does negative room.
    return std::max(0, maximum);
}

} // namespace ruler

namespace {

void store(Json &settings, const std::string &key, const Json &value)
{
    // A null value removes the key, so undoing back to an absent margin leaves it absent.
    if (value.is_null())
        settings.erase(key);
    else
        settings[key] = value;
}

// Lives on the document's undo stack; the editor may be gone when Qt drops it.
class MarginUndo : public QAbstractUndoItem
{
public:
    MarginUndo(PagedEditor &editor, std::string key, Json before, Json after)
        : m_editor(&editor)
        , m_key(std::move(key))
        , m_before(std::move(before))
        , m_after(std::move(after))
    {
    }
    void undo() override { set(m_before); }
    void redo() override { set(m_after); }

private:
    void set(const Json &value)
    {
        // The QPointer turns null once the editor is destroyed, and then undo and redo do nothing.
        if (!m_editor)
            return;
        if (!m_editor->project.settings.is_object())
            m_editor->project.settings = Json::object();
        store(m_editor->project.settings, m_key, value);
        relayout_page_settings(*m_editor);
        emit m_editor->pageSettingsChanged();
        emit m_editor->changed();
    }

    QPointer<PagedEditor> m_editor;
    std::string m_key;
    Json m_before, m_after;
};

} // namespace

void relayout_page_settings(PagedEditor &editor)
{
    configure(*editor.document, editor.project.settings);
    editor.page_layout->set_project(editor.project);
    editor.page_layout->refresh();
    editor.update_scrollbars();
    editor.viewport()->update();
    emit editor.visibleChanged();
}

MarginDrag::MarginDrag(PagedEditor &editor)
    : m_editor(editor)
{
    m_throttle.setSingleShot(true);
    // The editor is the connection's context, so the timeout is not delivered once the editor is
    // gone.
    QObject::connect(&m_throttle, &QTimer::timeout, &editor, [this] { relayout_now(); });
}

void MarginDrag::start(const QString &key, double coordinate, int sign)
{
    m_key = key;
    m_start = coordinate;
    m_sign = sign;
    const Json &settings = m_editor.project.settings;
    const Json *value = member_or_null(settings, key.toStdString());
    // The exact stored form, null when absent, is kept so finish can restore it untouched.
    m_original = value ? *value : Json();
    m_original_twips = ruler::margin_twips(settings, key);
    m_stale = false;
    // Invalidated so that the first move of a drag may relayout at once.
    m_since_relayout.invalidate();
}

bool MarginDrag::move(double coordinate, bool precise)
{
    if (!m_key)
        return false;
    Json &settings = m_editor.project.settings;
    if (!settings.is_object())
        settings = Json::object();
    const int travel = ruler::screen_to_twips(coordinate - m_start, m_editor.zoom);
    int target = m_original_twips + m_sign * travel;
    if (!precise)
        target = int(std::lround(target / double(ruler::SNAP_TWIPS))) * ruler::SNAP_TWIPS;
    target = std::clamp(target, 0, ruler::margin_maximum(settings, *m_key));
    // When the twips are unchanged, the setting and the layout are left alone and the caller is
    // told nothing moved.
    if (target == ruler::margin_twips(settings, *m_key))
        return false;
    settings[m_key->toStdString()] = target;
    m_stale = true;
    // m_relayout_cost comes from the last relayout, possibly one from an earlier drag. Each move
    // then restarts the single-shot timer.
    if (m_relayout_cost >= ruler::FRAME_MS) {
        // Re-laying takes longer than a frame: the pages catch up once the pointer rests.
        m_throttle.start(ruler::RELAYOUT_MS);
    } else if (!m_since_relayout.isValid() || m_since_relayout.elapsed() >= ruler::RELAYOUT_MS) {
        relayout_now();
    } else if (!m_throttle.isActive()) {
        // A relayout within the last RELAYOUT_MS is deferred to the end of that interval; a timer
        // already running is left to fire.
        m_throttle.start(int(ruler::RELAYOUT_MS - m_since_relayout.elapsed()));
    }
    emit m_editor.visibleChanged();
    return true;
}

void MarginDrag::relayout_now()
{
    // Stopped first so a pending timeout does not relayout again right after.
    m_throttle.stop();
    if (!m_stale)
        return;
    m_stale = false;
    QElapsedTimer cost;
    cost.start();
    relayout_page_settings(m_editor);
    // Timed so that move can choose between relayouting at once and waiting.
    m_relayout_cost = cost.elapsed();
    m_since_relayout.start();
}

void MarginDrag::finish()
{
    if (!m_key)
        return;
    const std::string key = m_key->toStdString();
    // Cleared before anything else so moves arriving after finish return false.
    m_key.reset();
    // Flushes any relayout still pending from the last move.
    relayout_now();
    const Json *now = member_or_null(m_editor.project.settings, key);
    const Json after = now ? *now : Json();
    if (ruler::margin_twips(m_editor.project.settings, QString::fromStdString(key)) == m_original_twips) {
        // Back where it started: keep the stored form as it was, and nothing changed.
        store(m_editor.project.settings, key, m_original);
        return;
    }
    // The settings already hold the new value, so the item only records before and after. The
    // document owns it.
    m_editor.document->appendUndoItem(new MarginUndo(m_editor, key, m_original, after));
    // Repagination, the caret update and the change signals happen once, at the drop, not on every
    // move.
    m_editor.repaginate();
    m_editor.cursor_updated();
    emit m_editor.pageSettingsChanged();
    emit m_editor.changed();
}

} // namespace ombrine
