/*
 * Turns SVG sources into recoloured icons at several sizes, keeps them in one process-wide cache,
 * and paints the toolbar's colour-button faces. icon() reads a file from the application's
 * assets/icons folder and passes its bytes to icon_from_svg(). Both functions build the same key
 * (source key, '|', colour name), so a file icon cached by either one is found by the other.
 * COMMAND_ICONS maps command titles to those file names. swatch() is not cached and draws straight
 * into a high-density pixmap.
 */
#include "app/icons.h"

#include "app/app_paths.h"

#include <QCache>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>

namespace ombrine {

// std::map compares whole strings, so a key must match a command title exactly, including its '&'
// mnemonic and its '…' character; a title that differs by one character finds no icon.
const std::map<QString, QString> COMMAND_ICONS = {
    { QStringLiteral("New &Book"), QStringLiteral("book") },
    { QStringLiteral("Author"), QStringLiteral("book") },
    { QStringLiteral("New &Document"), QStringLiteral("new") },
    { QStringLiteral("&Open…"), QStringLiteral("open") },
    { QStringLiteral("&Save"), QStringLiteral("save") },
    { QStringLiteral("Save &As…"), QStringLiteral("save-as") },
    { QStringLiteral("&Print…"), QStringLiteral("print") },
    { QStringLiteral("Export &PDF…"), QStringLiteral("pdf") },
    { QStringLiteral("Undo"), QStringLiteral("undo") },
    { QStringLiteral("Redo"), QStringLiteral("redo") },
    { QStringLiteral("Find…"), QStringLiteral("find") },
    { QStringLiteral("Page setup…"), QStringLiteral("page") },
    { QStringLiteral("Headers and footers…"), QStringLiteral("header") },
    { QStringLiteral("Page Break"), QStringLiteral("break") },
    { QStringLiteral("Note at cursor"), QStringLiteral("note") },
    { QStringLiteral("Show ruler"), QStringLiteral("ruler") },
    { QStringLiteral("Show notes"), QStringLiteral("notes") },
    { QStringLiteral("Show editing markers"), QStringLiteral("markers") },
    { QStringLiteral("Spellcheck (English, US)"), QStringLiteral("spell") },
    { QStringLiteral("Paragraph settings…"), QStringLiteral("paragraph") },
    { QStringLiteral("• Bullets"), QStringLiteral("bullets") },
    { QStringLiteral("1. Numbering"), QStringLiteral("numbering") },
    { QStringLiteral("Left alignment"), QStringLiteral("left") },
    { QStringLiteral("Center alignment"), QStringLiteral("center") },
    { QStringLiteral("Right alignment"), QStringLiteral("right") },
    { QStringLiteral("Justify alignment"), QStringLiteral("justify") },
    { QStringLiteral("Scene Break"), QStringLiteral("scene") },
};

namespace {

// Each icon gets one square pixmap per size, so QIcon can pick the closest rendering for a
// requested size instead of scaling a single bitmap.
constexpr int RENDER_SIZES[] = { 20, 24, 32, 48, 64, 96 };
// Every insert below uses QCache's default cost of 1, so this limit caps the cache at 100 icons;
// QCache evicts older entries once it is full.
constexpr int CACHE_LIMIT = 100;

// A function-local static, built on first use and shared by icon() and icon_from_svg(). QCache has
// no locking, so it must only be used from the GUI thread.
QCache<QString, QIcon> &cache()
{
    static QCache<QString, QIcon> icons(CACHE_LIMIT);
    return icons;
}

// The SVG is taken by value so the colour replacement edits a private copy. The replacement is a
// plain byte search: only colours written exactly as the lowercase ICON_INK text are recoloured,
// and HexRgb names are lowercase too.
QIcon rendered(QByteArray svg, const QColor &colour)
{
    if (colour.isValid())
        svg.replace(ICON_INK, colour.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    // Source that fails to parse gives a null icon. icon_from_svg still caches it, so the same key
    // and colour are not parsed again.
    if (!renderer.isValid())
        return {};
    QIcon result;
    // Each size renders the whole document onto a freshly cleared transparent square.
    for (int size : RENDER_SIZES) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        // Painting on the pixmap is ended before the pixmap is handed to the icon.
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

} // namespace

QIcon icon_from_svg(const QByteArray &svg, const QString &key, const QColor &colour)
{
    // The colour name is part of the key, so one SVG can be cached in several colours. For
    // example, key "x" with colour #112233 gives "x|#112233", and an invalid colour gives "x|".
    const QString cache_key = key + QLatin1Char('|') + (colour.isValid() ? colour.name() : QString());
    if (const QIcon *known = cache().object(cache_key))
        return *known;
    QIcon result = rendered(svg, colour);
    // QCache owns the heap copy and deletes it on eviction; the caller receives its own QIcon
    // value.
    cache().insert(cache_key, new QIcon(result));
    return result;
}

QIcon icon(const QString &name, const QColor &colour)
{
    // Names come from our own table, but keep them inside the icon folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return {};
    // The path is built from application_root(), so the lookup does not depend on the working
    // directory.
    const QString path = application_root() + QStringLiteral("/assets/icons/") + name + QStringLiteral(".svg");
    const QString key = QStringLiteral("file:") + path;
    const QString cache_key = key + QLatin1Char('|') + (colour.isValid() ? colour.name() : QString());
    if (const QIcon *known = cache().object(cache_key))
        return *known;
    QFile file(path);
    // A file that cannot be opened caches an empty icon under the same key, so later calls return
    // early without reading the disk. A file that appears later is not seen until that entry is
    // evicted.
    if (!file.open(QIODevice::ReadOnly)) {
        cache().insert(cache_key, new QIcon);
        return {};
    }
    // The "file:" key is passed on so icon_from_svg builds the same cache key and stores the
    // result where the early lookup above finds it.
    return icon_from_svg(file.readAll(), key, colour);
}

// Draws at twice the logical size with a device pixel ratio of 2, so the 24-pixel icon stays sharp
// on high-density screens. The glyph fills the top 20 logical pixels and the colour bar fills the
// 4 below it.
QIcon swatch(const QString &kind, const QVariant &value)
{
    constexpr int SIZE = 24;
    constexpr qreal RATIO = 2;
    QPixmap pixmap(int(SIZE * RATIO), int(SIZE * RATIO));
    pixmap.setDevicePixelRatio(RATIO);
    pixmap.fill(Qt::transparent);
    const QColor text = QGuiApplication::palette().color(QPalette::Text);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("Segoe UI"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(12);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(text);
    const bool highlight = kind == QLatin1String("highlight");
    painter.drawText(QRectF(0, 0, SIZE, 20), Qt::AlignCenter, highlight ? QStringLiteral("ab") : QStringLiteral("A"));
    // A null QVariant becomes an empty string here, which leads to the default bar below.
    const QString colour = value.toString();
    // "mixed" draws three 8-pixel segments that together span the full 24-pixel width.
    if (colour == QLatin1String("mixed")) {
        const char *segments[] = { "#e85d04", "#f4b942", "#9b8b80" };
        for (int i = 0; i < 3; ++i)
            painter.fillRect(QRectF(i * 8, 20, 8, 4), QColor(QLatin1String(segments[i])));
    } else {
        QColor bar(colour);
        // Empty or unparseable colour text falls back to a fixed colour for highlight and to the
        // palette's text colour otherwise.
        if (colour.isEmpty() || !bar.isValid())
            bar = highlight ? QColor(QStringLiteral("#f4b942")) : text;
        painter.fillRect(QRectF(1, 20, 22, 4), bar);
    }
    painter.end();
    return QIcon(pixmap);
}

} // namespace ombrine
