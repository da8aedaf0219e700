/*
 * Provides the inline editor for a text box and the function that writes its result back into the
 * project. The editor loads the box's HTML if it is a string, otherwise its plain text. It then
 * keeps the widget's own rendering of that content as the baseline that edited compares against.
 * Pasting is limited to text and HTML, and Escape emits cancelRequested instead of editing.
 * store_box_edit finds the box run by id across all blocks and writes text and HTML only when they
 * differ.
 */
#include "editor/text_box_editor.h"

#include "editor/floating_objects.h"
#include "common/ids.h"
#include "layout/sealed_text_document.h"
#include "model/project.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

namespace ombrine {
namespace {

QString text_of(const Json &box, std::string_view key)
{
    const Json *value = member_or_null(box, key);
    // Any missing or non-string member yields an empty string.
    return value && value->is_string() ? qstr(value->get<std::string>()) : QString();
}

} // namespace

TextBoxEditor::TextBoxEditor(const Json &box, const QFont &font, QWidget *parent)
    : QTextEdit(parent)
{
    auto *content = new SealedTextDocument(this);
    content->setDefaultFont(font);
    setDocument(content);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setObjectName(QStringLiteral("textBoxEditor"));
    setAccessibleName(QStringLiteral("Text box"));
    setStyleSheet(QStringLiteral("QTextEdit#textBoxEditor { background: palette(base); color: palette(text); "
                                 "border: 1px solid #247a68; padding: 4px; }"));
    // The widget's font becomes the document's default (and so the stored
    // HTML's), so it must be the manuscript's.
    setFont(font);
    // This is set again after setFont, so the document's default is the manuscript font once the
    // widget font has been applied.
    content->setDefaultFont(font);
    m_text = text_of(box, "text");
    m_html = text_of(box, "html");
    // HTML is used only when the member exists and is a string; anything else falls back to the
    // plain text.
    if (box.contains("html") && member_or_null(box, "html") && member_or_null(box, "html")->is_string())
        setHtml(m_html);
    else
        setPlainText(m_text);
    // Compare against what the widget itself makes of the stored content, so
    // that opening and closing a box is not an edit.
    m_html = toHtml();
    m_text = toPlainText();
    QTextCursor end = textCursor();
    end.movePosition(QTextCursor::End);
    setTextCursor(end);
}

bool TextBoxEditor::edited() const
{
    // Either the plain text or the HTML differing counts as an edit, so a formatting-only change
    // is detected too.
    return toPlainText() != m_text || toHtml() != m_html;
}

void TextBoxEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        emit cancelRequested();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

bool TextBoxEditor::canInsertFromMimeData(const QMimeData *source) const
{
    return source && (source->hasText() || source->hasHtml());
}

// Only text and HTML go in: pictures have no home inside a box.
void TextBoxEditor::insertFromMimeData(const QMimeData *source)
{
    if (!source)
        return;
    // A new mime object carries over only the HTML and text, so any image or other format in the
    // source is dropped.
    QMimeData plain;
    if (source->hasHtml())
        plain.setHtml(source->html());
    if (source->hasText())
        plain.setText(source->text());
    QTextEdit::insertFromMimeData(&plain);
}

bool store_box_edit(Project &project, const BoxEdit &edit)
{
    // Only the first box run with a matching id in block order is considered.
    const std::string id = sstr(edit.id);
    for (Json &block : project.blocks) {
        Json *runs = block.is_object() && block.contains("runs") ? &block["runs"] : nullptr;
        if (!runs || !runs->is_array())
            continue;
        for (Json &run : *runs) {
            Json *box = run.is_object() && run.contains("textBox") ? &run["textBox"] : nullptr;
            if (!box || !box->is_object() || value_or(*box, "id", "") != Json(id))
                continue;
            const std::string text = sstr(edit.text);
            const std::string html = sstr(edit.html);
            // A missing text or html member compares as an empty string, so an empty edit on such
            // a box returns false.
            if (value_or(*box, "text", "") == Json(text) && value_or(*box, "html", "") == Json(html))
                return false;
            (*box)["text"] = text;
            (*box)["html"] = html;
            // The change stamp goes on the enclosing block, not on the run.
            block["modified"] = now();
            block["revisionId"] = uid();
            return true;
        }
    }
    return false;
}

} // namespace ombrine
