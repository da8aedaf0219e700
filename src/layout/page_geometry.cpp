/*
 * Builds page geometry in pixels from settings whose lengths are in twips, and fills running-head
 * placeholders. Each setting is read with a fallback, so a missing or non-numeric value gives the
 * default. The trim size is read through TrimSize and swapped for landscape before conversion. The
 * margins then give per-page body, header and footer rectangles, whose left edge depends on
 * mirroring and on the page's parity.
 */
#include "layout/page_geometry.h"

#include <QRegularExpression>

#include <algorithm>

namespace ombrine {
namespace {

double twips_setting(const Json &settings, std::string_view key, double fallback)
{
    const Json *value = member_or_null(settings, key);
    return value && value->is_number() ? value->get<double>() : fallback;
}

bool is_landscape(const Json &settings)
{
    const Json *value = member_or_null(settings, "orientation");
    return value && value->is_string() && value->get<std::string>() == "landscape";
}

QString text_member(const Json &object, std::string_view key)
{
    const Json *value = member_or_null(object, key);
    return value && value->is_string() ? qstr(value->get<std::string>()) : QString();
}

} // namespace

PageGeometry PageGeometry::from_settings(const Json &settings)
{
    const TrimSize trim = TrimSize::from_settings(settings);
    PageGeometry geometry;
    // With the default 12240 × 15840 twips, portrait gives 816 × 1056 pixels and landscape gives
    // 1056 × 816.
    geometry.page_width = twips_to_pixels(trim.landscape ? trim.height_twips : trim.width_twips);
    geometry.page_height = twips_to_pixels(trim.landscape ? trim.width_twips : trim.height_twips);
    // The default of 1440 twips is 96 pixels, which is one inch.
    geometry.inside = twips_to_pixels(twips_setting(settings, "inside", 1440));
    geometry.outside = twips_to_pixels(twips_setting(settings, "outside", 1440));
    geometry.gutter = twips_to_pixels(twips_setting(settings, "gutter", 0));
    geometry.top = twips_to_pixels(twips_setting(settings, "top", 1440));
    geometry.bottom = twips_to_pixels(twips_setting(settings, "bottom", 1440));
    const Json *mirrored = member_or_null(settings, "mirrored");
    geometry.mirrored = mirrored && mirrored->is_boolean() && mirrored->get<bool>();
    return geometry;
}

double PageGeometry::left(int page) const
{
    // Under mirroring, odd pages start at the outside margin. Every other page starts at inside
    // plus gutter, which is 96 + 0 = 96 by default. The body width subtracts all three margins, so
    // it is the same on both sides.
    if (mirrored && page % 2 != 0)
        return outside;
    return inside + gutter;
}

QRectF PageGeometry::body_rect(int page) const
{
    return QRectF(left(page), top, body_width(), body_height());
}

QRectF PageGeometry::header_band(int page) const
{
    // The 22-pixel band starts 9 pixels above the middle of the top margin and is clamped to the
    // page top. With top = 96 it spans 39 to 61.
    return QRectF(left(page), std::max(0.0, top / 2 - 9), body_width(), 22);
}

QRectF PageGeometry::footer_band(int page) const
{
    // With page height 1056 and bottom 96, the band starts at 1056 − 48 − 9 = 999.
    return QRectF(left(page), page_height - bottom / 2 - 9, body_width(), 22);
}

TrimSize TrimSize::from_settings(const Json &settings)
{
    TrimSize trim;
    // Numbers from the settings are truncated to whole twips.
    trim.width_twips = int(twips_setting(settings, "width", 12240));
    trim.height_twips = int(twips_setting(settings, "height", 15840));
    trim.landscape = is_landscape(settings);
    return trim;
}

QString running_head_text(
    const QString &text, int page_index, int page_count, const Json &settings, const Json &manifest)
{
    // Without a brace no placeholder can match, so the text is returned as it is.
    if (!text.contains(QLatin1Char('{')))
        return text;
    const Json *start = member_or_null(settings, "pageStart");
    // pageStart offsets the printed number: page index 0 with pageStart 5 prints "5". Without an
    // integer setting, numbering starts at 1.
    const long long first = start && start->is_number_integer() ? start->get<long long>() : 1;
    // One pass, so that a title holding "{author}" is printed as written.
    static const QRegularExpression placeholder(QStringLiteral("\\{(page|pages|title|author)\\}"));
    QString result;
    qsizetype from = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Copies the text between matches. A brace group other than the four names, such as "{x}",
        // stays as written.
        result += QStringView(text).mid(from, match.capturedStart() - from);
        const QString name = match.captured(1);
        if (name == QLatin1String("page"))
            result += QString::number(page_index + first);
        else if (name == QLatin1String("pages"))
            result += QString::number(page_count);
        else
            result += text_member(manifest, sstr(name));
        from = match.capturedEnd();
    }
    result += QStringView(text).mid(from);
    return result;
}

} // namespace ombrine
