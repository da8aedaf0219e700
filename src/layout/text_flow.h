#pragma once

#include "layout/page_geometry.h"

#include <QAbstractTextDocumentLayout>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextCursor>

#include <functional>
#include <memory>
#include <vector>

class QColor;
class QPainter;
class QTextBlock;
class QTextDocument;
class QTextFrame;
class QTextLayout;

namespace ombrine {

// A floating picture or text box that pushes text aside ("square") or skips
// the band it covers ("topbottom"), in page pixels.
struct WrapObject
{
    QString mode;
    int page = 0;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const WrapObject &) const = default;
};

// One content change reported by the document.
struct ContentChange
{
    int position = 0;
    int removed = 0;
    int added = 0;
};

// A second, line-by-line layout of the body that flows around wrap objects.
// Body coordinates are continuous and page p holds y from p × body height.
// A flow answers for the document revision it was built at only.
class TextFlow
{
public:
    using Selections = QList<QAbstractTextDocumentLayout::Selection>;

    virtual ~TextFlow() = default;
    virtual int page_count() const = 0;
    virtual QRectF block_bounding_rect(const QTextBlock &block) const = 0;
    virtual QRectF frame_bounding_rect(QTextFrame *frame) const = 0;
    virtual int hit_test(const QPointF &point, Qt::HitTestAccuracy accuracy) const = 0;
    virtual QTextLayout *text_layout(const QTextBlock &block) const = 0;
    // Line-wise moves and line starts and ends; false when the flow leaves the
    // move to Qt.
    virtual bool move_cursor(QTextCursor &, QTextCursor::MoveOperation, QTextCursor::MoveMode, int) const
    {
        return false;
    }
    // Draws one page's text with the painter at the body's top-left.
    virtual void draw_page(QPainter *painter, int page, const Selections &selections, const QColor &text_colour) const
        = 0;
};

struct TextFlowInput
{
    QTextDocument *document = nullptr;
    double body_width = 0;
    double body_height = 0;
    PageGeometry page; // where each page's body stands, to place wrap objects
    std::vector<WrapObject> objects;
    // An earlier flow to reuse, or null. It gives up the parts it lends and is
    // only fit to be destroyed afterwards.
    TextFlow *previous = nullptr;
    std::vector<ContentChange> changes; // edits since `previous` was built
    // Pages whose wrap objects differ from those `previous` was built with,
    // sorted; blocks elsewhere may keep their lines outright.
    std::vector<int> changed_pages;
};

// Builds the flow; installed by whoever provides one.
using TextFlowFactory = std::function<std::unique_ptr<TextFlow>(const TextFlowInput &)>;

// The flow every page layout uses unless told otherwise, so that screen, PDF,
// print and conversion agree.
TextFlowFactory default_flow_factory();

} // namespace ombrine
