/*
 * Provides the shared frame and helpers of the publish wizard's screens. PublishWizard reaches all
 * state through its window: sections live in the window's publish_sections, so every screen and
 * every run sees the same data, and persist writes them with the current step. WizardScreen builds
 * the heading, the scrolling body and the button row. Its buttons call capture, validate and
 * leave, and leave records the next step and accepts, which the caller's loop reads through
 * next_step. The free helpers move values between combo boxes, check boxes and the JSON section
 * records the screens store.
 */
#include "app/publish_wizard_screen.h"

#include "app/app_paths.h"
#include "app/main_window.h"
#include "app/prompter.h"
#include "app/publish_draft.h"
#include "editor/paged_editor.h"

#include "common/errors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace ombrine {
namespace {

// The wizardPrimary selectors style buttons marked by mark_wizard_primary. The wizardHeading and
// wizardBody selectors match the object names set on the heading label and the scroll body.
const char *const STYLE = R"(
QDialog { background: #f8f5f1; }
QDialog QLabel, QDialog QCheckBox, QDialog QRadioButton { color: #2f342f; }
QLabel#wizardHeading { font-size: 22px; font-weight: bold; color: #2f342f; }
QScrollArea, QScrollArea > QWidget > QWidget#wizardBody { background: transparent; border: none; }
QLineEdit, QPlainTextEdit, QTextEdit, QTextBrowser, QComboBox, QListWidget, QDoubleSpinBox, QSpinBox {
    background: #ffffff; color: #2f342f; border: 1px solid #d8d0c7; border-radius: 6px; padding: 4px 6px;
    selection-background-color: #e66f28; selection-color: #ffffff; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, QListWidget:focus {
    border: 1px solid #e66f28; }
QLineEdit:read-only { background: #f3efea; }
QComboBox QAbstractItemView { background: #ffffff; selection-background-color: #e66f28; selection-color: #ffffff; }
QGroupBox { background: #ffffff; border: 1px solid #ded6cd; border-radius: 8px; margin-top: 20px;
    padding: 10px 10px 8px 10px; font-weight: 600; color: #2f342f; }
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 4px; padding: 0 2px 4px 2px; }
QGroupBox QLabel, QGroupBox QCheckBox { font-weight: normal; }
QTabWidget::pane { border: 1px solid #ded6cd; border-radius: 8px; background: #ffffff; }
QPushButton { min-height: 30px; background: #ffffff; color: #2f342f; border: 1px solid #d8d0c7;
    border-radius: 6px; padding: 0 14px; }
QPushButton:hover { background: #f1ece6; }
QPushButton:disabled { color: #aaa39b; background: #f3efea; }
QPushButton[wizardPrimary="true"] { background: #e66f28; border: 1px solid #d3611d; color: #ffffff;
    font-weight: 600; }
QPushButton[wizardPrimary="true"]:hover { background: #d9651f; }
QPushButton[wizardPrimary="true"]:disabled { background: #efc3a6; border-color: #efc3a6; color: #ffffff; }
)";

// Parallel to PUBLISH_STEPS: the title at each index belongs to the step id at the same index, so
// the two arrays must change together.
constexpr const char *STEP_TITLES[] = { "Author Profile", "Tell Us About Your Work", "Content Declaration & Check",
    "Quality Check", "Cover", "Pricing & Availability", "Rights", "Read Edition", "Preview", "Final Check" };

// A linear search over the step ids; -1 for any id not listed, including an empty one.
int step_index(const QString &step)
{
    for (int i = 0; i < int(std::size(PUBLISH_STEPS)); ++i)
        if (step == QLatin1String(PUBLISH_STEPS[i]))
            return i;
    return -1;
}

} // namespace

QString step_title(const QString &step)
{
    const int index = step_index(step);
    // A negative index never reaches STEP_TITLES; instead an empty string comes back, which
    // callers read as an unknown step.
    return index < 0 ? QString() : QString::fromUtf8(STEP_TITLES[index]);
}

// Gives a mutable reference from a const member because the data belongs to the window, not to the
// wizard value.
PublishSections &PublishWizard::sections() const
{
    return window.publish_sections;
}

Prompter &PublishWizard::prompter() const
{
    return window.prompter();
}

const QTextDocument &PublishWizard::document() const
{
    // Requires an open editor, since neither the editor pointer nor its document is checked.
    return *window.editor()->document;
}

std::string PublishWizard::project_id() const
{
    // Empty when the manifest lacks a string projectId.
    const Json id = value_or(window.project().manifest, "projectId", "");
    return id.is_string() ? id.get<std::string>() : std::string();
}

QString PublishWizard::drafts_folder() const
{
    return publishing_drafts_folder(window.location);
}

QString PublishWizard::ornaments_directory() const
{
    // Resolved from the application root rather than the project, so it is the same for every
    // manuscript.
    return QDir(application_root()).filePath(QStringLiteral("assets/read_ornaments"));
}

QString PublishWizard::email() const
{
    // The account is either a wrapper whose account member holds the record, or the record itself.
    // The email comes trimmed from whichever applies, and is empty when absent.
    const Json *inner = member_or_null(account, "account");
    const Json &record = inner && inner->is_object() ? *inner : account;
    return text_of(record, "email");
}

bool PublishWizard::persist(const QString &step, QWidget *parent) const
{
    try {
        // Saves every section together with the step to reopen; callers capture the screen's
        // fields first.
        save_publish_draft(drafts_folder(), project_id(), sections(), step);
        return true;
    } catch (const std::exception &error) {
        // A failure is reported over the given parent and becomes false, so the calling screen
        // stays open.
        prompter().warning(parent, QStringLiteral("Unable to save publishing progress"),
            QStringLiteral("Ombrine could not save the publishing draft.\n\n") + error_text(error));
        return false;
    }
}

Json PublishWizard::section(const char *key) const
{
    // Returns a copy. A missing member and a non-object value both give an empty object, so
    // screens can read fields without type checks.
    const Json *found = member_or_null(sections().sections, key);
    return found && found->is_object() ? *found : Json::object();
}

void PublishWizard::set_section(const char *key, Json value) const
{
    // Creates the member when absent and replaces any earlier value, whatever its type.
    sections().sections[key] = std::move(value);
}

WizardScreen::WizardScreen(PublishWizard &wizard_, const QString &step, const QString &heading, QWidget *parent)
    : QDialog(parent)
    , wizard(wizard_)
    , m_step(step)
{
    // The window title is the step's title, empty for an unknown step, while the heading in the
    // body is the text passed in.
    setWindowTitle(step_title(step));
    setModal(true);
    apply_wizard_style(*this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(12);
    auto *title = new QLabel(heading, this);
    title->setObjectName(QStringLiteral("wizardHeading"));
    title->setWordWrap(true);
    outer->addWidget(title);

    // Widget-resizable so the body follows the dialog's width. With the horizontal bar off, wide
    // content has to fit the width instead of scrolling sideways.
    auto *scroll = m_scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("wizardBody"));
    body = new QVBoxLayout(content);
    // The right margin keeps content clear of the vertical scroll bar.
    body->setContentsMargins(0, 0, 8, 0);
    body->setSpacing(10);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // Back exists only for a known step after the first, so on author_profile or an unknown id it
    // stays null.
    if (step_index(step) > 0) {
        back = new QPushButton(QStringLiteral("Back"), this);
        row->addWidget(back);
        connect(back, &QPushButton::clicked, this, &WizardScreen::go_back);
    }
    row->addStretch(1);
    save_exit = new QPushButton(QStringLiteral("Save && Exit"), this);
    cancel = new QPushButton(QStringLiteral("Cancel"), this);
    primary = new QPushButton(QStringLiteral("Continue"), this);
    mark_wizard_primary(*primary);
    // As the default button it takes Enter, which runs go_on.
    primary->setDefault(true);
    row->addWidget(save_exit);
    row->addWidget(cancel);
    row->addWidget(primary);
    outer->addLayout(row);
    connect(save_exit, &QPushButton::clicked, this, &WizardScreen::save_and_exit);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(primary, &QPushButton::clicked, this, &WizardScreen::go_on);
}

void WizardScreen::go_back()
{
    // Back captures without validating, so half-filled fields are kept but never checked.
    capture();
    const int index = step_index(m_step);
    // An unknown step leaves with an empty id, which ends the wizard loop.
    leave(index > 0 ? QString::fromLatin1(PUBLISH_STEPS[index - 1]) : QString());
}

void WizardScreen::save_and_exit()
{
    capture();
    // The screen closes only if the draft was written. On failure the writer has been told and
    // stays on the screen.
    if (wizard.persist(m_step, this))
        leave({});
}

void WizardScreen::go_on()
{
    // Validation comes before capture, so a screen that refuses to continue stores nothing new.
    if (!validate())
        return;
    capture();
    const int index = step_index(m_step);
    // Empty after final_check or for an unknown step, which ends the wizard loop.
    leave(index >= 0 && index + 1 < int(std::size(PUBLISH_STEPS)) ? QString::fromLatin1(PUBLISH_STEPS[index + 1])
                                                                  : QString());
}

void WizardScreen::leave(const QString &step)
{
    m_next = step;
    // accept ends the modal run with Accepted for every button except Cancel, so only m_next tells
    // the caller where to go.
    accept();
}

QFormLayout *WizardScreen::add_form()
{
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft);
    form->setVerticalSpacing(10);
    body->addLayout(form);
    return form;
}

QLabel *WizardScreen::add_text(const QString &text)
{
    QLabel *label = wrapped_plain_label(text);
    body->addWidget(label);
    return label;
}

// Conditions are checked in the order listed and only the first failing message is shown; an empty
// list passes.
bool WizardScreen::require(std::initializer_list<std::pair<bool, const char *>> conditions) const
{
    for (const auto &[holds, message] : conditions)
        if (!holds) {
            inform(QString::fromUtf8(message));
            return false;
        }
    return true;
}

// The timer is tied to this screen, so the scroll is dropped if the screen goes away before the
// event loop runs it.
void WizardScreen::reveal(QWidget *widget)
{
    // After the layout has taken in whatever just changed size.
    QTimer::singleShot(0, this, [this, widget] { m_scroll->ensureWidgetVisible(widget); });
}

void WizardScreen::inform(const QString &text) const
{
    // The step's window title doubles as the message heading. The const_cast only supplies the
    // parent pointer that the prompter takes.
    wizard.prompter().information(const_cast<WizardScreen *>(this), windowTitle(), text);
}

namespace {

// The text of a confirmation, wrapped; a click on it ticks the box as a click
// on a check box's own text would.
class ConfirmationText : public QLabel
{
public:
    ConfirmationText(const QString &text, QCheckBox *box)
        : QLabel(text)
        , m_box(box)
    {
        // Plain text, so the confirmation wording is never read as markup.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Only a left-button release on an enabled box toggles it, so a disabled confirmation
        // cannot be ticked through its text.
        if (event->button() == Qt::LeftButton && m_box->isEnabled())
            m_box->toggle();
    }

private:
    // Not owned: the box and the label sit side by side in the same row.
    QCheckBox *m_box;
};

} // namespace

QCheckBox *add_confirmation(QBoxLayout &layout, const QString &text)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *box = new QCheckBox;
    // The check box carries the text only as its accessible name, so assistive tools still
    // announce it while the wrapped label draws it.
    box->setAccessibleName(text);
    // Top-aligned so the box lines up with the first line of a long wrapped text.
    row->addWidget(box, 0, Qt::AlignTop);
    row->addWidget(new ConfirmationText(text, box), 1);
    layout.addLayout(row);
    return box;
}

void apply_wizard_style(QWidget &widget)
{
    // Replaces any style sheet already set on the widget.
    widget.setStyleSheet(QString::fromLatin1(STYLE));
}

void mark_wizard_primary(QPushButton &button)
{
    button.setProperty("wizardPrimary", true);
}

QComboBox *choice_box(std::initializer_list<ChoiceEntry> choices, bool select_one)
{
    auto *box = new QComboBox;
    // The placeholder stores an invalid QVariant, which chosen_value turns into null.
    if (select_one)
        box->addItem(QStringLiteral("Select one…"), QVariant());
    for (const ChoiceEntry &choice : choices)
        box->addItem(QString::fromUtf8(choice.text), QString::fromUtf8(choice.value));
    return box;
}

void select_value(QComboBox &box, const Json &value)
{
    // A non-string or unmatched value gives -1, clamped to 0. That is the placeholder when there
    // is one, otherwise the first real choice.
    const int index = value.is_string() ? box.findData(QString::fromStdString(value.get<std::string>())) : -1;
    box.setCurrentIndex(std::max(index, 0));
}

Json chosen_value(const QComboBox &box)
{
    const QVariant data = box.currentData();
    // Only the placeholder has invalid data, so only it yields null.
    return data.isValid() ? Json(data.toString().toStdString()) : Json(nullptr);
}

QString text_of(const Json &section, const char *key)
{
    const Json *value = section.is_object() ? member_or_null(section, key) : nullptr;
    // A non-object section, a missing member and a non-string all give an empty string.
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()).trimmed() : QString();
}

bool flag_of(const Json &section, const char *key)
{
    const Json *value = section.is_object() ? member_or_null(section, key) : nullptr;
    // True only for a real boolean true; a string "true" or the number 1 counts as false.
    return value && value->is_boolean() && value->get<bool>();
}

QString key_words(const QString &key)
{
    // Underscores become spaces and empty parts are dropped, so "young__adult" splits into "young"
    // and "adult".
    QStringList words
        = QString(key).replace(QLatin1Char('_'), QLatin1Char(' ')).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString &word : words)
        word[0] = word[0].toUpper();
    return words.join(QLatin1Char(' '));
}

QLabel *note_label(const QString &text)
{
    QLabel *label = wrapped_plain_label(text);
    // Changes only the colour; wrapping comes from wrapped_plain_label.
    label->setStyleSheet(QStringLiteral("color: #6f6963;"));
    return label;
}

} // namespace ombrine
