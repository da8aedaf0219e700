#pragma once

#include <QByteArray>

#include <pugixml.hpp>

#include <initializer_list>
#include <string>
#include <utility>

namespace ombrine::docx {

inline constexpr const char *NS_W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr const char *NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char *NS_WP = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
inline constexpr const char *NS_A = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr const char *NS_PIC = "http://schemas.openxmlformats.org/drawingml/2006/picture";
inline constexpr const char *NS_V = "urn:schemas-microsoft-com:vml";
inline constexpr const char *NS_O = "urn:schemas-microsoft-com:office:office";
inline constexpr const char *NS_W10 = "urn:schemas-microsoft-com:office:word";

using Attributes = std::initializer_list<std::pair<const char *, std::string>>;

// Appends a WordprocessingML element: `name` and every attribute name without
// a prefix of its own get the "w:" prefix. Values are made XML-safe here, so no caller can emit a
// character that breaks the part.
pugi::xml_node element(pugi::xml_node parent, const char *name, Attributes attributes = {});

// Appends an element with an already prefixed name and attribute names (for
// DrawingML, VML and package parts); values are made XML-safe as above.
pugi::xml_node node(pugi::xml_node parent, const char *qualified_name, Attributes attributes = {});

// Sets an attribute, made XML-safe.
void attribute(pugi::xml_node target, const char *qualified_name, const std::string &value);

// Starts a part: the XML declaration and the root element.
pugi::xml_node start_part(pugi::xml_document &document, const char *root_name);

// The part's UTF-8 bytes without indentation.
QByteArray part_bytes(const pugi::xml_document &document);

} // namespace ombrine::docx
