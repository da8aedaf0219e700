#pragma once

#include "model/mapping.h"

#include <QAbstractTextDocumentLayout>
#include <QPointF>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QKeyEvent;
class QMouseEvent;
class QPainter;
class QTextDocument;

namespace ombrine {

class PagedEditor;

// "Move Selection": lifts the selected text, follows the pointer with a
// faded preview (scrolling near the viewport's top and bottom) and drops it
// elsewhere in one undo step; notes anchored inside travel with it. While a
// move is on it takes every pointer event and key before anything else.
class SelectionMove
{
public:
    static constexpr int AUTOSCROLL_MS = 40;
    static constexpr int EDGE_BAND = 46;

    // The window's services; either may be empty.
    struct Hooks
    {
        std::function<NoteCursors *()> note_cursors;
        std::function<void()> refresh_notes;
    };

    explicit SelectionMove(PagedEditor &editor);
    ~SelectionMove();

    Hooks hooks;

    bool active() const { return active_; }
    std::optional<int> target() const { return target_; }
    bool target_valid() const { return valid_; }

    // Viewport pixels; the viewport's centre when none.
    bool start(std::optional<QPointF> point = std::nullopt);
    // Drops at the target when it is valid, else beeps.
    bool finish();
    void cancel();

    // Each returns true when a move took the event.
    bool press(QMouseEvent *event);
    bool move(QMouseEvent *event);
    bool release(QMouseEvent *event);
    bool double_click(QMouseEvent *event);
    bool key(QKeyEvent *event);

    // The source drawn faded in place of the ordinary selection.
    std::optional<QAbstractTextDocumentLayout::Selection> faded_source() const;
    // The drop marker and the preview at the pointer.
    void paint(QPainter &painter);

private:
    struct NoteOffsets
    {
        int start, end;
        bool selection;
    };

    void update_target();
    void autoscroll();
    int band() const; // -1 top, 1 bottom, 0 neither

    PagedEditor &editor_;
    bool active_ = false;
    int source_start_ = 0;
    int source_end_ = 0;
    std::optional<int> target_;
    bool valid_ = false;
    QPointF pointer_;
    QPointF grab_;
    std::unique_ptr<QTextDocument> preview_;
    std::map<std::string, NoteOffsets> notes_;
    QTimer timer_;
};

} // namespace ombrine
