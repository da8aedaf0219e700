/*
 * Literal find and replace over a QTextDocument, block by block. match_in looks for the text
 * inside one block, search_from walks the blocks from a position in one direction, and find_text
 * runs search_from a second time from the document's other end to wrap round. replace_all and
 * find_in_session apply the matches to a PagedEditor's cursor, and find ties them to the main
 * window's Find dialog and status bar.
 */
#include "app/search.h"

#include "app/document_session.h"
#include "app/main_window.h"
#include "app/search_dialog.h"
#include "editor/editing_commands.h"
#include "editor/paged_editor.h"

#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace ombrine {

namespace {

QTextCursor match_in(const QTextBlock &block, const QString &text, int offset, bool backwards, Qt::CaseSensitivity cs)
{
    // A scene-break block yields no match, and search_from moves on to the next block.
    if (is_scene_break(block))
        return {};
    QString content = block.text();
    // Non-breaking spaces become plain spaces so a typed space matches them; one character
    // replaces one, so offsets still map onto the block.
    content.replace(QChar::Nbsp, QLatin1Char(' '));
    // Backwards, a negative offset means no match fits, while lastIndexOf would read -1 as "from
    // the end"; so the result is set to -1 instead.
    const int at
        = backwards ? (offset < 0 ? -1 : content.lastIndexOf(text, offset, cs)) : content.indexOf(text, offset, cs);
    if (at < 0)
        return {};
    QTextCursor found(block);
    found.setPosition(block.position() + at);
    // The cursor selects the match: anchored at its start, positioned at its end.
    found.setPosition(block.position() + at + int(text.size()), QTextCursor::KeepAnchor);
    return found;
}

// Forwards: matches starting at or after `position`; backwards: matches
// ending at or before it.
QTextCursor search_from(
    const QTextDocument &document, int position, const QString &text, bool backwards, Qt::CaseSensitivity cs)
{
    // A position outside the document finds no block; the search then starts from the last block
    // backwards or the first block forwards.
    QTextBlock block = document.findBlock(position);
    if (!block.isValid())
        block = backwards ? document.lastBlock() : document.firstBlock();
    int offset = position - block.position();
    while (block.isValid()) {
        // lastIndexOf takes the latest start; a match must also end by `position`.
        const int from = backwards ? offset - int(text.size()) : offset;
        // A backwards start below zero means no match can end by the position in this block, so
        // the block is skipped.
        if (!backwards || from >= 0) {
            QTextCursor found = match_in(block, text, from, backwards, cs);
            if (!found.isNull())
                return found;
        }
        block = backwards ? block.previous() : block.next();
        // Going back, offset is the previous block's length minus one, its text length, since
        // length counts the block separator; going forwards it restarts at 0.
        offset = backwards ? block.length() - 1 : 0;
    }
    return {};
}

} // namespace

QTextCursor find_text(
    const QTextDocument &document, const QTextCursor &from, const QString &text, bool backwards, bool match_case)
{
    if (text.isEmpty())
        return {};
    const Qt::CaseSensitivity cs = match_case ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Forwards starts at the selection's end and backwards at its start, so the selected match is
    // not found again at once.
    const int position = from.isNull() ? 0 : backwards ? from.selectionStart() : from.selectionEnd();
    QTextCursor found = search_from(document, position, text, backwards, cs);
    if (found.isNull())
        found = search_from(document, backwards ? document.characterCount() - 1 : 0, text, backwards, cs);
    return found;
}

QString replacement_for(const QString &found, const QString &replacement, bool match_case)
{
    const auto upper = [](QChar c) { return c.isUpper() || c.isTitleCase(); };
    // Examples: "HARBOUR" with "harbor" gives "HARBOR", "Harbour" gives "Harbor", and a
    // replacement holding any capital is used as typed.
    if (match_case || std::any_of(replacement.begin(), replacement.end(), upper))
        return replacement;
    QString letters;
    for (const QChar c : found)
        if (c.isLetter())
            letters += c;
    // Found text with no letters, or whose first letter is lower case, takes the replacement as
    // typed.
    if (letters.isEmpty() || !upper(letters.front()))
        return replacement;
    // A single capital such as "A" counts as capitalised, not all caps, hence the size check.
    if (letters.size() > 1 && std::all_of(letters.begin(), letters.end(), upper))
        return replacement.toUpper();
    QString capitalised = replacement;
    for (QChar &c : capitalised) {
        if (c.isLetter()) {
            c = c.toTitleCase();
            break;
        }
    }
    return capitalised;
}

int replace_all(PagedEditor &editor, const QString &search, const QString &replacement, bool match_case)
{
    if (search.isEmpty() || editor.read_only)
        return 0;
    editor.end_typing_group();
    const Qt::CaseSensitivity cs = match_case ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QTextDocument &document = *editor.document;
    int count = 0;
    {
        // The EditStep's scope covers every insertion and ends before cursor_updated runs.
        EditStep step(editor.cursor);
        QTextCursor found = search_from(document, 0, search, false, cs);
        while (!found.isNull()) {
            found.insertText(replacement_for(found.selectedText(), replacement, match_case));
            ++count;
            // Searching on from the cursor's position after insertText, the end of the inserted
            // text, keeps a replacement that contains the search text from matching again; with no
            // wrap the loop stops at the document's end.
            found = search_from(document, found.position(), search, false, cs);
        }
    }
    editor.cursor_updated();
    return count;
}

bool find_in_session(DocumentSession &session, bool backwards)
{
    PagedEditor &editor = *session.editor;
    const QTextCursor match
        = find_text(*editor.document, editor.cursor, session.search_text, backwards, session.search_case);
    if (match.isNull())
        return false;
    editor.end_typing_group();
    // The match becomes the editor's cursor, so the next search starts after it.
    editor.cursor = match;
    editor.cursor_updated();
    return true;
}

bool find(MainWindow &window, bool backwards)
{
    // With no stored search text, Find Next opens the Find dialog without replacement and reports
    // not found.
    if (window.session->search_text.isEmpty()) {
        search_dialog(window, false);
        return false;
    }
    const bool found = find_in_session(*window.session, backwards);
    if (!found)
        window.statusBar()->showMessage(
            QStringLiteral("No matches for \u201c%1\u201d").arg(window.session->search_text.left(60)), 4000);
    return found;
}

} // namespace ombrine
