#pragma once

#include <QObject>

class QAbstractScrollArea;
class QPropertyAnimation;

namespace ombrine {

// Wheel notches scroll a list by whole rows, eased over a short animation;
// touchpads with pixel deltas scroll natively, and dragging the bar or the
// navigation keys stop the animation.
class SmoothWheelScroll : public QObject
{
    Q_OBJECT
public:
    static constexpr int STEP = 82; // pixels per 120 units of wheel angle
    static constexpr int DURATION = 135; // ms

    explicit SmoothWheelScroll(QAbstractScrollArea &area);
    bool running() const;
    int target() const { return m_target; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractScrollArea &m_area;
    QPropertyAnimation *m_animation;
    int m_target = 0;
};

} // namespace ombrine
