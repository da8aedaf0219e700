#pragma once

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;

namespace ombrine {

class Prompter;
namespace reader {
class ReaderRepository;
}

// "Add Reader": an e-mail (required) and a name for the reader list.
class AddReaderDialog : public QDialog
{
    Q_OBJECT
public:
    AddReaderDialog(reader::ReaderRepository &readers, Prompter &prompter, QWidget *parent = nullptr);

    // The new reader's id once the dialog was accepted.
    const std::string &added() const { return m_added; }
    QLineEdit *email = nullptr;
    QLineEdit *name = nullptr;
    QPushButton *add = nullptr;

private:
    void submit();

    reader::ReaderRepository &m_readers;
    Prompter &m_prompter;
    std::string m_added;
};

} // namespace ombrine
