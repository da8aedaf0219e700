#pragma once

#include "common/json.h"
#include "layout/object_scan.h"
#include "layout/page_geometry.h"
#include "layout/protected_pages.h"
#include "layout/text_flow.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QMetaObject>
#include <QPointF>
#include <QRectF>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QTextBlock;
class QTextDocument;
class QTextFragment;
class QTextImageFormat;
class QTextLayout;

namespace ombrine {

struct Project;

// Answers block and frame rectangles and hit tests in body coordinates from
// whichever engine lays the body out: the text flow when active, else Qt.
class BodyGeometry
{
public:
    BodyGeometry(QTextDocument *document, const TextFlow *flow)
        : document_(document)
        , flow_(flow)
    {
    }
    QRectF block_bounding_rect(const QTextBlock &block) const;
    QRectF frame_bounding_rect(QTextFrame *frame) const;
    int hit_test(const QPointF &point, Qt::HitTestAccuracy accuracy) const;

private:
    QTextDocument *document_;
    const TextFlow *flow_;
};

// Turns the manuscript's one continuous text body into printed pages: page
// geometry, the choice of pagination engine, body/page coordinates, floating
// object placement and the one page renderer that screen, PDF and printers
// share. GUI thread only. The document is not owned and must outlive it (or
// `close` must be called first).
class BookLayout
{
public:
    enum class Engine { Native, Protected, Flow };

    // Keeps the project's settings and manifest; the owner calls set_project
    // after each capture. An empty factory never flows text around objects.
    BookLayout(QTextDocument *document, const Project &project, TextFlowFactory flow_factory = default_flow_factory());
    ~BookLayout();
    BookLayout(const BookLayout &) = delete;
    BookLayout &operator=(const BookLayout &) = delete;

    void close();
    void set_project(const Project &project);
    void changed(int position, int removed, int added);

    QTextDocument *document() const { return document_; }
    const Json &settings() const { return settings_; }
    const Json &manifest() const { return manifest_; }
    const PageGeometry &page_geometry() const { return geometry_; }
    double width() const;
    double height() const;
    double body_width() const;
    double body_height() const;
    int pages() const { return page_count_; }
    Engine engine() const;
    const ProtectedPages *protected_pages() const { return protected_.get(); }
    const TextFlow *flow() const { return flow_.get(); }

    int refresh();
    BodyGeometry geometry();
    QTextLayout *text_layout(const QTextBlock &block);
    std::pair<double, double> source_bounds(const std::vector<int> &pages);
    double left(int page) const;
    std::pair<int, QPointF> body_to_page(QPointF body);
    QPointF page_to_body(int page, QPointF point);
    std::pair<int, QPointF> anchor_page_position(int position);
    std::pair<int, QRectF> floating_image_geometry(const QTextFragment *fragment, const QTextImageFormat &format);
    // The same for the picture on the character at `position` (-1: none).
    std::pair<int, QRectF> floating_image_geometry(int position, const QTextImageFormat &format);
    // Page and page-pixel rectangle of the text box on the character at
    // `position`; a box imported from Word stands on its paragraph's page.
    std::pair<int, QRectF> text_box_geometry(int position, const Json &box);
    std::pair<bool, bool> suppression(int page);

    // Draws one page in page-local pixels.
    void draw_page(QPainter *painter, int page, const QList<QAbstractTextDocumentLayout::Selection> &selections = {},
        const QColor &text_colour = QColor(), bool include_floating = true);
    // The document's pictures and text boxes, scanned once per revision.
    const std::vector<AnchoredObject> &anchored();
    // Draws one layer of a page's floating pictures and text boxes in page
    // pixels, lowest z first and pictures under boxes of the same z.
    void paint_objects(QPainter *painter, int page, bool behind, bool night = false);
    // Whether the device took the trim size and orientation, as read back.
    bool configure_device(QPagedPaintDevice *device) const;
    // Renders pages [first, end) (end < 0: all); throws UserError.
    void output(QPagedPaintDevice *device, int first = 0, int end = -1);

private:
    struct LayoutKey
    {
        int revision = -1;
        double body_width = 0;
        double body_height = 0;
        // Counts the changes of the settings the layout depends on.
        int settings_generation = 0;
        bool widow_orphan = true;

        bool operator==(const LayoutKey &) const = default;
        bool same_but_revision(const LayoutKey &other) const;
    };

    struct OutputObject
    {
        bool picture = true;
        int z = 0;
        QRectF rect;
        QString resource; // picture
        Json box; // text box
    };
    using ObjectGroups = std::map<std::pair<int, bool>, std::vector<OutputObject>>; // (page, behind)

    LayoutKey current_key() const;
    void lay_out(const LayoutKey &key);
    std::unique_ptr<TextFlow> build_flow(const LayoutKey &key, std::vector<WrapObject> objects,
        std::unique_ptr<TextFlow> previous, const std::vector<WrapObject> &previous_objects, bool reusable);
    void count_pages();
    std::pair<int, QRectF> place_image(int position, const QTextImageFormat &format);
    void paint_text(QPainter *painter, int page, const QList<QAbstractTextDocumentLayout::Selection> &selections,
        const QColor &colour);
    void paint_band(QPainter *painter, double top, double bottom, double shift,
        const QList<QAbstractTextDocumentLayout::Selection> &selections, const QColor &colour);
    void paint_running_heads(QPainter *painter, int page, const QColor &colour);
    const ObjectGroups &output_objects();

    QTextDocument *document_;
    Json settings_;
    // Derived from settings_ once per change, not at every question asked of
    // the layout: a paint asks thousands.
    void derive_from_settings();
    PageGeometry geometry_;
    Json layout_settings_;
    int settings_generation_ = 0;
    bool widow_orphan_ = true;
    Json manifest_;
    TextFlowFactory flow_factory_;
    QMetaObject::Connection connection_;
    QMetaObject::Connection laid_out_connection_;
    int page_count_ = 1;
    std::unique_ptr<ProtectedPages> protected_;
    std::unique_ptr<TextFlow> flow_;
    std::vector<WrapObject> flow_objects_;
    // Objects anchored to a paragraph and wrapped: placed once against the
    // layout without them (kept in base_flow_), so that they cannot push
    // their own paragraph to another page and chase it.
    std::unique_ptr<TextFlow> base_flow_;
    std::vector<WrapObject> base_objects_;
    std::map<int, std::pair<int, QRectF>> anchored_places_; // position -> (page, rect)
    bool refreshing_ = false;
    int scan_revision_ = -1;
    std::vector<AnchoredObject> scan_;
    std::optional<LayoutKey> key_;
    std::optional<int> dirty_position_ = 0;
    std::vector<ContentChange> pending_;
    bool qt_layout_behind_ = false; // between a change's announcement and Qt's layout of it
    std::optional<std::pair<int, LayoutKey>> objects_key_;
    ObjectGroups objects_;
    std::map<int, std::pair<bool, bool>> suppression_cache_; // valid for key_
};

} // namespace ombrine
