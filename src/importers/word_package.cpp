/*
 * Opens a Word archive and parses the parts the reader uses. from_file caps the file size and
 * reads the whole file. from_bytes checks the entry count and the declared size, indexes the
 * entries by name, and calls Impl::open. open finds the main part through the package
 * relationships or a fixed fallback name and parses it. It then follows the main part's own
 * relationships to locate the styles, numbering and theme, and records id-to-entry targets for
 * related_part. Every XML part goes through parse_word_xml, and Impl owns the parsed documents, so
 * the returned nodes stay valid as long as the WordPackage lives.
 */
#include "importers/word_package.h"

#include "common/errors.h"
#include "importers/word_xml.h"

#include <QFile>

#include <algorithm>
#include <vector>

namespace ombrine {
namespace {

const char *const TOO_LARGE = "Word document exceeds import size limits";
const char *const NOT_WORD
    = "This file is not a Word document, or it is damaged. The original file has not been changed.";
const char *const HAS_DOCTYPE = "This Word document contains a document type declaration, which Ombrine does not read. "
                                "The original file has not been changed.";

bool ends_with(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Joins a relationship target onto the folder of its source part and removes
// "." and ".." steps; nullopt when the result would leave the archive.
std::optional<std::string> resolve_target(const std::string &base_folder, std::string_view target)
{
    // An empty target, or one containing a colon or a backslash, is refused. A leading slash makes
    // the target archive-absolute; otherwise it is relative to base_folder.
    if (target.empty() || target.find(':') != std::string_view::npos || target.find('\\') != std::string_view::npos)
        return std::nullopt;
    std::string joined = target.front() == '/' ? std::string(target.substr(1)) : base_folder + std::string(target);
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Using <= lets the segment after the last slash be processed too. For example, base "word/"
    // with target "../media/a.png" gives "media/a.png", while "../../x" from "word/" pops past the
    // root and yields nullopt.
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        const std::string part = joined.substr(start, end - start);
        if (part == "..") {
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string &part : parts)
        out += (out.empty() ? "" : "/") + part;
    // A target that reduces to nothing, such as "." or "/", names no entry.
    if (out.empty())
        return std::nullopt;
    return out;
}

} // namespace

bool parse_word_xml(pugi::xml_document &document, const QByteArray &bytes)
{
    // The byte test catches the usual spelling before anything is parsed. parse_doctype keeps any
    // declaration as a node so the loop below can still find it.
    if (bytes.contains("<!DOCTYPE") || bytes.contains("<!ENTITY"))
        throw UserError(HAS_DOCTYPE);
    // Single whitespace children are kept: a w:t holding one space is text.
    const pugi::xml_parse_result result = document.load_buffer(bytes.constData(), std::size_t(bytes.size()),
        pugi::parse_default | pugi::parse_ws_pcdata_single | pugi::parse_doctype);
    // A document type declaration can only stand in the prolog, so only top-level nodes are
    // checked.
    for (pugi::xml_node node = document.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_doctype) // spelled in an encoding the byte test misses
            throw UserError(HAS_DOCTYPE);
    }
    // Malformed XML returns false rather than throwing. open treats that as fatal for the main
    // part, while optional parts only set a flag.
    return bool(result);
}

struct WordPackage::Impl
{
    ZipReader zip;
    // Pointers into the zip reader's own listing; they are filled only after the reader has been
    // moved into place.
    std::map<std::string, const ZipEntryInfo *> entries;
    std::string main_folder;
    std::map<std::string, std::string> relationship_target; // id -> entry name, internal only
    pugi::xml_document document, styles, numbering, theme;
    bool theme_failed = false, styles_failed = false, numbering_failed = false;

    explicit Impl(ZipReader reader)
        : zip(std::move(reader))
    {
    }

    // Each call reads the entry through the zip reader again; nothing is kept.
    std::optional<QByteArray> bytes(const std::string &name) const
    {
        const auto it = entries.find(name);
        if (it == entries.end())
            return std::nullopt;
        return zip.read(*it->second);
    }

    // Relationships of a part: (type, target entry) for internal targets.
    std::vector<std::pair<std::string, std::string>> relationships(
        const std::string &rels_name, const std::string &folder, std::map<std::string, std::string> *by_id)
    {
        std::vector<std::pair<std::string, std::string>> out;
        const auto data = bytes(rels_name);
        if (!data)
            return out;
        pugi::xml_document xml;
        // A malformed relationships part yields no relationships. A document type declaration in
        // it still throws.
        if (!parse_word_xml(xml, *data))
            return out;
        for (pugi::xml_node rel : xml.document_element().children()) {
            if (!word::is(rel, "Relationship"))
                continue;
            // External targets are skipped, and so are targets that resolve to names not in the
            // archive, so every returned entry name exists.
            if (word::value(rel, "TargetMode") == std::string_view("External"))
                continue;
            const auto target = resolve_target(folder, word::value(rel, "Target"));
            if (!target || !entries.count(*target))
                continue;
            out.emplace_back(word::value(rel, "Type"), *target);
            // A later relationship with a duplicate Id overwrites an earlier one.
            if (by_id)
                (*by_id)[std::string(word::value(rel, "Id"))] = *target;
        }
        return out;
    }

    void load_optional(pugi::xml_document &into, const std::string &name, bool &failed)
    {
        // A missing part leaves the document empty and the flag false. Only a part that exists but
        // fails to parse sets the flag, and reset() discards any partial tree, so its element node
        // is null.
        const auto data = bytes(name);
        if (data && !parse_word_xml(into, *data)) {
            into.reset();
            failed = true;
        }
    }

    void open()
    {
        std::string main;
        // The first officeDocument relationship wins.
        for (const auto &[type, target] : relationships("_rels/.rels", "", nullptr)) {
            if (ends_with(type, "/officeDocument")) {
                main = target;
                break;
            }
        }
        if (main.empty() && entries.count("word/document.xml"))
            main = "word/document.xml";
        const auto data = main.empty() ? std::nullopt : bytes(main);
        // The main part must parse and have a document root with a body; anything else is reported
        // as not a Word document.
        if (!data || !parse_word_xml(document, *data) || !word::is(document.document_element(), "document")
            || !word::child(document.document_element(), "body"))
            throw UserError(NOT_WORD);
        const std::size_t slash = main.rfind('/');
        // For example, main "word/document.xml" gives the folder "word/" and the relationships
        // part "word/_rels/document.xml.rels"; main "document.xml" gives "" and
        // "_rels/document.xml.rels".
        main_folder = slash == std::string::npos ? "" : main.substr(0, slash + 1);
        const std::string rels
            = main_folder + "_rels/" + main.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
        std::string styles_name, numbering_name, theme_name;
        for (const auto &[type, target] : relationships(rels, main_folder, &relationship_target)) {
            // For styles and numbering a later relationship replaces an earlier one, but for the
            // theme the first one is kept.
            if (ends_with(type, "/styles"))
                styles_name = target;
            else if (ends_with(type, "/numbering"))
                numbering_name = target;
            else if (ends_with(type, "/theme") && theme_name.empty())
                theme_name = target;
        }
        // Without a theme relationship, the first entry under word/theme/ ending in .xml, in name
        // order, is used.
        if (theme_name.empty()) {
            for (const auto &[name, entry] : entries) {
                if (name.rfind("word/theme/", 0) == 0 && ends_with(name, ".xml")) {
                    theme_name = name;
                    break;
                }
            }
        }
        load_optional(styles, styles_name, styles_failed);
        load_optional(numbering, numbering_name, numbering_failed);
        load_optional(theme, theme_name, theme_failed);
    }
};

WordPackage::WordPackage(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}
WordPackage::WordPackage(WordPackage &&) noexcept = default;
WordPackage &WordPackage::operator=(WordPackage &&) noexcept = default;
WordPackage::~WordPackage() = default;

WordPackage WordPackage::from_bytes(QByteArray bytes)
{
    auto impl = std::make_unique<Impl>(ZipReader::from_bytes(std::move(bytes), QStringLiteral("Word document")));
    const auto &entries = impl->zip.entries();
    // Both limits apply to the listing and its declared sizes, before any entry is read.
    if (entries.size() > MAX_WORD_ENTRIES || impl->zip.total_declared_size() > MAX_WORD_BYTES)
        throw UserError(TOO_LARGE);
    // emplace keeps the first of any entries that share a name.
    for (const ZipEntryInfo &entry : entries)
        impl->entries.emplace(entry.name, &entry);
    impl->open();
    return WordPackage(std::move(impl));
}

WordPackage WordPackage::from_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("Could not open \"%1\": %2.").arg(path, file.errorString()));
    // Compressed bytes can never exceed what they inflate to by much; a larger
    // file cannot be within the limits.
    if (file.size() > qint64(MAX_WORD_BYTES) + (qint64(64) << 20))
        throw UserError(TOO_LARGE);
    return from_bytes(file.readAll());
}

pugi::xml_node WordPackage::document() const
{
    return m_impl->document.document_element();
}
pugi::xml_node WordPackage::styles() const
{
    return m_impl->styles.document_element();
}
// When the part is missing or failed, these return a null pugixml node, whose children and
// attributes are empty, so callers can walk them without checks.
pugi::xml_node WordPackage::numbering() const
{
    return m_impl->numbering.document_element();
}
pugi::xml_node WordPackage::theme() const
{
    return m_impl->theme.document_element();
}
bool WordPackage::theme_failed() const
{
    return m_impl->theme_failed;
}
bool WordPackage::styles_failed() const
{
    return m_impl->styles_failed;
}
bool WordPackage::numbering_failed() const
{
    return m_impl->numbering_failed;
}

std::optional<QByteArray> WordPackage::related_part(const std::string &relationship_id) const
{
    // Only ids from the main part's relationships are recorded; ids from the package-level
    // relationships are not.
    const auto it = m_impl->relationship_target.find(relationship_id);
    if (it == m_impl->relationship_target.end())
        return std::nullopt;
    return m_impl->bytes(it->second);
}

} // namespace ombrine
