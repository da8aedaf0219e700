/*
 * Turns semantic blocks and read-edition settings into one standalone HTML page. reading_html
 * writes a head whose style sheet style_sheet derives from the settings, then one element per
 * block. Scene breaks and chapters have their own markup, other kinds map to a fixed element name,
 * and run_html turns each block's runs into escaped text wrapped in emphasis tags. html_escaped is
 * public and is also used by the preview code.
 */
#include "publishing/reading_html.h"

namespace ombrine::publishing {
namespace {

// Follows the same rule as edition_setting: the fallback whenever the object, the key or a string
// value is missing.
QString text_of(const Json &object, const char *key, const char *fallback = "")
{
    const Json *value = object.is_object() ? member_or_null(object, key) : nullptr;
    return value && value->is_string() ? qstr(value->get<std::string>()) : QString::fromUtf8(fallback);
}

// Only letters, digits, spaces and hyphens reach the style sheet.
QString safe_font(const QString &font)
{
    QString out;
    for (const QChar c : font)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(' ') || c == QLatin1Char('-'))
            out += c;
    return out;
}

QString style_sheet(const Json &settings)
{
    // Each setting maps to a fixed CSS value, with a default for anything unrecognised. Any
    // alignment but Center gives left; titleSize Medium gives 1.4em and Extra Large 2.2em, else
    // 1.8em; spacing Compact gives 1em and Spacious 3em, else 2em.
    const QString alignment
        = text_of(settings, "alignment") == QLatin1String("Center") ? QStringLiteral("center") : QStringLiteral("left");
    // The name sits inside a quoted CSS string; if every character is filtered out, the family is
    // empty and serif applies.
    const QString font = safe_font(text_of(settings, "font", "EB Garamond"));
    const QString size = text_of(settings, "titleSize");
    const QString title_size = size == QLatin1String("Medium") ? QStringLiteral("1.4em")
        : size == QLatin1String("Extra Large")                 ? QStringLiteral("2.2em")
                                                               : QStringLiteral("1.8em");
    const QString spacing = text_of(settings, "spacing");
    const QString top = spacing == QLatin1String("Compact") ? QStringLiteral("1em")
        : spacing == QLatin1String("Spacious")              ? QStringLiteral("3em")
                                                            : QStringLiteral("2em");
    // The multi-argument arg fills %1 to %4 in one pass, so a % inside a substituted value is not
    // substituted again.
    return QStringLiteral("body{margin:1em}p{margin:.3em 0}.indent{text-indent:1.35em}.poetry{white-space:pre-wrap}"
                          "img{max-width:100%;height:auto}h1,h2,h3{text-align:%1;font-family:\"%2\",serif}"
                          "h2{font-size:%3;margin-top:%4}.scene{text-align:center;margin:2em 0}"
                          ".ornament{display:block;width:10em;margin:1em auto}")
        .arg(alignment, font, title_size, top);
}

QString run_html(const Json &run)
{
    // A run with an image key becomes only an img element; any text or styling on the same run is
    // dropped.
    if (run.contains("image"))
        return QStringLiteral("<img src=\"%1\" alt=\"%2\">")
            .arg(html_escaped(text_of(run, "image")), html_escaped(text_of(run, "alt")));
    QString html = html_escaped(text_of(run, "text"));
    // Line separators are replaced after escaping so that the inserted <br> tag is not escaped
    // itself.
    html.replace(QChar(0x2028), QLatin1String("<br>"));
    // Each flag counts only when it is exactly true. Underline ends up outermost, then italic,
    // then bold.
    if (value_or(run, "bold", false) == Json(true))
        html = QStringLiteral("<strong>") + html + QStringLiteral("</strong>");
    if (value_or(run, "italic", false) == Json(true))
        html = QStringLiteral("<em>") + html + QStringLiteral("</em>");
    if (value_or(run, "underline", false) == Json(true))
        html = QStringLiteral("<u>") + html + QStringLiteral("</u>");
    return html;
}

} // namespace

QString html_escaped(const QString &text)
{
    QString out;
    // Reserves an eighth extra for entity expansion; a longer result simply grows.
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '\'':
            // The single quote becomes a numeric entity, so escaped text cannot close an attribute
            // value quoted with either mark.
            out += QLatin1String("&#x27;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString reading_html(const Json &blocks, const Json &settings, const std::optional<std::string> &ornament_entry)
{
    // Read once; used under chapters only when no ornament_entry picture is given.
    const QString ornament = text_of(settings, "ornament", "None");
    QString html;
    html.reserve(1 << 20);
    html += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><style>")
        + style_sheet(settings) + QStringLiteral("</style></head><body>\n");
    for (const Json &block : blocks) {
        // A block without a kind is treated as a paragraph.
        const std::string kind = value_or(block, "kind", "paragraph").get<std::string>();
        if (kind == "sceneBreak") {
            const QString text = text_of(block, "text");
            html += QStringLiteral("<div class=\"scene\" role=\"separator\">")
                + (text.isEmpty() || text == QLatin1String("Whitespace") ? QStringLiteral("<br>") : html_escaped(text))
                + QStringLiteral("</div>\n");
            continue;
        }
        if (kind == "chapter") {
            QStringList parts;
            // Label and heading are joined by one space, skipping whichever is empty; with
            // neither, the h2 is empty.
            for (const char *key : { "label", "heading" })
                if (const QString part = text_of(block, key); !part.isEmpty())
                    parts << html_escaped(part);
            html += QStringLiteral("<h2>") + parts.join(QLatin1Char(' ')) + QStringLiteral("</h2>\n");
            // A picture ornament takes precedence over a text one; with neither, or with None,
            // nothing follows the heading.
            if (ornament_entry)
                html += QStringLiteral("<img class=\"ornament\" src=\"%1\" alt=\"\">\n")
                            .arg(html_escaped(qstr(*ornament_entry)));
            else if (!ornament.isEmpty() && ornament != QLatin1String("None"))
                html += QStringLiteral("<div class=\"scene\">") + html_escaped(ornament) + QStringLiteral("</div>\n");
            continue;
        }
        // Kinds not listed, including poetry and paragraph, become p elements.
        const char *element = kind == "title" ? "h1"
            : kind == "part"                  ? "h2"
            : kind == "heading"               ? "h3"
            : kind == "quote"                 ? "blockquote"
            : kind == "caption"               ? "figcaption"
                                              : "p";
        // Poetry keeps its own class whatever the indent flag says; other blocks get indent only
        // for a flag that is exactly true, otherwise an empty class.
        const char *css = kind == "poetry" ? "poetry" : value_or(block, "indent", false) == Json(true) ? "indent" : "";
        html += QStringLiteral("<%1 class=\"%2\">").arg(QLatin1String(element), QLatin1String(css));
        const Json runs = value_or(block, "runs", Json::array());
        for (const Json &run : runs)
            html += run_html(run);
        html += QStringLiteral("</%1>\n").arg(QLatin1String(element));
    }
    html += QStringLiteral("</body></html>\n");
    return html;
}

} // namespace ombrine::publishing
