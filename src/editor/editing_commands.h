#pragma once

#include "common/json.h"

#include <QString>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QVariant>

#include <vector>

namespace ombrine {

// Paragraph and character commands on a live manuscript document. Each one is
// a single undo step applied through the given cursor (the editor's own, so
// that undo restores its position); callers check read-only first. `settings`
// are the project settings with the live style registry copied in.

// One undo step for the length of a command, closed on every path out of it.
class EditStep
{
public:
    explicit EditStep(QTextCursor &cursor)
        : m_cursor(cursor)
    {
        m_cursor.beginEditBlock();
    }
    ~EditStep() { m_cursor.endEditBlock(); }
    EditStep(const EditStep &) = delete;
    EditStep &operator=(const EditStep &) = delete;

private:
    QTextCursor &m_cursor;
};

inline constexpr int MIN_TEXT_POINTS = 6;
inline constexpr int MAX_TEXT_POINTS = 72;
inline constexpr double INDENT_STEP_PIXELS = 48; // half an inch
inline constexpr QChar OPTIONAL_HYPHEN = QChar(0x00AD);

// Without a selection the caret's paragraph; with one, every paragraph from
// the one holding the selection start to the last one starting before its end.
std::vector<QTextBlock> selected_blocks(const QTextCursor &cursor);

bool is_scene_break(const QTextBlock &block);

// A plain body paragraph with a fresh id, and the settings' default text format.
QTextBlockFormat default_paragraph_format();
QTextCharFormat default_char_format(const Json &settings);

// Moves out of a scene-break paragraph onto a new default paragraph after it,
// so that nothing is typed into "* * *". Joins the caller's edit block.
void leave_scene_marker(QTextCursor &cursor, const Json &settings);

// Enter: splits the paragraph (fresh id; a heading is followed by Normal), or
// takes an empty list item out of its list.
void split_paragraph(QTextCursor &cursor, const Json &settings);

// "pageBreak" or "sceneBreak".
void insert_break(QTextCursor &cursor, const QString &kind, const Json &settings);

// "bullet" or "number".
void toggle_list(QTextCursor &cursor, const QString &kind);
// Changes the level of the selected list items by `delta`, within 1-8.
void indent_list(QTextCursor &cursor, int delta);

// "bold", "italic", "underline", "strike", "subscript", "superscript",
// "color", "highlight", "font", "size" (points) or "clear".
void format_text(QTextCursor &cursor, const QString &name, const QVariant &value, const Json &settings);
// The caret's text size in points.
double current_points(const QTextCursor &cursor, const Json &settings);
void change_size(QTextCursor &cursor, double delta, const Json &settings);
// Inside a list, the list level; else the left margin by 48 px steps, kept
// within [0, body width - 96].
void change_indent(QTextCursor &cursor, int steps, double body_width);
void align(QTextCursor &cursor, Qt::Alignment alignment);
// A proportional line height (100 = single) for the selected paragraphs.
void set_line_spacing(QTextCursor &cursor, double percent);
// Merges `change` into the selected paragraphs, or every paragraph of the
// document, scene breaks aside: one undo step.
void merge_paragraph_format(QTextCursor &cursor, const QTextBlockFormat &change, bool whole_document = false);

// Backspace (backward) or Delete with nothing selected, where the paragraph
// structure matters: at the start of a list item the item leaves its list; a
// scene break is removed whole rather than edited into a paragraph. Returns
// false when plain character deletion applies.
bool delete_structure(QTextCursor &cursor, bool backward);

// Removes U+00AD from the selection (the caret's paragraph without one).
// Returns how many were removed.
int remove_optional_hyphens(QTextCursor &cursor);

} // namespace ombrine
