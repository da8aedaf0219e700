/*
 * Lets the writer choose among recovery copies left by earlier sessions. from_earlier_sessions
 * first drops copies whose project is open in this session. The dialog lists the remaining
 * candidates one row each, in the same order, so a row number indexes m_candidates. Selecting a
 * row enables Recover only for a readable copy, and Open only when that copy also has a manual
 * file that exists on disk. Recover and Open end the dialog with the Recover or OpenManual code,
 * while Later rejects it.
 */
#include "app/recovery_dialog.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ombrine {

namespace {

QString manifest_text(const Project &project, const char *key)
{
    // A missing or non-string manifest value gives an empty string.
    const Json value = value_or(project.manifest, key, Json());
    return value.is_string() ? qstr(value.get<std::string>()) : QString();
}

} // namespace

std::vector<RecoveryCandidate> from_earlier_sessions(
    std::vector<RecoveryCandidate> candidates, const std::vector<std::string> &open_project_ids)
{
    // The vector is taken by value and filtered in place, so the caller's copy is untouched.
    // completeBaseName strips only the last suffix, so "dir/abc.ombrine" gives "abc". An
    // unreadable copy with no path gets an empty id.
    std::erase_if(candidates, [&open_project_ids](const RecoveryCandidate &candidate) {
        // An unreadable slot is known only by its file, named after the project.
        const std::string id = candidate.project ? manifest_text(*candidate.project, "projectId").toStdString()
                                                 : QFileInfo(candidate.manual_path).completeBaseName().toStdString();
        return std::find(open_project_ids.begin(), open_project_ids.end(), id) != open_project_ids.end();
    });
    return candidates;
}

RecoveryDialog::RecoveryDialog(const std::vector<RecoveryCandidate> &candidates, QWidget *parent)
    : QDialog(parent)
    , m_candidates(candidates)
{
    setWindowTitle(QStringLiteral("Recovery copies"));
    setModal(true);
    setMinimumWidth(560);
    resize(580, 360);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    auto *intro = new QLabel(QStringLiteral("Ombrine found recovery information from an earlier session. Choose a "
                                            "copy below, or choose Later to leave everything unchanged for now."));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    m_list = new QListWidget;
    m_list->setMinimumHeight(180);
    for (const RecoveryCandidate &candidate : candidates)
        m_list->addItem(row_text(candidate));
    layout->addWidget(m_list, 1);
    m_detail = new QLabel;
    m_detail->setWordWrap(true);
    layout->addWidget(m_detail);

    auto *row = new QHBoxLayout;
    m_recover = new QPushButton(QStringLiteral("Recover selected autosave"));
    m_open = new QPushButton(QStringLiteral("Open selected manual copy"));
    m_later = new QPushButton(QStringLiteral("Later"));
    // Auto-default is off, so focusing a button never makes it the default, and Enter does not
    // pick a recovery choice by accident.
    for (QPushButton *button : { m_recover, m_open, m_later }) {
        button->setMinimumHeight(32);
        button->setAutoDefault(false);
    }
    row->addWidget(m_recover);
    row->addWidget(m_open);
    row->addStretch(1);
    row->addWidget(m_later);
    layout->addLayout(row);

    connect(m_recover, &QPushButton::clicked, this, [this] { done(Recover); });
    connect(m_open, &QPushButton::clicked, this, [this] { done(OpenManual); });
    connect(m_later, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::currentRowChanged, this, &RecoveryDialog::selection_changed);
    // With no candidates the row stays -1, and the call below disables both actions.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    // Called directly for the empty list, where no currentRowChanged signal fires.
    selection_changed();
}

int RecoveryDialog::selected_row() const
{
    return m_list->currentRow();
}

QString RecoveryDialog::row_text(const RecoveryCandidate &candidate)
{
    // An unreadable candidate shows its file name, or "unknown copy" without one, followed by its
    // error on a second line.
    if (!candidate.project) {
        const QString name = candidate.manual_path.isEmpty() ? QStringLiteral("unknown copy")
                                                             : QFileInfo(candidate.manual_path).fileName();
        return QStringLiteral("Unreadable recovery data — ") + name + QLatin1Char('\n')
            + candidate.error.value_or(QString());
    }
    QString title = manifest_text(*candidate.project, "title");
    QString modified = manifest_text(*candidate.project, "modified");
    return (title.isEmpty() ? QStringLiteral("Untitled") : title) + QStringLiteral("\nAutosaved: ")
        + (modified.isEmpty() ? QStringLiteral("Unknown time") : modified) + QStringLiteral("\nManual file: ")
        + (candidate.manual_path.isEmpty() ? QStringLiteral("Never manually saved") : candidate.manual_path);
}

void RecoveryDialog::selection_changed()
{
    const int row = selected_row();
    const bool valid = row >= 0 && size_t(row) < m_candidates.size();
    const bool readable = valid && m_candidates[size_t(row)].project.has_value();
    m_recover->setEnabled(readable);
    // The file's existence is checked on each selection change, not when the dialog is built.
    m_open->setEnabled(readable && !m_candidates[size_t(row)].manual_path.isEmpty()
        && QFileInfo::exists(m_candidates[size_t(row)].manual_path));
    if (!valid)
        m_detail->clear();
    else if (!readable)
        m_detail->setText(QStringLiteral("This recovery copy could not be read. Ombrine has left it untouched."));
    else
        m_detail->setText(
            QStringLiteral("Recover opens the autosaved state. Open manual copy opens the last saved file instead."));
}

} // namespace ombrine
