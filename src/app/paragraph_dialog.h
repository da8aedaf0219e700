#pragma once

#include "app/form_dialog.h"
#include "common/json.h"

#include <QTextBlockFormat>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;

namespace ombrine {

class MainWindow;

// Indents, spacing and line height of the caret's paragraphs (or the whole
// manuscript), with the document's tab interval and widow control.
class ParagraphDialog : public FormDialog
{
    Q_OBJECT
public:
    ParagraphDialog(
        const QTextBlockFormat &format, const Json &settings, HelpService *help = nullptr, QWidget *parent = nullptr);

    // Only the values the writer changed, in the live document's pixels.
    QTextBlockFormat changes() const;
    bool whole_document() const;
    // A copy of the settings given with the tab interval and widow control.
    Json settings() const;

    QDoubleSpinBox *first_line = nullptr;
    QDoubleSpinBox *left = nullptr;
    QDoubleSpinBox *right = nullptr;
    QDoubleSpinBox *before = nullptr;
    QDoubleSpinBox *after = nullptr;
    QDoubleSpinBox *line_spacing = nullptr;
    QComboBox *scope = nullptr;
    QDoubleSpinBox *tab_interval = nullptr;
    QCheckBox *widow_control = nullptr;

private:
    Json m_settings;
};

void paragraph_dialog(MainWindow &window);

} // namespace ombrine
