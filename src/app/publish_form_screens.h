/*
 * Declares four wizard screens built against a PublishWizard: author profile, work details,
 * pricing and rights. Each overrides WizardScreen's capture() and validate() and exposes its input
 * widgets as public pointers, null until the screen sets them, so other code can reach the widgets
 * directly. Three screens also keep a private handler for a combo box whose choice affects other
 * fields. A free function turns typed price text into an optional number.
 */
#pragma once

#include "app/publish_wizard_screen.h"

#include <QList>

#include <optional>

// Forward declarations are enough here because every widget member is held only by pointer, which
// keeps the Qt widget headers out of this header.
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;

namespace ombrine {

// The screens that are plain forms: who the author is, the work, its price
// and the rights.

class AuthorProfileScreen : public WizardScreen
{
public:
    explicit AuthorProfileScreen(PublishWizard &wizard, QWidget *parent = nullptr);
    void capture() override;
    bool validate() override;

    QLineEdit *name = nullptr;
    QPlainTextEdit *bio = nullptr;
    QLineEdit *website = nullptr;
};

class WorkDetailsScreen : public WizardScreen
{
public:
    explicit WorkDetailsScreen(PublishWizard &wizard, QWidget *parent = nullptr);
    void capture() override;
    bool validate() override;

    QComboBox *type = nullptr;
    QLineEdit *title = nullptr;
    QLineEdit *subtitle = nullptr;
    QLineEdit *author = nullptr;
    QLineEdit *series = nullptr;
    QLineEdit *series_number = nullptr;
    QPlainTextEdit *blurb = nullptr;
    QComboBox *genre = nullptr;
    QComboBox *subgenre = nullptr;
    QComboBox *age_range = nullptr;
    QComboBox *language = nullptr;
    QComboBox *editing_status = nullptr;
    QComboBox *ai_declaration = nullptr;
    QCheckBox *confirmed = nullptr;

private:
    void refill_subgenres();
};

// "$1,000.456" → 1000.46; nothing for unreadable or non-positive prices.
std::optional<double> normalised_price(const QString &typed);

class PricingScreen : public WizardScreen
{
public:
    explicit PricingScreen(PublishWizard &wizard, QWidget *parent = nullptr);
    void capture() override;
    bool validate() override;

    QComboBox *sale_type = nullptr;
    QLineEdit *price = nullptr;
    QComboBox *availability = nullptr;

private:
    void sale_type_changed();
};

class RightsScreen : public WizardScreen
{
public:
    explicit RightsScreen(PublishWizard &wizard, QWidget *parent = nullptr);
    void capture() override;
    bool validate() override;

    QComboBox *authority = nullptr;
    QComboBox *territory = nullptr;
    QGroupBox *territories_group = nullptr;
    // Unlike the other members this holds a variable number of checkboxes and starts empty rather
    // than null.
    QList<QCheckBox *> territories;
    QComboBox *prior_publication = nullptr;
    QCheckBox *authority_confirmed = nullptr;
    QCheckBox *license_confirmed = nullptr;
    QCheckBox *accuracy_confirmed = nullptr;

private:
    void territory_changed();
};

} // namespace ombrine
