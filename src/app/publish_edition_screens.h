#pragma once

#include "app/publish_wizard_screen.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTabWidget;
class QTextBrowser;

namespace ombrine {

// The design of the reading edition with its live preview, and the preview
// of what readers will see.

class ReadEditionScreen : public WizardScreen
{
public:
    explicit ReadEditionScreen(PublishWizard &wizard, QWidget *parent = nullptr);
    void capture() override;

    // The settings the controls show.
    Json settings() const;

    QComboBox *theme = nullptr;
    QComboBox *alignment = nullptr;
    QComboBox *font = nullptr;
    QComboBox *number_style = nullptr;
    QCheckBox *show_number = nullptr;
    QCheckBox *show_title = nullptr;
    QComboBox *title_size = nullptr;
    QComboBox *spacing = nullptr;
    QComboBox *ornament = nullptr;
    QComboBox *first_paragraph = nullptr;
    QComboBox *scene_break = nullptr;
    QTextBrowser *preview = nullptr;

private:
    void show_settings(const Json &settings);
    void theme_chosen();
    void render();

    bool m_showing = false;
};

class PreviewScreen : public WizardScreen
{
public:
    explicit PreviewScreen(PublishWizard &wizard, QWidget *parent = nullptr);

    QTabWidget *tabs = nullptr;
    QLabel *cover = nullptr;
    QLabel *listing = nullptr; // title down to the price, one line each
    QLabel *about = nullptr;
    QLabel *content_information = nullptr;
    QTextBrowser *reading = nullptr;
};

// The settings a reading edition is drawn with: the chosen theme (Classic when
// none or unknown) overlaid with the saved values.
Json edition_settings(const Json &saved);

// Sets up `view` to show the live reading preview of `wizard`'s manuscript.
void show_reading_preview(QTextBrowser &view, const PublishWizard &wizard, const Json &settings);

} // namespace ombrine
