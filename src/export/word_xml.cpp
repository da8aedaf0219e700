/*
 * Helpers that build WordprocessingML and other package parts with pugixml, passing every
 * attribute value through xml_safe, and that serialise a finished part to UTF-8 bytes.
 */
#include "export/word_xml.h"

#include "export/xml_text.h"

#include <string_view>

namespace ombrine::docx {
namespace {

// Collects pugixml's output chunks into one byte array.
class ByteWriter : public pugi::xml_writer
{
public:
    QByteArray bytes;
    void write(const void *data, size_t size) override
    {
        bytes.append(static_cast<const char *>(data), qsizetype(size));
    }
};

} // namespace

void attribute(pugi::xml_node target, const char *qualified_name, const std::string &value)
{
    target.append_attribute(qualified_name).set_value(xml_safe(value).c_str());
}

pugi::xml_node element(pugi::xml_node parent, const char *name, Attributes attributes)
{
    // The buffer is reused for attribute names after the child has been appended; pugixml keeps
    // its own copy of the name.
    std::string qualified = std::string("w:") + name;
    pugi::xml_node child = parent.append_child(qualified.c_str());
    for (const auto &[key, value] : attributes) {
        // Names that carry their own prefix (r:id) keep it.
        if (std::string_view(key).find(':') != std::string_view::npos) {
            attribute(child, key, value);
            continue;
        }
        qualified.assign("w:").append(key);
        attribute(child, qualified.c_str(), value);
    }
    return child;
}

pugi::xml_node node(pugi::xml_node parent, const char *qualified_name, Attributes attributes)
{
    // Names are used exactly as given, with no prefix added.
    pugi::xml_node child = parent.append_child(qualified_name);
    for (const auto &[key, value] : attributes)
        attribute(child, key, value);
    return child;
}

pugi::xml_node start_part(pugi::xml_document &document, const char *root_name)
{
    // This declaration node is the one part_bytes writes out, because saving suppresses pugixml's
    // default declaration.
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    declaration.append_attribute("standalone").set_value("yes");
    return document.append_child(root_name);
}

QByteArray part_bytes(const pugi::xml_document &document)
{
    ByteWriter writer;
    // Raw format writes no indentation or line breaks, so the indent string has no effect.
    document.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return writer.bytes;
}

} // namespace ombrine::docx
