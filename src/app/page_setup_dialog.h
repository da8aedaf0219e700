#pragma once

#include "app/form_dialog.h"
#include "common/json.h"

#include <array>

class QComboBox;
class QDoubleSpinBox;

namespace ombrine {

class HelpService;
class MainWindow;

struct PagePreset
{
    const char *label;
    int width; // twips
    int height;
};

inline constexpr std::array<PagePreset, 5> PRESETS { { { "Letter — 8.5 × 11 in", 12240, 15840 },
    { "5 × 8 in", 7200, 11520 }, { "5.25 × 8 in", 7560, 11520 }, { "5.5 × 8.5 in", 7920, 12240 },
    { "6 × 9 in", 8640, 12960 } } };
inline constexpr std::array<PagePreset, 3> DOCUMENT_PRESETS { { { "Letter — 8.5 × 11 in", 12240, 15840 },
    { "A4 — 210 × 297 mm", 11906, 16838 }, { "Legal — 8.5 × 14 in", 12240, 20160 } } };

// Size, orientation and margins of a book ("Trim size", inside/outside and
// gutter) or a document ("Paper size" with "Custom…", left/right).
class PageSetupDialog : public FormDialog
{
    Q_OBJECT
public:
    PageSetupDialog(const Json &settings, bool book, HelpService *help = nullptr, QWidget *parent = nullptr);

    // A copy of the settings given with the dialog's values; a length the
    // writer left alone keeps its stored twips.
    Json settings() const;

    QComboBox *size = nullptr;
    QDoubleSpinBox *custom_width = nullptr; // documents only
    QDoubleSpinBox *custom_height = nullptr;
    QComboBox *orientation = nullptr;
    QDoubleSpinBox *top = nullptr;
    QDoubleSpinBox *bottom = nullptr;
    QDoubleSpinBox *inside = nullptr;
    QDoubleSpinBox *outside = nullptr;
    QDoubleSpinBox *gutter = nullptr; // books only

private:
    QDoubleSpinBox *length_box(double maximum_inches, double twips);
    void size_chosen();

    Json m_settings;
};

// Page ▸ "Page setup…" and the status bar's size and margin buttons.
void page_setup(MainWindow &window);

} // namespace ombrine
