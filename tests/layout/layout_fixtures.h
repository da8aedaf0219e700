/*
 * Shared fixtures for the layout tests. They register the bundled EB Garamond files once, build a
 * text document sized to a page body, append fixed-height paragraphs and make a Project with
 * letter-size defaults in twips. body_document calls load_garamond first, so the family name it
 * sets resolves to the bundled font. add_lines can be called repeatedly on one document, and each
 * call adds one paragraph.
 */
#pragma once

#include "model/project.h"

#include <QFontDatabase>
#include <QString>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <vector>

namespace ombrine::test {

inline bool load_garamond()
{
    // The static local runs the lambda once per process, so later calls return the first result
    // without registering the files again.
    static const bool loaded = [] {
        const QString dir = QStringLiteral(OMBRINE_SOURCE_DIR "/assets/fonts/eb_garamond/");
        bool ok = true;
        for (const char *file : { "EBGaramond-Regular.ttf", "EBGaramond-Italic.ttf" })
            ok = QFontDatabase::addApplicationFont(dir + QLatin1String(file)) >= 0 && ok;
        return ok;
    }();
    return loaded;
}

// A document whose body is `width` × `height` pixels with EB Garamond at 12 px.
inline std::unique_ptr<QTextDocument> body_document(double width, double height)
{
    load_garamond();
    auto document = std::make_unique<QTextDocument>();
    // With no document margin the page size is the whole text area, so width and height are the
    // body.
    document->setDocumentMargin(0);
    QFont font(QStringLiteral("EB Garamond"));
    font.setPixelSize(12);
    document->setDefaultFont(font);
    document->setPageSize(QSizeF(width, height));
    return document;
}

// Appends one paragraph of `lines` forced lines, each `line_height` pixels apart.
inline void add_lines(
    QTextDocument &document, int lines, double line_height = 20, QTextBlockFormat format = QTextBlockFormat())
{
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    // An empty document still counts one character, its final paragraph separator, so the first
    // call fills the initial block. User state 1 marks a block this function has used, so a call
    // after add_lines(doc, 0) still opens a new paragraph.
    if (document.characterCount() > 1 || document.firstBlock().userState() == 1)
        cursor.insertBlock();
    format.setLineHeight(line_height, QTextBlockFormat::FixedHeight);
    cursor.setBlockFormat(format);
    cursor.block().setUserState(1);
    QString text;
    for (int i = 0; i < lines; ++i) {
        if (i)
            text += QChar::LineSeparator;
        text += QStringLiteral("line %1").arg(i + 1);
    }
    cursor.insertText(text);
}

// A project whose page is `width` × `height` twips with one-inch margins.
inline Project page_project(int width = 12240, int height = 15840, bool mirrored = false)
{
    // 12240 × 15840 twips is 8.5 × 11 in, and 1440 twips is one inch.
    Project project;
    project.manifest = { { "title", "The Harbour Lamps" }, { "author", "A. Writer" } };
    project.settings = { { "width", width }, { "height", height }, { "top", 1440 }, { "bottom", 1440 },
        { "inside", 1440 }, { "outside", 1440 }, { "gutter", 0 }, { "mirrored", mirrored }, { "font", "EB Garamond" },
        { "fontSize", 12 }, { "pageStart", 1 }, { "widowOrphanControl", true }, { "header", { "", "", "" } },
        { "footer", { "", "", "" } }, { "orientation", "portrait" } };
    return project;
}

} // namespace ombrine::test
