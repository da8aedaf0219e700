/*
 * Attaches help contexts to widgets and opens small quick-help cards for them. with_help and
 * QuickHelpDialog both set the "help_context" property, and context_for walks up the parent chain
 * to read it, so F1 and the "?" button resolve to the same article id. A click on the "?" button
 * builds a QuickHelpDialog parented to the button's window, and that dialog passes "Learn More" to
 * HelpService::open. Both look the article up through service.content().get and show fallback text
 * when it returns null.
 */
#include "help/context_help.h"

#include "help/help_content.h"
#include "help/help_service.h"
#include "help/help_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ombrine {

QString context_for(const QWidget *widget)
{
    // parentWidget() also crosses into the owning window, so a dialog inherits its parent's
    // context. The first non-empty property wins, so an inner widget overrides its ancestors.
    for (const QWidget *each = widget; each; each = each->parentWidget()) {
        const QString context = each->property("help_context").toString();
        if (!context.isEmpty())
            return context;
    }
    // Reached when `widget` is null or when no widget in the chain carries a context.
    return QString::fromLatin1(HOME_ARTICLE);
}

QWidget *with_help(QWidget *control, HelpService &service, const QString &context_id)
{
    // Set on the control so that context_for on it, or on any child of it, yields this id.
    control->setProperty("help_context", context_id);
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Stretch factor 1 gives the spare width to the control and keeps the button narrow.
    layout->addWidget(control, 1);
    auto *button = new QToolButton;
    button->setText(QStringLiteral("?"));
    button->setMaximumWidth(32);
    // The button carries the context too, so F1 while it has focus matches the card it opens.
    button->setProperty("help_context", context_id);
    const HelpArticle *article = service.content().get(context_id);
    // An id with no article gives "Help about this setting".
    const QString about = QStringLiteral("Help about ") + (article ? article->title : QStringLiteral("this setting"));
    button->setAccessibleName(about);
    button->setToolTip(about + QStringLiteral(" (F1)"));
    layout->addWidget(button);
    // context_id is captured by value. Using the button as the context object ties the
    // connection's lifetime to the button.
    QObject::connect(button, &QToolButton::clicked, button, [&service, context_id, button] {
        auto *card = new QuickHelpDialog(service, context_id, button->window());
        // Every click creates a new card. WA_DeleteOnClose frees it when closed, so repeated
        // clicks do not pile up hidden dialogs.
        card->setAttribute(Qt::WA_DeleteOnClose);
        card->show();
        card->raise();
        card->activateWindow();
    });
    return row;
}

QuickHelpDialog::QuickHelpDialog(HelpService &service, const QString &context_id, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Quick Help — Ombrine"));
    // The same property with_help uses, so F1 pressed inside the card resolves to this topic.
    setProperty("help_context", context_id);
    resize(390, 200);
    setStyleSheet(QLatin1String(STYLE));
    const HelpArticle *article = service.content().get(context_id);
    auto *title = new QLabel(article ? article->title : QStringLiteral("This help topic is currently unavailable."));
    // Plain text keeps a title containing "<" from being read as markup. The summary below does
    // the same.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    if (article) {
        auto *summary = new QLabel(article->summary);
        summary->setTextFormat(Qt::PlainText);
        summary->setWordWrap(true);
        summary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        layout->addWidget(summary);
    }
    layout->addStretch(1);
    auto *learn = new QPushButton(QStringLiteral("Learn More"));
    auto *close_button = new QPushButton(QStringLiteral("Close"));
    // Close keeps auto-default, so Enter closes the card instead of opening the full article.
    learn->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(learn);
    buttons->addWidget(close_button);
    layout->addLayout(buttons);
    // The full article opens with this card as its parent.
    connect(learn, &QPushButton::clicked, this, [this, &service, context_id] { service.open(context_id, this); });
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);
}

} // namespace ombrine
