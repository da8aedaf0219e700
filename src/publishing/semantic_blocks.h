#pragma once

#include "common/json.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <string>

class QTextDocument;
class QImage;

namespace ombrine::publishing {

// What a reading edition keeps of a manuscript: one record per paragraph
// (role, plain text, runs, indent, and for chapters a label and heading) and
// the pictures the runs name, as PNG bytes under "assets/<sha256>.png".
struct SemanticContent
{
    Json blocks = Json::array();
    std::map<std::string, QByteArray> assets;
};

// Reads the live document (GUI thread) under the read-edition settings.
// Throws UserError with the writer's sentence for tables and text boxes,
// rendered drop capitals, unavailable pictures and a book with no text.
SemanticContent semantic_blocks(const QTextDocument &document, const Json &settings);

// The role of a paragraph from its text and paragraph-style name: part,
// chapter, heading, title, quote, poetry, caption or paragraph. A text names
// a part or chapter only when a number (digits, roman numerals or a number
// word) follows the word and then the end, a separator or two spaces, so
// prose such as "Part of me wanted to stay." stays a paragraph.
std::string paragraph_role(const QString &text, const QString &style);

// A chapter, part or book heading named by its number ("Chapter 3",
// "Chap. IV: The Inn", "Book Two"), never prose that begins with the word.
bool is_numbered_heading(const QString &text);
// "Chapter 3: The Inn" → "The Inn"; a heading of only word and number → "".
QString heading_without_number(const QString &text);
// "Chapter 3: The Inn" → "Chapter 3"; a heading without a title is unchanged.
QString heading_without_title(const QString &text);

struct ChapterHeading
{
    QString number;
    QString title;
};
// Splits a chapter heading into its number and title; a heading without a
// number takes `counter`.
ChapterHeading split_chapter_heading(const QString &text, int counter);
// 1–20 as words (One … Twenty), other integers as digits, words capitalised.
QString number_word(const QString &number);
// The label shown above a chapter title under the settings' number style.
QString chapter_label(const QString &number, const Json &settings);

// The picture a document resource holds, or a null image.
QImage document_image(const QTextDocument &document, const QString &name);
// The picture re-encoded as PNG, or empty when it cannot be.
QByteArray png_bytes(const QImage &image);

} // namespace ombrine::publishing
