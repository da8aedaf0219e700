#include "app/prompter.h"

#include <QDesktopServices>
#include <QUrl>

#include <QDialog>
#include <QFileDialog>

namespace ombrine {

void Prompter::open_externally(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

Prompter::~Prompter() = default;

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
    static WidgetPrompter prompter;
    return prompter;
}

} // namespace ombrine
