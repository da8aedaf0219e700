#pragma once

#include <QDialog>

#include <functional>
#include <optional>

class QDialogButtonBox;
class QDoubleSpinBox;
class QFormLayout;

namespace ombrine {

class HelpService;
class Prompter;

// The frame of the small modal forms: callers add rows to `form()` and then call
// finish(), which adds OK/Cancel, sizes the dialog and runs it.
class FormDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MINIMUM_WIDTH = 520;

    explicit FormDialog(const QString &title, QWidget *parent = nullptr);

    QFormLayout *form() const { return m_form; }
    QDialogButtonBox *buttons() const { return m_buttons; }
    // Rows added by add_row() with a help topic get a "?" button when set.
    void set_help(HelpService *help) { m_help = help; }
    // A row titled `label` whose field is also named `label` for assistive
    // technology; with a topic, the field carries it as its help context.
    QWidget *add_row(const QString &label, QWidget *field, const QString &help_topic = {});
    // True exactly when the writer accepted the form.
    bool finish(Prompter &prompter);
    // OK closes the form only when `check` holds; it tells the writer why not.
    void set_validator(std::function<bool()> check) { m_validator = std::move(check); }

private:
    std::function<bool()> m_validator;
    QFormLayout *m_form = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
    HelpService *m_help = nullptr;
};

// A number field that remembers the value it opened with, so that a dialog can
// tell what the writer changed.
// Gives `field` the help context `topic` and, with a help service, a "?"
// button beside it; returns what to place in a form (the field or its row).
QWidget *help_field(QWidget *field, HelpService *help, const QString &topic);

// One line (or, with `multiline`, a text box) asked for; nothing when cancelled.
std::optional<QString> ask_text(Prompter &prompter, QWidget *parent, const QString &title, const QString &label,
    const QString &value, bool multiline);

QDoubleSpinBox *number_field(
    double minimum, double maximum, int decimals, double step, const QString &suffix, double value);
bool changed(const QDoubleSpinBox *field);

} // namespace ombrine
