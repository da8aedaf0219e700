/*
 * Writes pictures and text boxes into a Word document's XML. picture_run converts twip sizes to
 * EMUs. It emits either an inline drawing, or an anchored one with a position, stacking order and
 * wrap mode taken from the record. text_box_run converts pixel geometry to points and writes a
 * page-positioned VML shape. Its text is split into lines separated by breaks. The first box
 * written also defines the shape type that every box refers to.
 */
#include "export/docx_drawings.h"

#include "export/docx_media.h"
#include "export/docx_runs.h"
#include "export/record_values.h"
#include "export/word_xml.h"
#include "export/xml_text.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace ombrine::docx {
namespace {

// There are 914400 EMUs per inch and 1440 twips per inch, so 1440 twips, the default size, becomes
// 914400 EMUs.
constexpr double EMU_PER_TWIP = 635;
// At 96 pixels per inch, 914400 / 96 gives 9525 EMUs per pixel, so an offset of 100 pixels becomes
// 952500.
constexpr double EMU_PER_PIXEL = 9525;
constexpr double POINTS_PER_PIXEL = 72.0 / 96.0;

bool one_of(const std::string &value, std::initializer_list<std::string_view> allowed)
{
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// A picture imported from Word keeps its own reference frames and alignment;
// any other floating picture stands at its page position.
void position(pugi::xml_node anchor, const char *axis, const Json &image, const char *coordinate)
{
    const Json &placement = object_member(image, "anchor");
    const bool horizontal = std::string_view(axis) == "H";
    std::string relative = text(placement, horizontal ? "hRelative" : "vRelative");
    std::string align = text(placement, horizontal ? "hAlign" : "vAlign");
    // The alignment is lowercased before matching, so "Center" is accepted as "center".
    std::transform(align.begin(), align.end(), align.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const bool known_frame = horizontal
        ? one_of(relative,
            { "margin", "page", "column", "character", "leftMargin", "rightMargin", "insideMargin", "outsideMargin" })
        : one_of(relative,
            { "margin", "page", "paragraph", "line", "topMargin", "bottomMargin", "insideMargin", "outsideMargin" });
    // An unknown frame is replaced by the page, and then the offset is always used, since the
    // stored coordinates are page positions.
    if (!known_frame)
        relative = "page";
    const bool known_align = horizontal ? one_of(align, { "left", "right", "center", "inside", "outside" })
                                        : one_of(align, { "top", "bottom", "center", "inside", "outside" });
    pugi::xml_node frame = node(anchor, horizontal ? "wp:positionH" : "wp:positionV", { { "relativeFrom", relative } });
    // A known frame with an unknown alignment also falls back to the numeric offset, measured from
    // that frame.
    if (known_frame && known_align)
        node(frame, "wp:align").text().set(align.c_str());
    else
        node(frame, "wp:posOffset").text().set(whole(number(image, coordinate, 0) * EMU_PER_PIXEL).c_str());
}

} // namespace

void picture_run(pugi::xml_node paragraph_node, const Json &image, const MediaItem &media, int drawing_id)
{
    const std::string layout = text(image, "layout", "inline");
    // An empty layout counts as inline.
    const bool inline_picture = layout == "inline" || layout.empty();
    double width = number(image, "width", 1440);
    double height = number(image, "height", 1440);
    if (!inline_picture) {
        width = number(image, "floatWidth", width);
        height = number(image, "floatHeight", height);
    }
    // Both extents are at least 1 EMU, so a zero or negative size still yields a valid drawing.
    const std::string cx = std::to_string(std::max(1LL, rounded(width * EMU_PER_TWIP)));
    const std::string cy = std::to_string(std::max(1LL, rounded(height * EMU_PER_TWIP)));

    pugi::xml_node drawing = element(paragraph_node.append_child("w:r"), "drawing");
    pugi::xml_node frame;
    if (inline_picture) {
        frame = node(drawing, "wp:inline", { { "distT", "0" }, { "distB", "0" }, { "distL", "0" }, { "distR", "0" } });
    } else {
        // Negative z values clamp to 0, and relativeHeight is z + 1, so z = 0 becomes 1.
        const long long z = std::max(0LL, rounded(number(image, "z", 0)));
        frame = node(drawing, "wp:anchor",
            { { "distT", "0" }, { "distB", "0" }, { "distL", "0" }, { "distR", "0" }, { "simplePos", "0" },
                { "relativeHeight", std::to_string(z + 1) }, { "behindDoc", layout == "behind" ? "1" : "0" },
                { "locked", "0" }, { "layoutInCell", "1" }, { "allowOverlap", "1" } });
        node(frame, "wp:simplePos", { { "x", "0" }, { "y", "0" } });
        position(frame, "H", image, "x");
        position(frame, "V", image, "y");
    }
    node(frame, "wp:extent", { { "cx", cx }, { "cy", cy } });
    node(frame, "wp:effectExtent", { { "l", "0" }, { "t", "0" }, { "r", "0" }, { "b", "0" } });
    // Wrap elements appear only on anchored pictures. Any layout other than square or topbottom,
    // including behind, gets no wrapping.
    if (!inline_picture) {
        if (layout == "square")
            node(frame, "wp:wrapSquare", { { "wrapText", "bothSides" } });
        else if (layout == "topbottom")
            node(frame, "wp:wrapTopAndBottom");
        else
            node(frame, "wp:wrapNone");
    }
    // The caller's drawing_id becomes the docPr id, and the name is built from that same number.
    const std::string id = std::to_string(drawing_id);
    pugi::xml_node properties = node(frame, "wp:docPr", { { "id", id }, { "name", "Ombrine Image " + id } });
    if (const std::string alt = text(image, "altText"); !alt.empty())
        attribute(properties, "descr", alt);
    node(node(frame, "wp:cNvGraphicFramePr"), "a:graphicFrameLocks", { { "noChangeAspect", "1" } });
    pugi::xml_node data = node(node(frame, "a:graphic"), "a:graphicData", { { "uri", NS_PIC } });
    pugi::xml_node picture = node(data, "pic:pic");
    pugi::xml_node names = node(picture, "pic:nvPicPr");
    node(names, "pic:cNvPr", { { "id", "0" }, { "name", "Ombrine Image" } });
    node(names, "pic:cNvPicPr");
    pugi::xml_node fill = node(picture, "pic:blipFill");
    // The picture refers to its media part through the relationship id, not by embedding bytes
    // here.
    node(fill, "a:blip", { { "r:embed", media.relationship_id() } });
    node(node(fill, "a:stretch"), "a:fillRect");
    pugi::xml_node shape = node(picture, "pic:spPr");
    pugi::xml_node transform = node(shape, "a:xfrm");
    node(transform, "a:off", { { "x", "0" }, { "y", "0" } });
    node(transform, "a:ext", { { "cx", cx }, { "cy", cy } });
    node(node(shape, "a:prstGeom", { { "prst", "rect" } }), "a:avLst");
}

void text_box_run(pugi::xml_node paragraph_node, const Json &box, int shape_id, bool first_box)
{
    const std::string layout = text(box, "layout", "front");
    // Pixels become points at 0.75, so the default 288 by 144 box is 216 by 108 points.
    const double x = number(box, "x", 0) * POINTS_PER_PIXEL;
    const double y = number(box, "y", 0) * POINTS_PER_PIXEL;
    const double width = number(box, "width", 288) * POINTS_PER_PIXEL;
    const double height = number(box, "height", 144) * POINTS_PER_PIXEL;
    // A behind box is forced below zero: z = 3 becomes -4, and z = 0 becomes -1.
    long long z = rounded(number(box, "z", 0));
    // VML puts a shape behind the text only with a negative z-index.
    if (layout == "behind")
        z = -(std::abs(z) + 1);
    const double border = number(box, "borderWidth", 1.0);
    const double padding = std::max(0.0, number(box, "padding", 8.0)) * POINTS_PER_PIXEL;
    const std::string style = "position:absolute;margin-left:" + fixed(x, 3) + "pt;margin-top:" + fixed(y, 3)
        + "pt;width:" + fixed(width, 3) + "pt;height:" + fixed(height, 3) + "pt;z-index:" + std::to_string(z)
        + ";mso-position-horizontal-relative:page;mso-position-vertical-relative:page";
    const Json *fill = box.is_object() ? member_or_null(box, "fillColor") : nullptr;
    // The box is transparent only when fillColor is present and either yields no member or is an
    // empty string. A missing key gives a filled white box.
    const bool transparent = box.is_object() && box.contains("fillColor")
        && (!fill || (fill->is_string() && fill->get_ref<const std::string &>().empty()));
    const std::string fill_colour = "#" + word_colour(fill ? *fill : Json()).value_or("ffffff");
    const std::string border_colour
        = "#" + word_colour(box.is_object() ? box.value("borderColor", Json()) : Json()).value_or("4d5559");

    pugi::xml_node picture = element(paragraph_node.append_child("w:r"), "pict");
    // Only the first box carries the shape type definition; every shape refers to it through its
    // type attribute.
    if (first_box) {
        pugi::xml_node type = node(picture, "v:shapetype",
            { { "id", "_x0000_t202" }, { "coordsize", "21600,21600" }, { "o:spt", "202" },
                { "path", "m,l,21600r21600,l21600,xe" } });
        node(type, "v:stroke", { { "joinstyle", "miter" } });
        node(type, "v:path", { { "gradientshapeok", "t" }, { "o:connecttype", "rect" } });
    }
    pugi::xml_node shape = node(picture, "v:shape",
        { { "id", "OmbrineTextBox" + std::to_string(shape_id) }, { "type", "#_x0000_t202" }, { "style", style },
            { "stroked", border <= 0 ? "f" : "t" },
            { "strokeweight", fixed(std::max(0.0, border) * POINTS_PER_PIXEL, 2) + "pt" },
            { "strokecolor", border_colour }, { "filled", transparent ? "f" : "t" }, { "fillcolor", fill_colour } });
    const char *wrap = layout == "square" ? "square" : layout == "topbottom" ? "topAndBottom" : "none";
    node(shape, "w10:wrap", { { "type", wrap } });
    const std::string inset = fixed(padding, 2) + "pt";
    pugi::xml_node content = element(
        node(shape, "v:textbox", { { "inset", inset + "," + inset + "," + inset + "," + inset } }), "txbxContent");
    pugi::xml_node paragraph = content.append_child("w:p");
    const std::string body = text(box, "text");
    std::string_view rest = body;
    bool first_line = true;
    // Each line after the first is preceded by a break, and empty lines add only that break. For
    // example, "a\n\nb" gives run a, break, break, run b, and "a\n" ends with a break.
    while (true) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        if (!first_line)
            element(paragraph.append_child("w:r"), "br");
        if (!line.empty())
            run(paragraph, Json { { "text", std::string(line) } });
        first_line = false;
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
}

} // namespace ombrine::docx
