#pragma once

#include "common/zip_archive.h"

#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace ombrine {

inline constexpr std::size_t MAX_WORD_ENTRIES = 100000;
inline constexpr std::uint64_t MAX_WORD_BYTES = 268435456; // declared, uncompressed

// The parts of a WordprocessingML package the reader needs, parsed once.
// Relationship targets resolve only to entries inside the archive.
class WordPackage
{
public:
    // Throws UserError when the archive is unreadable, too large or not a Word
    // document. Nothing is inflated before the listing passes the limits.
    static WordPackage from_bytes(QByteArray bytes);
    static WordPackage from_file(const QString &path);

    WordPackage(WordPackage &&) noexcept;
    WordPackage &operator=(WordPackage &&) noexcept;
    ~WordPackage();

    pugi::xml_node document() const; // the w:document element
    pugi::xml_node styles() const; // w:styles, or null
    pugi::xml_node numbering() const;
    pugi::xml_node theme() const;
    bool theme_failed() const; // a theme part exists but did not parse
    bool styles_failed() const;
    bool numbering_failed() const;

    // Bytes of the part a relationship of the main part points at, or nullopt
    // when it is external, outside the archive or missing.
    std::optional<QByteArray> related_part(const std::string &relationship_id) const;

private:
    struct Impl;
    explicit WordPackage(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// Parses one XML part. A document type declaration is refused outright, so no
// entity of any kind is ever defined, let alone expanded.
bool parse_word_xml(pugi::xml_document &document, const QByteArray &bytes);

} // namespace ombrine
