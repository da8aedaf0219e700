#pragma once

#include "app/publish_wizard_screen.h"

#include "publishing/quality_check.h"

#include <QByteArray>
#include <QList>

#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;

namespace ombrine {

// The content categories in the order the writer sees them: (label, key).
struct ContentCategory
{
    const char *label;
    const char *key;
};
std::span<const ContentCategory> content_categories();

// Whether a stored check's fingerprint is the live manuscript's.
bool check_current(const Json &check, const QByteArray &fingerprint);

class ContentDeclarationScreen : public WizardScreen
{
public:
    explicit ContentDeclarationScreen(PublishWizard &wizard, QWidget *parent = nullptr);
    void capture() override;
    bool validate() override;

    void run_check();
    void view_in_manuscript();
    // Set when the screen closed to show the findings in the manuscript.
    bool review_requested() const { return m_review; }
    const Json &content_check() const { return m_check; }

    QList<QComboBox *> ratings;
    QPlainTextEdit *notes = nullptr;
    QPushButton *run = nullptr;
    QPushButton *view = nullptr;
    QLabel *result_text = nullptr;
    QCheckBox *confirmed = nullptr;

private:
    void render_result();
    bool current() const;
    QByteArray fingerprint() const;

    Json m_check = Json::object();
    mutable QByteArray m_fingerprint;
    mutable int m_fingerprint_revision = -1;
    bool m_review = false;
};

class QualityCheckScreen : public WizardScreen
{
public:
    explicit QualityCheckScreen(PublishWizard &wizard, QWidget *parent = nullptr);
    void capture() override;
    bool validate() override;

    void run_check();

    QLabel *summary = nullptr;
    QLabel *errors = nullptr;
    QLabel *warnings = nullptr;
    QLabel *suggestions = nullptr;
    QCheckBox *reviewed = nullptr;

private:
    std::optional<publishing::QualityReport> m_report;
    QByteArray m_fingerprint;
};

// What the cover screen says about a chosen picture.
struct CoverCheck
{
    bool valid = false;
    QString text;
    QString format; // "PNG" or "JPEG"
    int width = 0;
    int height = 0;
};
CoverCheck check_cover(const QByteArray &bytes, const QString &file_name);

// The address of the cover-design help, a setting with a default.
QString cover_design_address();

class CoverScreen : public WizardScreen
{
public:
    explicit CoverScreen(PublishWizard &wizard, QWidget *parent = nullptr);
    void capture() override;
    bool validate() override;

    void choose_cover();
    // Takes a picture as if chosen from `file_name`.
    void set_cover(const QByteArray &bytes, const QString &file_name);

    QLabel *preview = nullptr;
    QPushButton *choose = nullptr;
    QLabel *file_name = nullptr;
    QLabel *validation = nullptr;
    QCheckBox *rights = nullptr;
    QComboBox *ai_declaration = nullptr;
    QCheckBox *safety = nullptr;

private:
    void show_cover();

    QByteArray m_bytes;
    QString m_file_name;
    CoverCheck m_check;
};

} // namespace ombrine
