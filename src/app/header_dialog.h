#pragma once

#include "app/form_dialog.h"
#include "common/json.h"

#include <QStringList>

#include <array>

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace ombrine {

class MainWindow;

// The six running texts, the page-number switch and the caret paragraph's
// suppression flags. The switch and the fields follow each other while the
// dialog is open, so what shows at OK is what is stored.
class HeaderDialog : public FormDialog
{
    Q_OBJECT
public:
    HeaderDialog(const Json &settings, bool book, bool suppress_header, bool suppress_footer,
        HelpService *help = nullptr, QWidget *parent = nullptr);

    QStringList texts() const;
    // A copy of the settings given with the texts and the first page number.
    Json settings() const;

    QCheckBox *page_numbers = nullptr;
    std::array<QLineEdit *, 6> fields {};
    QSpinBox *start = nullptr;
    QCheckBox *suppress_header = nullptr;
    QCheckBox *suppress_footer = nullptr;

private:
    void switch_toggled(bool on);
    void field_edited();

    Json m_settings;
};

void header_dialog(MainWindow &window);

// The checkable Page ▸ "Page Numbers" command.
void toggle_page_numbers(MainWindow &window, bool checked);

} // namespace ombrine
