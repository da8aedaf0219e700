/*
 * Converts between a settings object's header and footer arrays of three strings and one flat list
 * of six, headers first. Page numbering is switched by adding or removing PAGE_TOKEN in these
 * texts. It counts as on when any text contains the token. Turning it on puts the token into the
 * centre footer slot, and turning it off strips it from every text.
 */
#include "app/page_numbers.h"

#include <QRegularExpression>

namespace ombrine {

namespace {

// Index 4 in the flat list is the second footer entry.
constexpr int CENTRE_FOOTER = 4;

} // namespace

QStringList running_texts(const Json &settings)
{
    QStringList texts;
    for (const char *key : { "header", "footer" }) {
        const Json list = value_or(settings, key, Json::array());
        for (size_t i = 0; i < 3; ++i) {
            // A missing key, non-array, short list or non-string entry yields an empty string, so
            // the result always has six entries.
            const bool present = list.is_array() && i < list.size() && list[i].is_string();
            texts << (present ? qstr(list[i].get<std::string>()) : QString());
        }
    }
    return texts;
}

void store_running_texts(Json &settings, const QStringList &texts)
{
    Json header = Json::array();
    Json footer = Json::array();
    for (int i = 0; i < 6; ++i)
        (i < 3 ? header : footer).push_back(texts.value(i).toStdString());
    settings["header"] = header;
    settings["footer"] = footer;
}

bool page_numbers_enabled(const QStringList &texts)
{
    for (const QString &text : texts)
        if (text.contains(QLatin1String(PAGE_TOKEN)))
            return true;
    return false;
}

bool page_numbers_enabled(const Json &settings)
{
    return page_numbers_enabled(running_texts(settings));
}

QStringList with_page_numbers(QStringList texts, bool enabled)
{
    // Pads or trims to exactly six entries before indexing.
    while (texts.size() < 6)
        texts << QString();
    texts = texts.mid(0, 6);
    if (enabled) {
        // Already on somewhere: nothing changes.
        if (page_numbers_enabled(texts))
            return texts;
        const QString centre = texts[CENTRE_FOOTER].trimmed();
        // The token is appended after a space, e.g. "Chapter" becomes "Chapter " plus the token;
        // an empty slot gets the token alone.
        texts[CENTRE_FOOTER]
            = centre.isEmpty() ? QLatin1String(PAGE_TOKEN) : centre + QLatin1Char(' ') + QLatin1String(PAGE_TOKEN);
        return texts;
    }
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    for (QString &text : texts) {
        if (!text.contains(QLatin1String(PAGE_TOKEN)))
            continue;
        // Removes the token and collapses whitespace, e.g. "A ", token, " B" becomes "A B"; texts
        // without the token are left untouched.
        text.remove(QLatin1String(PAGE_TOKEN));
        text = text.replace(spaces, QStringLiteral(" ")).trimmed();
    }
    return texts;
}

void set_page_numbers(Json &settings, bool enabled)
{
    store_running_texts(settings, with_page_numbers(running_texts(settings), enabled));
}

} // namespace ombrine
