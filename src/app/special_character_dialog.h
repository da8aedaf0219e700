#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ombrine {

class MainWindow;

// The groups of the character grid, in their menu order.
const std::vector<std::pair<QString, QStringList>> &special_character_groups();

// What of a typed or pasted text may reach the document: no control
// characters, line or paragraph separators, or lone surrogate halves.
QString insertable_text(const QString &text);

// A modeless-feeling modal picker: "Insert" hands the chosen value to
// `insert` and keeps the dialog open until "Close".
class SpecialCharacterDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int COLUMNS = 11;

    SpecialCharacterDialog(std::function<void(const QString &)> insert, QWidget *parent = nullptr);

    const QString &choice() const { return m_choice; }
    void choose(const QString &value);

    QComboBox *category = nullptr;
    QLineEdit *custom = nullptr;
    QLabel *preview = nullptr;
    QPushButton *insert_button = nullptr;
    QPushButton *close_button = nullptr;
    QWidget *grid_widget = nullptr;

private:
    void show_group(int index);
    void custom_edited(const QString &text);
    void insert_choice();

    std::function<void(const QString &)> m_insert;
    QGridLayout *m_grid = nullptr;
    QString m_choice;
};

void special_character_dialog(MainWindow &window);

} // namespace ombrine
