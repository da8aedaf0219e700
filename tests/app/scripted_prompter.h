/*
 * A Prompter for tests that answers modal questions from queues the test fills beforehand and
 * records every title and text it is shown. Each call pops the front of its queue, so answers must
 * be queued in the order the code will ask. Once a queue is empty, a call falls back to the
 * default button, the default label, an empty file name or a rejected dialog. Dialogs are handed
 * to queued functions that can drive them and return their result.
 */
#pragma once

#include "app/prompter.h"

#include <QDialog>
#include <QStringList>

#include <deque>
#include <functional>

namespace ombrine::test {

// Answers modal questions from a script and records what was asked.
class ScriptedPrompter : public Prompter
{
public:
    std::deque<QMessageBox::StandardButton> answers;
    std::deque<QString> save_names;
    std::deque<QString> open_names;
    std::deque<std::function<int(QDialog &)>> dialogs;
    std::deque<QString> choices; // labels chosen by `choose`; the default when empty
    QStringList offered; // the labels of the last `choose`
    QStringList titles; // every question, box and dialog, in order
    QStringList texts;

    QMessageBox::StandardButton ask(QWidget *, QMessageBox::Icon, const QString &title, const QString &text,
        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button) override
    {
        titles << title;
        texts << text;
        // A box offering only Ok returns Ok without taking a queued answer, so informational
        // messages do not consume answers meant for later questions.
        if (buttons == QMessageBox::Ok)
            return QMessageBox::Ok;
        if (answers.empty())
            return default_button;
        const auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    QString choose(QWidget *, QMessageBox::Icon, const QString &title, const QString &text,
        const QList<Choice> &buttons, const QString &default_label) override
    {
        titles << title;
        texts << text;
        // Cleared on each call, so it holds only the last choice's labels.
        offered.clear();
        for (const Choice &button : buttons)
            offered << button.label;
        return choices.empty() ? default_label : take(choices);
    }
    // File dialogs record only the title; once the queue is empty they return an empty name.
    QString save_file_name(QWidget *, const QString &title, const QString &, const QString &) override
    {
        titles << title;
        return take(save_names);
    }
    QString open_file_name(QWidget *, const QString &title, const QString &, const QString &) override
    {
        titles << title;
        return take(open_names);
    }
    QStringList opened; // files handed to the desktop
    void open_externally(const QString &path) override { opened << path; }
    // The dialog's title is recorded before its handler runs, so dialogs show up in `titles` even
    // when no handler is queued.
    int run(QDialog &dialog) override
    {
        titles << dialog.windowTitle();
        if (dialogs.empty())
            return QDialog::Rejected;
        auto handler = dialogs.front();
        dialogs.pop_front();
        return handler(dialog);
    }

private:
    // Pops the front value, or returns an empty string once the queue is used up.
    static QString take(std::deque<QString> &queue)
    {
        if (queue.empty())
            return {};
        QString value = queue.front();
        queue.pop_front();
        return value;
    }
};

} // namespace ombrine::test
