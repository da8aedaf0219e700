#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

namespace ombrine {

// Every modal question the program asks goes through one prompter, so that the
// save, open, close and recovery flows can run unattended under test.
class Prompter
{
public:
    // A button worded for its question; the role places it and makes a
    // RejectRole button answer Escape.
    struct Choice
    {
        QString label;
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
    };

    virtual ~Prompter();

    virtual QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &title,
        const QString &text, QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
        = 0;
    // Empty text when cancelled.
    virtual QString save_file_name(
        QWidget *parent, const QString &title, const QString &proposed, const QString &filter)
        = 0;
    virtual QString open_file_name(
        QWidget *parent, const QString &title, const QString &directory, const QString &filter)
        = 0;
    // A question whose answers are not standard buttons. Returns the label of
    // the button chosen, or an empty text when the box was closed without one.
    virtual QString choose(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
        const QList<Choice> &choices, const QString &default_label);
    // Runs a ready-made modal dialog and returns its result code.
    virtual int run(QDialog &dialog) = 0;
    // Asks the desktop to open an exported file with its default application.
    virtual void open_externally(const QString &path);

    void warning(QWidget *parent, const QString &title, const QString &text);
    void critical(QWidget *parent, const QString &title, const QString &text);
    void information(QWidget *parent, const QString &title, const QString &text);
};

// The real dialogs.
class WidgetPrompter : public Prompter
{
public:
    QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button) override;
    QString save_file_name(
        QWidget *parent, const QString &title, const QString &proposed, const QString &filter) override;
    QString open_file_name(
        QWidget *parent, const QString &title, const QString &directory, const QString &filter) override;
    int run(QDialog &dialog) override;
};

// Process-wide fallback used when a caller was given no prompter.
Prompter &default_prompter();

} // namespace ombrine
