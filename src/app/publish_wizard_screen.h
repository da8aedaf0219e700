#pragma once

#include "app/plain_label.h"
#include "common/json.h"

#include <QDialog>
#include <QString>

#include <initializer_list>
#include <string>
#include <utility>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTextDocument;
class QVBoxLayout;

namespace ombrine {

class MainWindow;
class Prompter;
struct PublishSections;

// The steps in the order the writer walks them.
inline constexpr const char *PUBLISH_STEPS[] = { "author_profile", "work_details", "content_declaration",
    "quality_check", "cover", "pricing", "rights", "read_edition", "preview", "final_check" };

// The screen title of a step id, or an empty text for an unknown id.
QString step_title(const QString &step);

// One run of the publish wizard: the window whose manuscript is published,
// the signed-in account and where the draft lives.
struct PublishWizard
{
    MainWindow &window;
    Json account;

    PublishSections &sections() const;
    Prompter &prompter() const;
    const QTextDocument &document() const;
    std::string project_id() const;
    QString drafts_folder() const;
    QString ornaments_directory() const;
    QString email() const;
    // Saves the draft at `step`; on failure tells the writer over `parent`.
    bool persist(const QString &step, QWidget *parent) const;
    // A copy of a section record, an empty object when absent.
    Json section(const char *key) const;
    void set_section(const char *key, Json value) const;
};

// The frame every wizard screen shares: heading, a scrolling body and the
// row of Back, Save & Exit, Cancel and the primary button. A screen closes
// with next_step() naming the screen to open, empty to leave the wizard.
class WizardScreen : public QDialog
{
    Q_OBJECT
public:
    WizardScreen(PublishWizard &wizard, const QString &step, const QString &heading, QWidget *parent = nullptr);

    QString step() const { return m_step; }
    QString next_step() const { return m_next; }

    QPushButton *back = nullptr; // null on the first screen
    QPushButton *save_exit = nullptr;
    QPushButton *cancel = nullptr;
    QPushButton *primary = nullptr;

    // Captures the fields into the window's sections.
    virtual void capture() { }
    // True when the screen may continue; otherwise it has told the writer why.
    virtual bool validate() { return true; }
    // True when every condition holds, else tells the writer the message of
    // the first that does not.
    bool require(std::initializer_list<std::pair<bool, const char *>> conditions) const;

    // What the buttons do, callable from tests.
    void go_back();
    void save_and_exit();
    void go_on();

protected:
    PublishWizard &wizard;
    QVBoxLayout *body = nullptr;

    // Closes the screen and opens `step` (empty: none).
    void leave(const QString &step);
    QFormLayout *add_form();
    QLabel *add_text(const QString &text);
    // Scrolls the body until `widget` is in sight.
    void reveal(QWidget *widget);
    void inform(const QString &text) const;

private:
    QScrollArea *m_scroll = nullptr;
    QString m_step;
    QString m_next;
};

// The wizard's look: warm ground, white inputs and groups, orange accents.
void apply_wizard_style(QWidget &widget);
void mark_wizard_primary(QPushButton &button);
// A confirmation check box whose long text wraps, added to `layout`.
QCheckBox *add_confirmation(QBoxLayout &layout, const QString &text);

// A choice list of (shown text, stored value); a leading "Select one…" entry
// stores nothing.
struct ChoiceEntry
{
    const char *text;
    const char *value;
};
QComboBox *choice_box(std::initializer_list<ChoiceEntry> choices, bool select_one);
// Selects the entry whose value is `value` (a string), else the first entry.
void select_value(QComboBox &box, const Json &value);
// The stored value of the current entry, or null for "Select one…".
Json chosen_value(const QComboBox &box);
// A trimmed text member of a section, empty when absent or not a string.
QString text_of(const Json &section, const char *key);
bool flag_of(const Json &section, const char *key);
// A stored key as the writer reads it: "young_adult" → "Young Adult".
QString key_words(const QString &key);
// A wrapped explanation in the quieter colour.
QLabel *note_label(const QString &text);

} // namespace ombrine
