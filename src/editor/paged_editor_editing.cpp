// The editing side of PagedEditor: keys, input method, commands, clipboard.
#include "editor/paged_editor.h"

#include "editor/clipboard.h"
#include "editor/context_menu.h"
#include "editor/editing_commands.h"
#include "editor/object_menus.h"
#include "editor/selection_move.h"
#include "editor/text_box_editor.h"
#include "common/errors.h"
#include "layout/book_layout.h"
#include "model/style_registry.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>

namespace ombrine {
namespace {

// Assumed height of one text line at 100% zoom; move_page divides the viewport height by it
// (scaled by zoom) to get how many line moves one Page Up or Page Down makes.
constexpr double PAGE_STEP_LINE_PIXELS = 22;

// Accepts only non-empty text without control characters, tab excepted, so keys whose text is a
// control code never reach the document as typed characters, while a tab does.
bool printable(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\t'))
            return false;
    }
    return true;
}

} // namespace

// ---- editing primitives --------------------------------------------------

void PagedEditor::end_typing_group()
{
    // Closing the burst and stopping the timer makes the next insert_text or input-method commit
    // open a new edit block instead of joining the previous one.
    m_typing_open = false;
    m_typing_group.stop();
}

// Shared preamble of the editing commands: the typing burst ends even when the answer is false, so
// a refused command still separates undo steps.
bool PagedEditor::editable_command()
{
    end_typing_group();
    return !read_only;
}

void PagedEditor::tell(const QString &title, const QString &text)
{
    // Without an inform hook the message falls back to a modal box parented to this editor.
    if (inform)
        inform(title, text);
    else
        QMessageBox::information(this, title, text);
}

Json PagedEditor::live_settings() const
{
    // Works on a copy, so project.settings itself is left as it was; the registry from the live
    // document overrides what the copy held.
    Json settings = project.settings;
    copy_registry_into(*document, settings);
    return settings;
}

void PagedEditor::insert_text(const QString &text)
{
    if (read_only || text.isEmpty())
        return;
    // Keystrokes join the previous edit block only while a burst is open and nothing is selected,
    // so a run of typing undoes as one step; typing over a selection always starts a new step.
    if (m_typing_open && !cursor.hasSelection()) {
        cursor.joinPreviousEditBlock();
    } else {
        end_typing_group();
        cursor.beginEditBlock();
    }
    // The scene marker is left inside the same edit block as the text, so one undo removes both.
    ombrine::leave_scene_marker(cursor, project.settings);
    cursor.insertText(text);
    cursor.endEditBlock();
    m_typing_open = true;
    m_typing_group.start();
    cursor_updated();
}

void PagedEditor::delete_char(bool backward, bool word)
{
    if (!editable_command())
        return;
    // Character deletes are offered to delete_structure first and stop there when it reports
    // handling them; word deletes never go through it.
    if (!word && delete_structure(cursor, backward))
        return cursor_updated();
    cursor.beginEditBlock();
    // With no selection, a temporary selection is stretched over one character or word in the
    // chosen direction; an existing selection is removed whole, whatever the direction or word
    // flag.
    if (!cursor.hasSelection()) {
        if (word)
            cursor.movePosition(backward ? QTextCursor::PreviousWord : QTextCursor::NextWord, QTextCursor::KeepAnchor);
        else
            cursor.movePosition(
                backward ? QTextCursor::PreviousCharacter : QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
    cursor.endEditBlock();
    cursor_updated();
}

void PagedEditor::move(QTextCursor::MoveOperation operation, bool select, int count)
{
    // Any caret move closes the typing burst, so text typed after moving is a separate undo step.
    end_typing_group();
    // Line moves need fresh geometry.
    if (operation == QTextCursor::Up || operation == QTextCursor::Down || operation == QTextCursor::StartOfLine
        || operation == QTextCursor::EndOfLine)
        if (m_repaginate.isActive())
            repaginate();
    // Plain Left or Right collapses a selection to its near edge instead of stepping further; for
    // a selection 10..15, Right leaves the caret at 15.
    if (!select && cursor.hasSelection() && (operation == QTextCursor::Left || operation == QTextCursor::Right)) {
        const int edge = operation == QTextCursor::Left ? cursor.selectionStart() : cursor.selectionEnd();
        cursor.setPosition(edge);
    } else {
        const auto mode = select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
        // Beside a picture, lines are where the flow put them, not where Qt did.
        const TextFlow *flow = page_layout->flow();
        // When there is no flow, or the flow declines the move, Qt's own movement runs with the
        // same mode and count.
        if (!flow || !flow->move_cursor(cursor, operation, mode, count))
            cursor.movePosition(operation, mode, count);
    }
    cursor_updated();
}

void PagedEditor::move_page(bool down, bool select)
{
    // The line count is floored and kept at least 1; a 660 px viewport at zoom 1.5 gives 660 / 33
    // = 20 lines, and a 20 px viewport at zoom 1 still gives 1.
    const int lines = std::max(1, int(std::floor(viewport()->height() / (PAGE_STEP_LINE_PIXELS * zoom))));
    move(down ? QTextCursor::Down : QTextCursor::Up, select, lines);
}

// ---- commands ------------------------------------------------------------

void PagedEditor::newline()
{
    if (!editable_command())
        return;
    // live_settings is used so that the split sees the style registry as it stands in the live
    // document.
    split_paragraph(cursor, live_settings());
    cursor_updated();
}

void PagedEditor::insert_break(const QString &kind)
{
    if (!editable_command())
        return;
    ombrine::insert_break(cursor, kind, project.settings);
    cursor_updated();
}

void PagedEditor::leave_scene_marker()
{
    if (!editable_command())
        return;
    cursor.beginEditBlock();
    ombrine::leave_scene_marker(cursor, project.settings);
    cursor.endEditBlock();
    cursor_updated();
}

void PagedEditor::toggle_list(const QString &kind)
{
    if (!editable_command())
        return;
    ombrine::toggle_list(cursor, kind);
    cursor_updated();
}

void PagedEditor::indent_list(int delta)
{
    if (!editable_command())
        return;
    ombrine::indent_list(cursor, delta);
    cursor_updated();
}

void PagedEditor::format_text(const QString &name, const QVariant &value)
{
    if (!editable_command())
        return;
    ombrine::format_text(cursor, name, value, live_settings());
    cursor_updated();
}

void PagedEditor::change_size(double points)
{
    if (!editable_command())
        return;
    ombrine::change_size(cursor, points, live_settings());
    cursor_updated();
}

void PagedEditor::change_indent(int steps)
{
    if (!editable_command())
        return;
    // The document's page width is passed along to change_indent.
    ombrine::change_indent(cursor, steps, document->pageSize().width());
    cursor_updated();
}

void PagedEditor::align(Qt::Alignment alignment)
{
    if (!editable_command())
        return;
    ombrine::align(cursor, alignment);
    cursor_updated();
}

void PagedEditor::undo()
{
    if (!editable_command())
        return;
    // Passing the cursor lets Qt place the caret where the undone change was.
    document->undo(&cursor);
    cursor_updated();
}

void PagedEditor::redo()
{
    if (!editable_command())
        return;
    document->redo(&cursor);
    cursor_updated();
}

bool PagedEditor::can_undo() const
{
    // Reports false in read-only mode, matching undo, which does nothing then.
    return !read_only && document->isUndoAvailable();
}

bool PagedEditor::can_redo() const
{
    return !read_only && document->isRedoAvailable();
}

void PagedEditor::select_all()
{
    end_typing_group();
    cursor.select(QTextCursor::Document);
    cursor_updated();
}

std::vector<QTextBlock> PagedEditor::selected_blocks() const
{
    return ombrine::selected_blocks(cursor);
}

std::unique_ptr<QMimeData> PagedEditor::selection_mime() const
{
    return ombrine::selection_mime(cursor, live_settings());
}

bool PagedEditor::selection_to_clipboard(const QString &command)
{
    std::unique_ptr<QMimeData> data;
    // selection_mime may throw UserError; its message is shown under the command's title and
    // nothing reaches the clipboard.
    try {
        data = selection_mime();
    } catch (const UserError &error) {
        tell(command, error.message());
        return false;
    }
    // The clipboard takes ownership of the released mime data.
    QGuiApplication::clipboard()->setMimeData(data.release());
    return true;
}

void PagedEditor::copy()
{
    end_typing_group();
    // A selected image takes precedence; text is copied only when copy_selected_image reports it
    // did nothing.
    if (m_objects->copy_selected_image())
        return;
    if (cursor.hasSelection())
        selection_to_clipboard(QStringLiteral("Copy"));
}

void PagedEditor::cut()
{
    end_typing_group();
    // With an image selected, the cut is left wholly to the floating objects and the text
    // selection is not touched.
    if (m_objects->selected_image()) {
        m_objects->cut_selected_image();
        return;
    }
    // Nothing leaves the manuscript unless it reached the clipboard.
    if (!cursor.hasSelection() || !selection_to_clipboard(QStringLiteral("Cut")))
        return;
    // In read-only mode the selection has already been copied but stays in place, so Cut acts as
    // Copy.
    if (read_only)
        return;
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.endEditBlock();
    cursor_updated();
}

bool PagedEditor::paste(const QMimeData *data)
{
    if (!editable_command())
        return false;
    // A null argument means the system clipboard; if that also has no data, nothing is pasted.
    if (!data)
        data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return false;
    // Image data handled by paste_ombrine_image takes priority over any text planning.
    if (m_objects->paste_ombrine_image(*data))
        return true;
    const Json settings = live_settings();
    // The plan depends on whether the caret sits in a table; a refusal is reported and returns
    // false, and a decision with neither refusal nor plan returns false silently.
    const PasteDecision decision = plan_paste(*data, project, settings, cursor.currentTable() != nullptr);
    if (decision.refusal) {
        tell(decision.refusal->title, decision.refusal->text);
        return false;
    }
    if (!decision.plan)
        return false;
    apply_paste(cursor, *decision.plan, project, settings);
    cursor_updated();
    // Any notice is shown only after the paste has been applied and the view updated.
    if (!decision.plan->notice.isEmpty())
        tell(QString::fromLatin1(PASTE_TITLE), decision.plan->notice);
    return true;
}

bool PagedEditor::insert_special_character(const QString &text)
{
    if (!editable_command() || text.isEmpty())
        return false;
    // An open text box editor receives the character and gets focus back; otherwise the manuscript
    // gets it and focus returns to the editor.
    if (TextBoxEditor *box = m_objects->text_box_editor()) {
        box->insertPlainText(text);
        box->setFocus(Qt::OtherFocusReason);
        return true;
    }
    cursor.beginEditBlock();
    ombrine::leave_scene_marker(cursor, project.settings);
    cursor.insertText(text);
    cursor.endEditBlock();
    setFocus(Qt::OtherFocusReason);
    cursor_updated();
    return true;
}

void PagedEditor::insert_optional_hyphen()
{
    if (!editable_command())
        return;
    // The selection is dropped so the hyphen goes in at the caret instead of replacing selected
    // text.
    cursor.clearSelection();
    cursor.beginEditBlock();
    ombrine::leave_scene_marker(cursor, project.settings);
    cursor.insertText(QString(OPTIONAL_HYPHEN));
    cursor.endEditBlock();
    cursor_updated();
}

void PagedEditor::remove_optional_hyphens()
{
    if (!editable_command())
        return;
    // The view is refreshed only when at least one hyphen was removed.
    if (ombrine::remove_optional_hyphens(cursor) > 0)
        cursor_updated();
}

void PagedEditor::replace_word(const QTextCursor &word, const QString &replacement)
{
    // Cursors that are null or belong to another document are ignored; the replacement works on a
    // copy, and the caret then takes that copy, ending just after the new word.
    if (!editable_command() || word.isNull() || word.document() != document)
        return;
    QTextCursor target = word;
    target.beginEditBlock();
    target.insertText(replacement);
    target.endEditBlock();
    cursor = target;
    cursor_updated();
}

bool PagedEditor::start_move_selection(std::optional<QPointF> point)
{
    return m_move->start(point);
}

bool PagedEditor::finish_move_selection()
{
    return m_move->finish();
}

void PagedEditor::cancel_move_selection()
{
    m_move->cancel();
}

std::unique_ptr<QMenu> PagedEditor::context_menu(QPoint click)
{
    return text_context_menu(*this, click);
}

// ---- input ---------------------------------------------------------------

void PagedEditor::keyPressEvent(QKeyEvent *event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    // Floating objects and an active selection move get the key first; if either consumes it, the
    // typing burst ends and nothing else runs.
    if (m_objects->key_press(event) || m_move->key(event)) {
        end_typing_group();
        return;
    }
    // Standard shortcuts are matched before raw keys, so each platform's bindings apply; they run
    // even in read-only mode because the commands gate themselves.
    if (event == QKeySequence::Copy)
        return copy();
    if (event == QKeySequence::Cut)
        return cut();
    if (event == QKeySequence::Paste) {
        paste();
        return;
    }
    if (event == QKeySequence::SelectAll)
        return select_all();
    if (event == QKeySequence::Undo)
        return undo();
    if (event == QKeySequence::Redo)
        return redo();

    // Navigation works in read-only mode: Ctrl switches to word or document steps, Shift extends
    // the selection.
    switch (event->key()) {
    case Qt::Key_Left:
        return move(control ? QTextCursor::PreviousWord : QTextCursor::Left, shift);
    case Qt::Key_Right:
        return move(control ? QTextCursor::NextWord : QTextCursor::Right, shift);
    case Qt::Key_Up:
        return move(QTextCursor::Up, shift);
    case Qt::Key_Down:
        return move(QTextCursor::Down, shift);
    case Qt::Key_Home:
        return move(control ? QTextCursor::Start : QTextCursor::StartOfLine, shift);
    case Qt::Key_End:
        return move(control ? QTextCursor::End : QTextCursor::EndOfLine, shift);
    case Qt::Key_PageUp:
        return move_page(false, shift);
    case Qt::Key_PageDown:
        return move_page(true, shift);
    default:
        break;
    }
    // Every key below this point edits, so read-only mode drops it here.
    if (read_only) {
        end_typing_group();
        return;
    }

    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Shift+Enter types a line separator inside the paragraph as part of the burst; plain
        // Enter splits the paragraph.
        if (shift)
            insert_text(QString(QChar::LineSeparator));
        else
            newline();
        return;
    case Qt::Key_Backspace:
        return delete_char(true, control);
    case Qt::Key_Delete:
        return delete_char(false, control);
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // Backtab and Shift+Tab both count as backwards; table navigation is tried first, then
        // list indenting, and only a forward Tab outside both inserts a tab character.
        const bool forward = event->key() == Qt::Key_Tab && !shift;
        if (table_navigation && table_navigation(!forward)) {
            end_typing_group();
        } else if (cursor.block().textList()) {
            indent_list(forward ? 1 : -1);
        } else if (forward) {
            insert_text(QStringLiteral("\t"));
        }
        return;
    }
    default:
        break;
    }
    const bool command = (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        && !(event->modifiers() & Qt::AltModifier); // AltGr arrives as Ctrl+Alt
    // Ctrl or Meta chords never type text; anything still unhandled goes to the base class.
    if (!command && printable(event->text())) {
        insert_text(event->text());
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void PagedEditor::inputMethodEvent(QInputMethodEvent *event)
{
    const QString commit = event->commitString();
    // Only a commit or a replacement edits; a replacement or a non-zero start always opens a new
    // undo step rather than joining the burst.
    if (!read_only && (!commit.isEmpty() || event->replacementLength() > 0)) {
        const bool replacing = event->replacementLength() > 0 || event->replacementStart() != 0;
        if (m_typing_open && !cursor.hasSelection() && !replacing) {
            cursor.joinPreviousEditBlock();
        } else {
            end_typing_group();
            cursor.beginEditBlock();
        }
        if (replacing) {
            // Both ends are clamped to the last valid position; with the caret at 5, start -3 and
            // length 3, positions 2..5 are selected and the commit replaces them.
            const int last = document->characterCount() - 1;
            const int start = std::clamp(cursor.position() + event->replacementStart(), 0, last);
            cursor.setPosition(start);
            cursor.setPosition(std::clamp(start + event->replacementLength(), 0, last), QTextCursor::KeepAnchor);
        }
        ombrine::leave_scene_marker(cursor, project.settings);
        cursor.insertText(commit);
        cursor.endEditBlock();
        m_typing_open = true;
        m_typing_group.start();
        cursor_updated();
    }
    // The preedit is stored and repainted on every event, even in read-only mode or with nothing
    // committed.
    preedit = event->preeditString();
    viewport()->update();
    event->accept();
}

QVariant PagedEditor::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The cast is needed because caret_rect is not const.
    auto *self = const_cast<PagedEditor *>(this);
    switch (query) {
    case Qt::ImEnabled:
        return !read_only;
    case Qt::ImCursorRectangle:
        // Without a layout the input method gets an empty rectangle.
        return page_layout ? self->caret_rect().toAlignedRect() : QRect();
    case Qt::ImFont:
        return cursor.charFormat().font();
    case Qt::ImSurroundingText:
        return cursor.block().text();
    case Qt::ImCursorPosition:
        // Positions are relative to the block, matching the surrounding text, which is the current
        // block's text.
        return cursor.positionInBlock();
    case Qt::ImAnchorPosition:
        return cursor.anchor() - cursor.block().position();
    case Qt::ImCurrentSelection:
        return cursor.selectedText();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void PagedEditor::contextMenuEvent(QContextMenuEvent *event)
{
    end_typing_group();
    if (m_move->active())
        return cancel_move_selection();
    // A mouse request comes through the viewport in its coordinates; a keyboard one comes to the editor.
    const QPoint click
        = event->reason() == QContextMenuEvent::Mouse ? event->pos() : viewport()->mapFrom(this, event->pos());
    // Only mouse requests move the caret or pick objects; a keyboard menu keeps the current caret.
    bool object = false;
    if (page_layout && event->reason() == QContextMenuEvent::Mouse) {
        // Pending repagination is flushed first so that object picking and hit use the current
        // layout.
        if (m_repaginate.isActive())
            repaginate();
        object = m_objects->select_for_menu(click);
        const int position = hit(click);
        // A click inside the selection, its edges included, keeps it; elsewhere both object
        // selections clear and the caret moves to the click.
        if (!object && (!cursor.hasSelection() || position < cursor.selectionStart() || position > cursor.selectionEnd())) {
            m_objects->clear_image_selection();
            m_objects->clear_text_box_selection();
            cursor.setPosition(position);
            cursor_updated();
        }
    }
    // An object menu takes precedence; the text menu is built only when there is none.
    std::unique_ptr<QMenu> menu = object_context_menu(*this);
    if (!menu)
        menu = context_menu(click);
    menu->exec(event->globalPos());
}

} // namespace ombrine
