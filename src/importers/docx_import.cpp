/*
 * Entry points for Word import. Each opens a WordPackage, either from a path or from bytes, hands
 * it to a WordReader with a name for the manifest, and returns the reader's result. message()
 * turns the result's warning labels into user-facing text.
 */
#include "importers/docx_import.h"

#include "importers/word_package.h"
#include "importers/word_reader.h"

#include <QFileInfo>

namespace ombrine {

QString ImportResult::message() const
{
    QString text = QStringLiteral("Word document imported successfully. Your original Word file has not been changed. "
                                  "Save this document to create an Ombrine file.");
    if (!warnings.empty()) {
        QStringList labels;
        for (const std::string &label : warnings)
            labels << QString::fromStdString(label);
        // For example, the warnings {"columns", "fields"} add " Some features were omitted or
        // simplified: columns, fields."
        text += QStringLiteral(" Some features were omitted or simplified: ") + labels.join(QStringLiteral(", "))
            + QLatin1Char('.');
    }
    return text;
}

bool is_docx(const QString &path)
{
    // Only the extension is checked, ignoring case; the content is tested when the package is
    // opened.
    return path.endsWith(QLatin1String(".docx"), Qt::CaseInsensitive);
}

ImportResult import_docx(const QString &path)
{
    const WordPackage package = WordPackage::from_file(path);
    // Only the file-name part of the path reaches the reader.
    return WordReader(package, QFileInfo(path).fileName()).read();
}

ImportResult import_docx_bytes(const QByteArray &bytes, const QString &file_name)
{
    const WordPackage package = WordPackage::from_bytes(bytes);
    return WordReader(package, file_name).read();
}

} // namespace ombrine
