#pragma once

#include "editor/pointer_dispatch.h"

#include <QPointF>
#include <QRectF>
#include <QTextCursor>

#include <optional>
#include <vector>

class QTextTable;

namespace ombrine {

class PagedEditor;

inline constexpr double MIN_COLUMN_PIXELS = 24;
inline constexpr double MIN_TABLE_PERCENT = 10;

// Dragging a table's column dividers or its right edge with the left button.
// A drag is one undo step: the first update opens it, later ones join it.
class TableResize : public PointerGesture
{
public:
    explicit TableResize(PagedEditor &editor);

    bool press(QMouseEvent *event) override;
    void move(QMouseEvent *event) override;
    void release(QMouseEvent *event) override;
    std::optional<Qt::CursorShape> shape_at(QPointF point) override;

private:
    struct Target
    {
        QTextTable *table = nullptr;
        bool edge = false; // the right edge, else divider `index`
        int index = 0;
        QRectF frame; // body pixels, where the layout drew it
        std::vector<double> weights;
    };

    std::optional<Target> target_at(QPointF point);
    std::optional<QPointF> body_point(QPointF point, std::optional<int> page = std::nullopt) const;

    PagedEditor &editor_;
    std::optional<Target> drag_;
    int page_ = 0;
    double start_x_ = 0;
    QTextCursor cursor_;
    bool written_ = false;
    int steps_at_press_ = 0;
};

} // namespace ombrine
