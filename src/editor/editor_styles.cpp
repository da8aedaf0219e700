/*
 * Forwards each StyleEditor request to the wrapped paged editor. Document, cursor, read-only flag,
 * settings and synced registry text come straight from the editor's fields, and the references
 * returned let style commands change them in place. The chores call the editor's own methods, and
 * block ids are repaired by running normalize_ids over the whole document.
 */
#include "editor/editor_styles.h"

#include "editor/paged_editor.h"
#include "model/mapping.h"

namespace ombrine {

QTextDocument *EditorStyles::document() const { return m_editor.document; }
QTextCursor EditorStyles::text_cursor() const { return m_editor.cursor; }
void EditorStyles::set_text_cursor(const QTextCursor &cursor) { m_editor.cursor = cursor; }
bool EditorStyles::is_read_only() const { return m_editor.read_only; }
Json &EditorStyles::settings() { return m_editor.project.settings; }
QString &EditorStyles::synced_registry_text() { return m_editor.synced_registry_text; }
void EditorStyles::end_typing_group() { m_editor.end_typing_group(); }
void EditorStyles::repair_block_ids() { normalize_ids(*m_editor.document); }
void EditorStyles::refresh_caret() { m_editor.cursor_updated(); }
void EditorStyles::focus() { m_editor.setFocus(); }

} // namespace ombrine
