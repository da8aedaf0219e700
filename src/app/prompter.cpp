/*
 * Implements the shared dialog helpers once on the base class and the real Qt dialogs in
 * WidgetPrompter. warning, critical and information all go through the virtual ask, so a prompter
 * that overrides ask also captures these notices. default_prompter hands out one WidgetPrompter,
 * created on first use.
 */
#include "app/prompter.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QPushButton>
#include <QUrl>

#include <utility>
#include <vector>

namespace ombrine {

void Prompter::open_externally(const QString &path)
{
    // The path is turned into a local file URL before the desktop is asked to open it.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

Prompter::~Prompter() = default;

QString Prompter::choose(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
    const QList<Choice> &choices, const QString &default_label)
{
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    // By button, not by its text, which a desktop theme may dress with accelerators.
    std::vector<std::pair<const QAbstractButton *, QString>> labels;
    // When two choices share a label, the later one becomes the default.
    for (const Choice &choice : choices) {
        QPushButton *button = box.addButton(choice.label, choice.role);
        labels.emplace_back(button, choice.label);
        if (choice.label == default_label)
            box.setDefaultButton(button);
    }
    box.exec();
    // A box closed with no button, or with one not in the list, returns an empty text.
    for (const auto &[button, label] : labels)
        if (button == box.clickedButton())
            return label;
    return {};
}

void Prompter::warning(QWidget *parent, const QString &title, const QString &text)
{
    ask(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void Prompter::critical(QWidget *parent, const QString &title, const QString &text)
{
    ask(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void Prompter::information(QWidget *parent, const QString &title, const QString &text)
{
    ask(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

QMessageBox::StandardButton WidgetPrompter::ask(QWidget *parent, QMessageBox::Icon icon, const QString &title,
    const QString &text, QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(default_button);
    const int result = box.exec();
    // For standard buttons, exec() returns the StandardButton value of the button pressed, so the
    // cast gives the answer.
    return static_cast<QMessageBox::StandardButton>(result);
}

QString WidgetPrompter::save_file_name(
    QWidget *parent, const QString &title, const QString &proposed, const QString &filter)
{
    // The native check would ask about replacing the chosen name; the session asks
    // itself once it knows the name it will really write.
    return QFileDialog::getSaveFileName(parent, title, proposed, filter, nullptr, QFileDialog::DontConfirmOverwrite);
}

QString WidgetPrompter::open_file_name(
    QWidget *parent, const QString &title, const QString &directory, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, title, directory, filter);
}

int WidgetPrompter::run(QDialog &dialog)
{
    return dialog.exec();
}

Prompter &default_prompter()
{
    // Created on the first call and kept for the life of the process.
    static WidgetPrompter prompter;
    return prompter;
}

} // namespace ombrine
