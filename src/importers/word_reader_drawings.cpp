// Text boxes and pictures inside Word runs.

#include "importers/word_reader.h"

#include "common/errors.h"
#include "common/ids.h"
#include "importers/word_xml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace ombrine {

using word::attribute;
using word::child;
using word::clean;
using word::is;
using word::lower;
using word::value;

bool WordReader::append_text_boxes(pugi::xml_node run, Json &block)
{
    // Set once any VML shape with a text box has been turned into a run; it becomes the return
    // value and decides the single warning below.
    bool found = false;
    word::walk(run, [&](pugi::xml_node node) {
        if (!is(node, "pict"))
            return true;
        // Only VML shape, rect and roundrect elements that have a textbox child are used; other
        // shapes, and shapes without a text box, are passed over.
        word::walk(node, [&](pugi::xml_node shape) {
            const std::string_view name = word::local_name(shape.name());
            if (name != "shape" && name != "rect" && name != "roundrect")
                return true;
            const pugi::xml_node box = child(shape, "textbox");
            if (!box)
                return true;
            std::string text;
            word::walk(box, [&](pugi::xml_node inner) {
                // A newline is added at each paragraph only once some text exists, so leading
                // empty paragraphs add nothing; for paragraphs "A" then "B" the text becomes
                // "A\nB".
                if (is(inner, "p") && !text.empty())
                    text += '\n';
                else if (is(inner, "t"))
                    text += inner.text().get();
                return true;
            });
            std::map<std::string, std::string> css;
            // Splits the VML style attribute on ';' and each entry on its first ':', trimming and
            // lowercasing both sides, so "Width: 100PT; z-index:-3" gives width→"100pt" and
            // z-index→"-3". Entries without a colon are dropped, and a repeated key keeps its last
            // value.
            const std::string style(value(shape, "style"));
            std::size_t start = 0;
            while (start < style.size()) {
                std::size_t end = style.find(';', start);
                if (end == std::string::npos)
                    end = style.size();
                const std::string entry = style.substr(start, end - start);
                const std::size_t colon = entry.find(':');
                if (colon != std::string::npos)
                    css[lower(QString::fromStdString(entry.substr(0, colon)).trimmed().toStdString())]
                        = lower(QString::fromStdString(entry.substr(colon + 1)).trimmed().toStdString());
                start = end + 1;
            }
            // Accepts only point values (at least one character before "pt", parsed in full,
            // finite, at most 1e6 in size) and converts them to pixels at 96/72. For example
            // "72pt" becomes 96. Any other unit, or a missing key, gives the fallback.
            auto pixels = [&](const char *key, double fallback) {
                const auto it = css.find(key);
                if (it == css.end() || it->second.size() < 3 || it->second.substr(it->second.size() - 2) != "pt")
                    return fallback;
                char *end = nullptr;
                const std::string digits = it->second.substr(0, it->second.size() - 2);
                const double parsed = std::strtod(digits.c_str(), &end);
                if (*end != '\0' || !std::isfinite(parsed) || std::abs(parsed) > 1e6)
                    return fallback;
                return parsed * 96 / 72;
            };
            // An unreadable z-index counts as 0, which places the box in front unless the wrap
            // type says otherwise.
            long z = 0;
            if (const auto it = css.find("z-index"); it != css.end()) {
                const auto [end, error] = std::from_chars(it->second.data(), it->second.data() + it->second.size(), z);
                if (error != std::errc())
                    z = 0;
            }
            // Keeps only the text before the first space of a cleaned attribute; an empty or
            // missing attribute yields the fallback colour.
            auto text_attribute = [&](const char *key, const char *fallback) {
                const std::string given = clean(value(shape, key));
                return given.empty() ? std::string(fallback) : given.substr(0, given.find(' '));
            };
            // The shape counts as filled unless its filled attribute is exactly "f", so a missing
            // attribute means filled.
            const bool filled = value(shape, "filled") != "f";
            // VML puts a shape behind the text with a negative z-index.
            const std::string_view wrap = value(child(shape, "wrap"), "type");
            // A negative z-index decides the layout before the wrap type. Wrap types other than
            // square and topAndBottom, or no wrap element at all, give "front".
            const char *layout = z < 0 ? "behind" : wrap == "square" ? "square" : wrap == "topAndBottom" ? "topbottom"
                                                                                                       : "front";
            // Folds negative z-indexes onto 0 and upward: -1 becomes 0 and -3 becomes 2, so the
            // deepest shape behind the text gets the largest z.
            if (z < 0)
                z = -(z + 1);
            Json text_box {
                { "id", uid() },
                { "text", clean(text) },
                { "page", 0 },
                { "x", pixels("margin-left", 24) },
                { "y", pixels("margin-top", 24) },
                { "width", std::clamp(pixels("width", 288), 24.0, 9600.0) },
                { "height", std::clamp(pixels("height", 144), 24.0, 9600.0) },
                { "z", z },
                { "layout", layout },
                // Its page is its paragraph's, known once the text is laid out.
                { "anchor", { { "source", "docx" }, { "blockId", block["id"] } } },
                { "borderColor", text_attribute("strokecolor", "#4d5559") },
                { "fillColor", filled ? Json(text_attribute("fillcolor", "#ffffff")) : Json() },
                { "borderWidth", value(shape, "stroked") == "f" ? 0.0 : 1.0 },
                { "padding", 8.0 },
            };
            // The text box goes after any runs the block already holds.
            block["runs"].push_back(Json { { "textBox", std::move(text_box) } });
            found = true;
            return false;
        });
        return false;
    });
    // m_warnings is a set, so this note appears once however many text boxes the document has.
    if (found)
        warn("text box rich formatting simplified");
    return found;
}

void WordReader::append_images(pugi::xml_node run, Json &block)
{
    word::walk(run, [&](pugi::xml_node node) {
        // Returning false here leaves the Fallback content unwalked, so a picture given again for
        // older readers is not imported twice.
        if (is(node, "Fallback")) // the same content again, for older readers
            return false;
        if (is(node, "pict")) {
            // Old-style pictures and shapes without text are not carried over.
            if (word::descendant(node, "imagedata"))
                warn("images");
            else if (!word::descendant(node, "textbox"))
                warn("shapes");
            return false;
        }
        if (!is(node, "drawing"))
            return true;
        const pugi::xml_node blip = word::descendant(node, "blip");
        const std::string embed(value(blip, "embed"));
        // A blip without an embed relationship refers to a linked file, which is only reported.
        if (embed.empty() && blip) { // a linked picture: its file is never fetched
            warn("images");
            return false;
        }
        // With no blip at all, the graphicData uri picks the warning. Drawings holding txbx or
        // txbxContent raise no warning here.
        if (embed.empty()) {
            const std::string uri(value(word::descendant(node, "graphicData"), "uri"));
            if (uri.find("chart") != std::string::npos)
                warn("charts");
            else if (uri.find("diagram") != std::string::npos)
                warn("SmartArt");
            else if (!word::descendant(node, "txbx") && !word::descendant(node, "txbxContent"))
                warn("shapes");
            return false;
        }
        // An inline picture flows with the text; only when there is no inline child is the anchor
        // child read, and the anchored flag drives the floating fields below.
        pugi::xml_node frame = child(node, "inline");
        const bool anchored = !frame;
        if (anchored)
            frame = child(node, "anchor");
        std::optional<QByteArray> bytes;
        // A UserError from the package lookup leaves bytes empty, and the check below then reports
        // "images" and drops this picture alone.
        try {
            bytes = m_package.related_part(embed);
        } catch (const UserError &) { // a damaged picture is left out, not the document
        }
        if (!frame || !bytes || bytes->isEmpty()) {
            warn("images");
            return false;
        }
        const std::string id = uid();
        // Each picture is stored under a fresh uid, so the same embedded part used twice is stored
        // twice.
        m_project.extra["images/" + id] = *bytes;
        Json image { { "id", id } };
        const pugi::xml_node extent = child(frame, "extent");
        std::optional<long> width, height;
        {
            // Extents are in EMU, and dividing by 635 gives twips: cx 914400 (one inch) becomes
            // 1440. Results are clamped to 1..32760. When the extent is unreadable, the image gets
            // no width or height and a warning is recorded.
            char *end_x = nullptr, *end_y = nullptr;
            const std::string cx(value(extent, "cx")), cy(value(extent, "cy"));
            const double x = std::strtod(cx.c_str(), &end_x), y = std::strtod(cy.c_str(), &end_y);
            if (!extent || cx.empty() || cy.empty() || *end_x || *end_y || !std::isfinite(x) || !std::isfinite(y)) {
                warn("image dimensions");
            } else {
                width = std::lround(std::clamp(x / 635, 1.0, 32760.0));
                height = std::lround(std::clamp(y / 635, 1.0, 32760.0));
                image["width"] = *width;
                image["height"] = *height;
            }
        }
        const pugi::xml_node properties = child(frame, "docPr");
        std::string alt = clean(value(properties, "descr"));
        if (alt.empty())
            alt = clean(value(properties, "title"));
        if (!alt.empty())
            image["altText"] = alt;
        if (anchored) {
            const std::string_view behind = value(frame, "behindDoc");
            // The values "1", "true" and "on" are read as behind; anything else, or no attribute,
            // is read as in front.
            const bool is_behind = behind == "1" || behind == "true" || behind == "on";
            image["layout"] = is_behind ? "behind" : "front";
            Json anchor { { "source", "docx" }, { "blockId", block["id"] } };
            for (const auto &[axis, key, relative, align] : { std::tuple { "positionH", "x", "hRelative", "hAlign" },
                     std::tuple { "positionV", "y", "vRelative", "vAlign" } }) {
                const pugi::xml_node position = child(frame, axis);
                double offset = 0;
                if (const pugi::xml_node given = child(position, "posOffset")) {
                    char *end = nullptr;
                    const std::string text = given.text().get();
                    const double parsed = std::strtod(text.c_str(), &end);
                    if (text.empty() || *end || !std::isfinite(parsed))
                        warn("image position");
                    else
                        offset = std::clamp(parsed / 9525, -1e6, 1e6);
                }
                image[key] = offset;
                // relativeFrom and align are copied only when present, so a reader of the anchor
                // must handle these keys being absent.
                if (position && attribute(position, "relativeFrom"))
                    anchor[relative] = clean(value(position, "relativeFrom"));
                if (const pugi::xml_node aligned = child(position, "align"))
                    anchor[align] = clean(aligned.text().get());
            }
            long z = 0;
            if (const auto height_value = attribute(frame, "relativeHeight")) {
                const std::string_view text = height_value.value();
                long long parsed = 0;
                const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
                // The stacking order is relativeHeight minus one, clamped to 0..2^31: 251658240
                // becomes 251658239. An unparsable value leaves z at 0.
                if (error == std::errc())
                    z = long(std::clamp<long long>(parsed - 1, 0, 1LL << 31));
            }
            image["z"] = z;
            // When the extent could not be read, the floating size falls back to 1440.
            image["floatWidth"] = width.value_or(1440);
            image["floatHeight"] = height.value_or(1440);
            anchor["wordLayout"] = is_behind       ? "behind"
                : child(frame, "wrapSquare")       ? "square"
                : child(frame, "wrapTopAndBottom") ? "topbottom"
                                                   : "front";
            // Text wraps around a wrapped picture here as it did in Word.
            image["layout"] = anchor["wordLayout"];
            image["anchor"] = std::move(anchor);
        }
        // Inline pictures carry only their id, size and alt text, and each drawing adds one image
        // run.
        block["runs"].push_back(Json { { "image", std::move(image) } });
        return false;
    });
}

} // namespace ombrine
