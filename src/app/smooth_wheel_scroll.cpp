/*
 * Filters a scroll area's wheel and key events to animate its vertical scroll bar's value.
 * Mouse-wheel notches start or extend an eased animation towards m_target; pixel-delta wheels and
 * navigation keys pass through after stopping it.
 */
#include "app/smooth_wheel_scroll.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QWheelEvent>

namespace ombrine {

SmoothWheelScroll::SmoothWheelScroll(QAbstractScrollArea &area)
    : QObject(&area)
    , m_area(area)
    , m_animation(new QPropertyAnimation(area.verticalScrollBar(), "value", this))
{
    m_animation->setDuration(DURATION);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    if (auto *view = qobject_cast<QAbstractItemView *>(&area))
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    area.verticalScrollBar()->setSingleStep(16);
    area.viewport()->installEventFilter(this);
    area.installEventFilter(this);
    connect(area.verticalScrollBar(), &QScrollBar::sliderPressed, m_animation, &QPropertyAnimation::stop);
}

bool SmoothWheelScroll::running() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

bool SmoothWheelScroll::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && watched == m_area.viewport()) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Events with pixel deltas, as touchpads send, or with no vertical angle reach the
        // viewport untouched.
        if (!wheel->pixelDelta().isNull() || wheel->angleDelta().y() == 0) {
            m_animation->stop();
            return false;
        }
        QScrollBar *bar = m_area.verticalScrollBar();
        // While animating, a notch adds to the previous target, not the current value, so quick
        // notches add up. Example: target 300 and a notch of -120 give 300 + 82 = 382, clamped to
        // the bar's range.
        const int from = running() ? m_target : bar->value();
        m_target = std::clamp(from - wheel->angleDelta().y() * STEP / 120, bar->minimum(), bar->maximum());
        m_animation->stop();
        m_animation->setStartValue(bar->value());
        m_animation->setEndValue(m_target);
        m_animation->start();
        wheel->accept();
        // Returning true consumes the wheel event, so the area does not scroll natively as well.
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            m_animation->stop();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ombrine
