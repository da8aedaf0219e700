#pragma once

#include <QDialog>
#include <QString>

class QWidget;

namespace ombrine {

class HelpService;

// The help context of a widget: its own "help_context" property or that of its
// nearest ancestor (across windows) that has one; "welcome" otherwise.
QString context_for(const QWidget *widget);

// Gives `control` the help context and puts a small "?" button beside it that
// opens quick help. Returns the row to place in a form (the caller owns it).
QWidget *with_help(QWidget *control, HelpService &service, const QString &context_id);

// The small card behind a "?" button: title and summary, "Learn More" for the
// whole article. It carries the same help context, so F1 inside it agrees.
class QuickHelpDialog : public QDialog
{
    Q_OBJECT
public:
    QuickHelpDialog(HelpService &service, const QString &context_id, QWidget *parent = nullptr);
};

} // namespace ombrine
