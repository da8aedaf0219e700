#pragma once

#include <pugixml.hpp>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ombrine {

// The three texts of a running head (left, centre, right) as the page painter
// shows them, with page fields as "{page}" and "{pages}".
struct RunningHead
{
    std::array<std::string, 3> texts;
    bool simplified = false; // other fields or extra paragraphs were flattened

    bool operator==(const RunningHead &) const = default;
};

// The alignment ("left", "center", "right", …) a paragraph takes from its
// style, for paragraphs that state none themselves.
using StyleAlignment = std::function<std::string(pugi::xml_node paragraph)>;

// Reads a w:hdr or w:ftr part; nullopt when it holds more than text and
// fields (pictures, tables, shapes, content controls).
std::optional<RunningHead> read_running_head(pugi::xml_node part, const StyleAlignment &style_alignment);

} // namespace ombrine
