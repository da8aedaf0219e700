/*
 * Provides the application's help entry points: help content that is loaded lazily and shared by
 * every help window, one HelpCenter per parent widget, one bug report dialog, and an
 * application-wide F1 filter. F1 pressed inside the main window, and open_for_focus, both map the
 * focused widget to a context id through context_for and pass it to open. open picks the given
 * parent, the active modal widget or the main window, and reuses or creates the help window for
 * it.
 */
#include "help/help_service.h"

#include "help/bug_report_dialog.h"
#include "help/context_help.h"
#include "help/feedback_config.h"
#include "help/feedback_sender.h"
#include "help/help_center.h"
#include "help/help_content.h"
#include "help/submission_log.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSettings>

namespace ombrine {

HelpService::HelpService(QWidget *main_window, Options options)
    : QObject(main_window)
    , m_window(main_window)
    , m_options(std::move(options))
{
    // Installing the filter on the application lets F1 be seen for every widget before the widget
    // handles the key.
    qApp->installEventFilter(this);
}

HelpService::~HelpService()
{
    // Skipped when no application object exists anymore.
    if (qApp)
        qApp->removeEventFilter(this);
}

// Loaded only once; every HelpCenter receives the same shared pointer.
const HelpContent &HelpService::content()
{
    if (!m_content)
        m_content = std::make_shared<const HelpContent>(m_options.help_directory);
    return *m_content;
}

QString HelpService::draft_path() const
{
    return QDir(m_options.data_location).filePath(QStringLiteral("feedback/draft.json"));
}

HelpCenter *HelpService::open(const QString &id, QWidget *parent)
{
    // Called only to make sure m_content is loaded before it is handed to a new HelpCenter.
    content();
    if (!parent)
        parent = QApplication::activeModalWidget();
    if (!parent)
        parent = m_window;
    // A help window passed as the parent is reused directly. For any other parent, one window is
    // kept and is forgotten when the parent is destroyed; if the window itself is deleted, the
    // QPointer becomes null and a new one is created.
    HelpCenter *center = qobject_cast<HelpCenter *>(parent);
    if (!center) {
        QPointer<HelpCenter> &kept = m_centers[parent];
        if (!kept) {
            kept = new HelpCenter(
                m_content, [this] { report(); }, parent);
            connect(parent, &QObject::destroyed, this, [this, parent] { m_centers.erase(parent); });
        }
        center = kept;
    }
    // An empty id opens the home article.
    center->open_article(id.isEmpty() ? QString::fromLatin1(HOME_ARTICLE) : id);
    center->show();
    center->raise();
    center->activateWindow();
    // Typing after F1 searches.
    center->search->setFocus(Qt::OtherFocusReason);
    return center;
}

HelpCenter *HelpService::open_for_focus()
{
    QWidget *focused = QApplication::focusWidget();
    return open(context_for(focused ? focused : m_window), QApplication::activeWindow());
}

BugReportDialog *HelpService::report()
{
    // Created on the first request, using the theme from preferences and a sender whose log sits
    // next to the draft; later calls only bring the dialog forward.
    if (!m_report) {
        const auto [theme, night] = appearance();
        const QString draft = draft_path();
        auto *sender = new FeedbackSender(read_feedback_config(m_options.root), submission_log_path(draft));
        m_report = new BugReportDialog(m_window, theme, night, draft, sender, m_options.packaged);
        m_report->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_report->show();
    m_report->raise();
    m_report->activateWindow();
    return m_report;
}

QWidget *HelpService::field(QWidget *control, const QString &context_id)
{
    return with_help(control, *this, context_id);
}

// Reads the interface theme and night mode from the workspace preferences file, defaulting to
// System and false when they are absent.
std::pair<QString, bool> HelpService::appearance() const
{
    const QSettings preferences(
        QDir(m_options.data_location).filePath(QStringLiteral("workspace/preferences.ini")), QSettings::IniFormat);
    return { preferences.value(QStringLiteral("appearance/interface"), QStringLiteral("System")).toString(),
        preferences.value(QStringLiteral("appearance/night"), false).toBool() };
}

// Walks up the parent chain, so widgets in dialogs parented to the main window also count.
bool HelpService::belongs_to_window(const QWidget *widget) const
{
    for (const QWidget *each = widget; each; each = each->parentWidget())
        if (each == m_window)
            return true;
    return false;
}

// Plain F1 (the keypad modifier is ignored) is accepted and consumed on both ShortcutOverride and
// KeyPress, so no shortcut or widget handles it as well. Only a KeyPress that is not an
// auto-repeat opens help, so holding F1 opens it once.
bool HelpService::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    const auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !belongs_to_window(widget))
        return false;
    event->accept();
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
        QWidget *focused = QApplication::focusWidget();
        open(context_for(focused ? focused : widget), QApplication::activeWindow());
    }
    return true;
}

} // namespace ombrine
