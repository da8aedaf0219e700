#pragma once

#include "common/json.h"

#include <QTextEdit>

namespace ombrine {

struct BoxEdit;
struct Project;

// The rich-text field opened over a text box on the page. HTML loaded into it
// never fetches a resource. Escape asks to discard the edit.
class TextBoxEditor : public QTextEdit
{
    Q_OBJECT
public:
    // `box` is the box map whose html (else text) is loaded.
    TextBoxEditor(const Json &box, const QFont &font, QWidget *parent);

    QString original_text() const { return m_text; }
    QString original_html() const { return m_html; }
    // Whether the content differs from what was loaded.
    bool edited() const;

signals:
    void cancelRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    QString m_text;
    QString m_html;
};

// Writes an open box edit into the captured record: the box run of the same
// id takes the editor's text and HTML, and its block a new change stamp. False
// when the box is not in the record or nothing differs.
bool store_box_edit(Project &project, const BoxEdit &edit);

} // namespace ombrine
