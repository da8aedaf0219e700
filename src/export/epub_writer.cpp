/*
 * Builds an EPUB 3 archive from a project as a list of zip entries. `epub_entries` settles the
 * title and language, has `build_content` produce the documents, headings, images, CSS and used
 * families, and picks the bundled font files for those families. It then generates the container
 * file, the package document, the navigation document and the style sheet, with @font-face rules
 * put before the content CSS, and places everything except the mimetype and container file under
 * the content folder. `write_epub` zips these entries, writes the file atomically and returns the
 * warnings collected while building the content.
 */
#include "export/epub_writer.h"

#include "export/epub_content.h"
#include "export/record_values.h"
#include "export/word_xml.h"
#include "export/xml_text.h"
#include "model/fonts.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/ids.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <pugixml.hpp>

namespace ombrine {
namespace epub {
namespace {

using docx::text;

// `container_xml` names "OEBPS/content.opf" literally, so this folder and that path must agree.
// Each href in the package is relative to this folder.
constexpr const char *CONTENT_FOLDER = "OEBPS/";
constexpr const char *NAV_FILE = "nav.xhtml";

// The XML declaration and an optional doctype go before the serialized part.
QByteArray xml_bytes(const pugi::xml_document &document, const char *doctype = "")
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + doctype + docx::part_bytes(document);
}

// Text passes through `xml_safe`, and no text node is added when the result is empty.
pugi::xml_node child(pugi::xml_node parent, const char *name, const std::string &content = {})
{
    pugi::xml_node node = parent.append_child(name);
    const std::string safe = docx::xml_safe(content);
    if (!safe.empty())
        node.append_child(pugi::node_pcdata).set_value(safe.c_str());
    return node;
}

// The first candidate that is shaped like a language tag wins, checked in order: manifest,
// settings, publishing setup. "fr-CA" passes, "French" with a trailing space passes after
// trimming, and "fr CA" fails. With none, "en" is used.
std::string language_of(const Project &project)
{
    static const QRegularExpression TAG(QStringLiteral("^[A-Za-z]{2,8}(-[A-Za-z0-9]{1,8})*$"));
    const Json &setup = docx::object_member(docx::object_member(project.settings, "publishing"), "setup");
    for (const std::string &candidate :
         { text(project.manifest, "language"), text(project.settings, "language"), text(setup, "language") }) {
        const QString tag = QString::fromStdString(candidate).trimmed();
        if (TAG.match(tag).hasMatch())
            return tag.toStdString();
    }
    return "en";
}

// The manifest's "modified" stamp, or the current time when it does not parse, is written in UTC
// to whole seconds with a "Z" suffix.
std::string modified_of(const Project &project)
{
    QDateTime stamp = QDateTime::fromString(QString::fromStdString(text(project.manifest, "modified")), Qt::ISODateWithMs);
    if (!stamp.isValid())
        stamp = QDateTime::currentDateTimeUtc();
    return stamp.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString() + "Z";
}

// A projectId that parses as a UUID is used as is; otherwise `uid()` supplies the value.
std::string identifier_of(const Project &project)
{
    const std::string id = text(project.manifest, "projectId");
    return "urn:uuid:" + (parses_as_uuid(id) ? id : uid());
}

QByteArray container_xml()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
           "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>"
           "</rootfiles></container>";
}

struct FontFile
{
    std::string family;
    std::string file;
    QByteArray bytes;
    bool bold = false, italic = false;
};

// Only bundled families are embedded. Each family's folder is its lowercase name with spaces
// turned into underscores, so "Open Sans" reads "open_sans". Every .ttf file is taken in name
// order, and bold and italic are inferred from the file stem, so "Inter-BoldItalic" is both. An
// empty directory embeds nothing.
std::vector<FontFile> font_files(const std::set<std::string> &families, const QString &directory)
{
    std::vector<FontFile> out;
    if (directory.isEmpty())
        return out;
    for (const std::string &family : families) {
        const QString name = QString::fromStdString(family);
        if (!BUNDLED_FONT_FAMILIES.contains(name))
            continue;
        const QDir folder(directory + QLatin1Char('/') + name.toLower().replace(QLatin1Char(' '), QLatin1Char('_')));
        for (const QFileInfo &info : folder.entryInfoList({ QStringLiteral("*.ttf") }, QDir::Files, QDir::Name)) {
            const QString stem = info.completeBaseName();
            FontFile font;
            font.family = family;
            font.file = "fonts/" + info.fileName().toStdString();
            font.bytes = read_whole_file(info.filePath());
            font.bold = stem.contains(QLatin1String("Bold"));
            font.italic = stem.contains(QLatin1String("Italic"));
            out.push_back(std::move(font));
        }
    }
    return out;
}

// The urls are relative to the style sheet, which sits in the same folder as "fonts/".
std::string font_faces(const std::vector<FontFile> &fonts)
{
    std::string out;
    for (const FontFile &font : fonts)
        out += "@font-face { font-family: \"" + font.family + "\"; src: url(\"" + font.file
            + "\"); font-weight: " + (font.bold ? "bold" : "normal") + "; font-style: "
            + (font.italic ? "italic" : "normal") + "; }\n";
    return out;
}

// The table of contents mirrors the headings, nested by level, and a hidden landmarks list points
// at the first document.
QByteArray navigation(const Content &content, const std::string &title, const std::string &language)
{
    pugi::xml_document document;
    pugi::xml_node html = document.append_child("html");
    docx::attribute(html, "xmlns", "http://www.w3.org/1999/xhtml");
    docx::attribute(html, "xmlns:epub", "http://www.idpf.org/2007/ops");
    docx::attribute(html, "xml:lang", language);
    docx::attribute(html, "lang", language);
    pugi::xml_node head = child(html, "head");
    child(head, "meta").append_attribute("charset").set_value("utf-8");
    child(head, "title", "Contents");
    pugi::xml_node link = child(head, "link");
    docx::attribute(link, "rel", "stylesheet");
    docx::attribute(link, "type", "text/css");
    docx::attribute(link, "href", STYLE_SHEET_FILE);
    pugi::xml_node body = child(html, "body");

    pugi::xml_node toc = child(body, "nav");
    docx::attribute(toc, "epub:type", "toc");
    docx::attribute(toc, "id", "toc");
    child(toc, "h1", "Contents");
    pugi::xml_node root = child(toc, "ol");
    // Each heading nests under the nearest earlier heading of a higher level.
    struct Open
    {
        int level;
        pugi::xml_node item;
    };
    // This is a stack of open items. For levels 1, 2, 2, 1, the first 2 nests under the 1; the
    // second 2 pops the first and nests under the same 1; the last 1 empties the stack and goes to
    // the root. A jump from 1 to 3 nests directly under the 1.
    std::vector<Open> open;
    int unnamed = 0;
    for (const Heading &heading : content.headings) {
        while (!open.empty() && open.back().level >= heading.level)
            open.pop_back();
        pugi::xml_node list = root;
        if (!open.empty()) {
            list = open.back().item.child("ol");
            if (!list)
                list = child(open.back().item, "ol");
        }
        pugi::xml_node item = child(list, "li");
        // Headings without text are numbered in order: "Section 1", then "Section 2".
        const std::string label = heading.text.empty() ? "Section " + std::to_string(++unnamed) : heading.text;
        docx::attribute(child(item, "a", label), "href", heading.href);
        open.push_back({ heading.level, item });
    }
    // With no headings, a single entry titled with the book's title points at the first document.
    // Like the landmark, it uses front(), which needs at least one document.
    if (content.headings.empty())
        docx::attribute(child(child(root, "li"), "a", title), "href", content.documents.front().file);

    pugi::xml_node landmarks = child(body, "nav");
    docx::attribute(landmarks, "epub:type", "landmarks");
    docx::attribute(landmarks, "hidden", "hidden");
    child(landmarks, "h2", "Landmarks");
    pugi::xml_node marks = child(landmarks, "ol");
    pugi::xml_node start = child(child(marks, "li"), "a", "Start of text");
    docx::attribute(start, "epub:type", "bodymatter");
    docx::attribute(start, "href", content.documents.front().file);

    return xml_bytes(document, "<!DOCTYPE html>\n");
}

// Manifest ids are numbered from 1 per kind: chapter-N, image-N and font-N. The spine lists the
// chapters in document order.
QByteArray package_document(const Project &project, const Content &content, const std::vector<FontFile> &fonts,
                             const std::string &title, const std::string &language)
{
    pugi::xml_document document;
    pugi::xml_node package = document.append_child("package");
    docx::attribute(package, "xmlns", "http://www.idpf.org/2007/opf");
    docx::attribute(package, "version", "3.0");
    docx::attribute(package, "unique-identifier", "book-id");
    docx::attribute(package, "xml:lang", language);

    pugi::xml_node metadata = child(package, "metadata");
    docx::attribute(metadata, "xmlns:dc", "http://purl.org/dc/elements/1.1/");
    // The id must equal the package's unique-identifier value.
    docx::attribute(child(metadata, "dc:identifier", identifier_of(project)), "id", "book-id");
    child(metadata, "dc:title", title);
    const std::string author = QString::fromStdString(text(project.manifest, "author")).simplified().toStdString();
    if (!author.empty())
        child(metadata, "dc:creator", author);
    child(metadata, "dc:language", language);
    docx::attribute(child(metadata, "meta", modified_of(project)), "property", "dcterms:modified");

    pugi::xml_node manifest = child(package, "manifest");
    auto item = [&](const std::string &id, const std::string &href, const std::string &type) {
        pugi::xml_node node = child(manifest, "item");
        docx::attribute(node, "id", id);
        docx::attribute(node, "href", href);
        docx::attribute(node, "media-type", type);
        return node;
    };
    docx::attribute(item("nav", NAV_FILE, "application/xhtml+xml"), "properties", "nav");
    item("css", STYLE_SHEET_FILE, "text/css");
    for (std::size_t i = 0; i < content.documents.size(); ++i)
        item("chapter-" + std::to_string(i + 1), content.documents[i].file, "application/xhtml+xml");
    for (std::size_t i = 0; i < content.images.size(); ++i)
        item("image-" + std::to_string(i + 1), content.images[i].file, content.images[i].media_type);
    for (std::size_t i = 0; i < fonts.size(); ++i)
        item("font-" + std::to_string(i + 1), fonts[i].file, "font/ttf");

    pugi::xml_node spine = child(package, "spine");
    for (std::size_t i = 0; i < content.documents.size(); ++i)
        docx::attribute(child(spine, "itemref"), "idref", "chapter-" + std::to_string(i + 1));
    return xml_bytes(document);
}

} // namespace

// The title comes from the manifest, then the caller's fallback, then "Untitled", each with
// whitespace collapsed. Warnings are copied only when a list is given.
std::vector<ZipWriteEntry> epub_entries(const Project &project, const EpubOptions &options, QStringList *warnings)
{
    std::string title = QString::fromStdString(text(project.manifest, "title")).simplified().toStdString();
    if (title.empty())
        title = options.fallback_title.simplified().toStdString();
    if (title.empty())
        title = "Untitled";
    const std::string language = language_of(project);

    Content content = build_content(project, title, language);
    const std::vector<FontFile> fonts = font_files(content.families, options.fonts_directory);
    if (warnings)
        *warnings = content.warnings;

    const std::string folder = CONTENT_FOLDER;
    std::vector<ZipWriteEntry> entries;
    // The mimetype entry is pushed first, the position the EPUB container format requires.
    entries.push_back({ "mimetype", QByteArrayLiteral("application/epub+zip"), true });
    entries.push_back({ "META-INF/container.xml", container_xml(), false });
    entries.push_back({ folder + "content.opf", package_document(project, content, fonts, title, language), false });
    entries.push_back({ folder + NAV_FILE, navigation(content, title, language), false });
    entries.push_back({ folder + STYLE_SHEET_FILE, QByteArray::fromStdString(font_faces(fonts) + content.css), false });
    for (const ContentDocument &document : content.documents)
        entries.push_back({ folder + document.file, document.bytes, false });
    for (const Resource &image : content.images)
        entries.push_back({ folder + image.file, image.bytes, image.media_type != "image/gif" });
    for (const FontFile &font : fonts)
        entries.push_back({ folder + font.file, font.bytes, false });
    return entries;
}

} // namespace epub

// The archive is built fully in memory and then written atomically.
QStringList write_epub(const Project &project, const QString &path, const EpubOptions &options)
{
    QStringList warnings;
    const QByteArray archive = write_zip(epub::epub_entries(project, options, &warnings));
    write_file_atomically(path, archive);
    return warnings;
}

} // namespace ombrine
