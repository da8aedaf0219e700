#include "common/errors.h"
#include "common/zip_archive.h"
#include "importers/docx_import.h"
#include "model/package.h"

#include <QList>

#include <cstddef>
#include <cstdint>

namespace {

// An input that is not an archive is split at NUL bytes into the document,
// styles and numbering parts of a fresh package, so that mutations reach the
// reader rather than stopping at the archive's checksums.
QByteArray package_of(const QByteArray &input)
{
    const QList<QByteArray> parts = input.split('\0');
    const char *const rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::vector<ombrine::ZipWriteEntry> entries {
        { "_rels/.rels",
            QByteArray("<Relationships><Relationship Id=\"r\" Type=\"") + rel
                + "officeDocument\" Target=\"word/document.xml\"/></Relationships>",
            true },
        { "word/_rels/document.xml.rels",
            QByteArray("<Relationships><Relationship Id=\"s\" Type=\"") + rel
                + "styles\" Target=\"styles.xml\"/><Relationship Id=\"n\" Type=\"" + rel
                + "numbering\" Target=\"numbering.xml\"/><Relationship Id=\"rId1\" Type=\"" + rel
                + "image\" Target=\"media/a.png\"/><Relationship Id=\"rId2\" Type=\"" + rel
                + "image\" Target=\"../../x.png\"/></Relationships>",
            true },
        { "word/media/a.png", "not really a picture", true },
        { "word/document.xml", parts.value(0), true },
    };
    if (parts.size() > 1)
        entries.push_back({ "word/styles.xml", parts[1], true });
    if (parts.size() > 2)
        entries.push_back({ "word/numbering.xml", parts[2], true });
    return ombrine::write_zip(entries);
}

} // namespace

// Any byte string must import or fail with a writer's error; nothing else.
// Whatever imports must also pass validation and package.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
        if (!input.startsWith("PK"))
            input = package_of(input);
        const ombrine::ImportResult result = ombrine::import_docx_bytes(input, QStringLiteral("fuzz.docx"));
        (void)ombrine::package_bytes(result.project);
    } catch (const ombrine::UserError &) {
    }
    return 0;
}
