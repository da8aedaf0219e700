#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>

class QWidget;

namespace ombrine {

class BugReportDialog;
class HelpCenter;
class HelpContent;

// One per main window: opens help centers, F1 help for the focused control,
// quick help for form fields, and the problem report.
class HelpService : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString help_directory; // the installed assets/help
        QString root; // the application root, for feedback.json
        QString data_location; // the draft lives in feedback/ under it
        bool packaged = false;
    };

    HelpService(QWidget *main_window, Options options);
    ~HelpService() override;

    // Loaded on first use, so start-up never waits for the articles.
    const HelpContent &content();

    // Parent: the given one, else the active modal dialog, else the main window.
    HelpCenter *open(const QString &id = QStringLiteral("welcome"), QWidget *parent = nullptr);
    // "Ombrine Help": the article for the focused control.
    HelpCenter *open_for_focus();
    BugReportDialog *report();
    QWidget *field(QWidget *control, const QString &context_id);

    QString draft_path() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool belongs_to_window(const QWidget *widget) const;
    // The interface theme and night mode the appearance settings hold.
    std::pair<QString, bool> appearance() const;

    QWidget *m_window;
    Options m_options;
    std::shared_ptr<const HelpContent> m_content;
    std::map<const QWidget *, QPointer<HelpCenter>> m_centers;
    QPointer<BugReportDialog> m_report;
};

} // namespace ombrine
