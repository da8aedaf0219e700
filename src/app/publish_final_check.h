#pragma once

#include "app/publish_wizard_screen.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

class QLabel;

namespace ombrine {

class OmbrineAccountClient;

// The last screen: whether the manuscript still matches its checks, a summary
// of every section and the button that publishes.
class FinalCheckScreen : public WizardScreen
{
public:
    explicit FinalCheckScreen(PublishWizard &wizard, QWidget *parent = nullptr);

    void publish();
    bool published() const { return m_published; }

    QLabel *introduction = nullptr;
    QLabel *integrity = nullptr;
    QLabel *locked = nullptr;
    QPushButton *rerun = nullptr;
    // The summary groups by title, their lines as shown.
    std::map<QString, QLabel *> groups;

private:
    bool m_published = false;
};

// Makes the client the upload runs on (on the upload's worker). The program
// uses the installed account settings; tests point it at a local service.
using PublishClientFactory = std::function<std::shared_ptr<OmbrineAccountClient>(const QString &data_location)>;
void set_publish_client_factory(PublishClientFactory factory);

} // namespace ombrine
