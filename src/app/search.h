#pragma once

#include <QString>
#include <QTextCursor>

class QTextDocument;

namespace ombrine {

class DocumentSession;
class MainWindow;
class PagedEditor;

// Literal search (no patterns), case-folded unless `match_case`, from `from`
// forwards or backwards, wrapping round the document once. Scene-break
// markers are not text and never match. A null cursor when nothing matches.
QTextCursor find_text(
    const QTextDocument &document, const QTextCursor &from, const QString &text, bool backwards, bool match_case);

// The text that replaces `found`. Without `match_case` a replacement typed in lower case follows the
// found text's capitals: "Harbour" -> "Harbor", "HARBOUR" -> "HARBOR".
QString replacement_for(const QString &found, const QString &replacement, bool match_case);

// Replaces every match, each search starting after the previous replacement,
// as one undo step with one relayout. Returns how many were replaced; 0 for an
// empty search or a read-only editor.
int replace_all(PagedEditor &editor, const QString &search, const QString &replacement, bool match_case);

// Selects the next (or previous) match of the session's stored search.
bool find_in_session(DocumentSession &session, bool backwards);

// Find Next / Find Previous: with nothing searched yet, opens the Find dialog
// and reports not found.
bool find(MainWindow &window, bool backwards);

} // namespace ombrine
