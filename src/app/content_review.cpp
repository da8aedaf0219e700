/*
 * Turns content-check findings into session-only notes. Each finding is validated and checked
 * against the document's current plain text at its offsets. A valid finding gets a live cursor and
 * a highlight on the review layer, and is kept in the session's publishing lists. enter_review
 * also records the account and wizard sections and opens the notes panel on the first finding;
 * return_to_content hands that record back and clears it.
 */
#include "app/content_review.h"

#include "app/document_session.h"
#include "app/main_window.h"
#include "app/margin_notes.h"
#include "app/note_rows.h"
#include "app/notes_controller.h"
#include "app/notes_panel.h"
#include "editor/paged_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTextDocument>

namespace ombrine::content_review {
namespace {

QString note_text(const Json &finding)
{
    // Underscores become spaces, so a category such as "strong_language" reads "strong language"
    // in the note.
    QString category = QString::fromStdString(value_or(finding, "category", "").get<std::string>());
    category.replace(QLatin1Char('_'), QLatin1Char(' '));
    return QStringLiteral("Possible %1-related content\n\nDetected: \"%2\"\n\nReview this passage and make sure your "
                          "Content Declaration accurately describes the manuscript.")
        .arg(category, QString::fromStdString(finding["matchedText"].get<std::string>()));
}

bool well_formed(const Json &finding)
{
    // Anything failing this shape test is skipped quietly by replace_findings instead of throwing
    // on a bad field.
    return finding.is_object() && finding.value("start", Json()).is_number_integer()
        && finding.value("end", Json()).is_number_integer() && finding.value("matchedText", Json()).is_string()
        && finding.value("id", Json()).is_string() && value_or(finding, "category", "").is_string();
}

} // namespace

void clear_findings(DocumentSession &session)
{
    session.publishing_notes.clear();
    session.publishing_cursors.clear();
    session.publishing_revision = -1;
    if (session.editor)
        session.editor->overlays.set(QLatin1String(LAYER), {});
}

int replace_findings(MainWindow &window, const Json &findings)
{
    DocumentSession &session = *window.session;
    clear_findings(session);
    QTextDocument *document = session.editor->document;
    session.publishing_revision = document->revision();
    // The scanned text is the plain text (line feeds, plain spaces); the
    // selected text would hold paragraph separators and no-break spaces.
    const QString text = document->toPlainText();
    // characterCount includes the document's final paragraph separator, so end must stay strictly
    // below it.
    const qsizetype limit = document->characterCount();
    Selections selections;
    QTextCharFormat highlight;
    highlight.setBackground(QColor(225, 169, 55, 95));
    for (const Json &finding : findings.is_array() ? findings : Json::array()) {
        if (!well_formed(finding))
            continue;
        const long long start = finding["start"];
        const long long end = finding["end"];
        // A finding is dropped when its range is empty or reversed, runs past the text, or no
        // longer holds the matched text. For example, with start 10, end 14 and matchedText
        // "damn", the four characters from position 10 must read exactly that.
        if (start < 0 || start >= end || end >= limit
            || text.mid(start, end - start).toStdString() != finding["matchedText"].get<std::string>())
            continue;
        Json note = finding;
        note["type"] = notes::PUBLISHING_CHECK;
        note["text"] = note_text(finding).toStdString();
        QTextCursor cursor(document);
        cursor.setPosition(int(start));
        cursor.setPosition(int(end), QTextCursor::KeepAnchor);
        // A later finding with the same id replaces the earlier cursor here, while both notes stay
        // in the list.
        session.publishing_cursors[note["id"].get<std::string>()] = cursor;
        session.publishing_notes.push_back(std::move(note));
        selections.append({ cursor, highlight });
    }
    session.editor->overlays.set(QLatin1String(LAYER), selections);
    if (window.notes)
        window.notes->refresh_notes();
    return int(session.publishing_notes.size());
}

void enter_review(MainWindow &window, const Json &account, const Json &sections, const Json &findings)
{
    window.session->publishing_review = Json { { "account", account }, { "sections", sections } };
    replace_findings(window, findings);
    NotesController *notes = window.notes;
    if (!notes || !notes->panel())
        return;
    NotesPanel *panel = notes->panel();
    // Resets the filter to its first entry and shows all notes, so an earlier filter does not hide
    // the new findings.
    panel->filter->setCurrentIndex(0);
    panel->show_all->setChecked(true);
    notes->toggle_notes(true);
    notes->refresh_notes();
    if (!window.session->publishing_notes.empty())
        panel->margin_notes->choose(
            window.session->publishing_notes.front()["id"].get<std::string>(), !panel->margin_notes->all_mode());
}

std::optional<Json> return_to_content(MainWindow &window)
{
    // Moving out of an optional leaves it engaged with a moved-from value, hence the explicit
    // reset.
    std::optional<Json> review = std::move(window.session->publishing_review);
    window.session->publishing_review.reset();
    if (window.notes)
        window.notes->refresh_notes();
    return review;
}

} // namespace ombrine::content_review
