#include "templates/thumbnails.h"

#include "templates/document_templates.h"
#include "templates/user_templates.h"
#include "layout/book_layout.h"
#include "model/manuscript_hooks.h"
#include "model/mapping.h"

#include <QPainter>
#include <QTextDocument>

#include <algorithm>

namespace ombrine {
namespace {

// Far more than one page holds, even in small type with narrow margins.
constexpr std::size_t FIRST_PAGE_BLOCKS = 400;
constexpr std::size_t FIRST_PAGE_CHARACTERS = 16000;

std::size_t text_length(const Json &block)
{
    std::size_t length = 0;
    if (const Json *runs = member_or_null(block, "runs"); runs && runs->is_array()) {
        for (const Json &run : *runs) {
            if (const Json *text = member_or_null(run, "text"); text && text->is_string())
                length += text->get_ref<const std::string &>().size();
        }
    }
    return length + 1;
}

} // namespace

Project first_page_part(Project project)
{
    std::size_t characters = 0;
    std::size_t kept = 0;
    while (kept < project.blocks.size() && kept < FIRST_PAGE_BLOCKS && characters < FIRST_PAGE_CHARACTERS)
        characters += text_length(project.blocks[kept++]);
    project.blocks.resize(kept);
    return project;
}

QImage first_page_thumbnail(const Project &project, qreal device_pixel_ratio)
{
    const qreal ratio = std::max<qreal>(1, device_pixel_ratio);
    QTextDocument document;
    populate(document, project, manuscript_hooks());
    BookLayout layout(&document, project);
    layout.refresh();

    QImage image(
        qRound(THUMBNAIL_WIDTH * ratio), qRound(THUMBNAIL_HEIGHT * ratio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const qreal scale = std::min(THUMBNAIL_WIDTH / layout.width(), THUMBNAIL_HEIGHT / layout.height());
    painter.translate((THUMBNAIL_WIDTH - layout.width() * scale) / 2, (THUMBNAIL_HEIGHT - layout.height() * scale) / 2);
    painter.scale(scale, scale);
    painter.setClipRect(QRectF(0, 0, layout.width(), layout.height()));
    layout.draw_page(&painter, 0);
    painter.end();
    layout.close();
    return image;
}

QImage preview(const std::string &template_id, const QString &location, qreal device_pixel_ratio)
{
    const Project project = template_id.rfind(USER_TEMPLATE_PREFIX, 0) == 0
        ? create_user_document(location, template_id)
        : create_document(template_id);
    return first_page_thumbnail(first_page_part(project), device_pixel_ratio);
}

} // namespace ombrine
