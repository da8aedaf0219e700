#pragma once

#include <QDialog>

#include <functional>

class QDialogButtonBox;
class QFormLayout;

namespace ombrine {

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
    // True exactly when the writer accepted the form.
    bool finish(Prompter &prompter);
    // OK closes the form only when `check` holds; it tells the writer why not.
    void set_validator(std::function<bool()> check) { m_validator = std::move(check); }

private:
    std::function<bool()> m_validator;
    QFormLayout *m_form = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

} // namespace ombrine
