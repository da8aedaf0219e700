// Keeps a document session writing: edits, recovery checkpoints and saves in a
// loop, so a test can kill it at arbitrary moments and check what is on disk.
#include "app/document_session.h"
#include "app/prompter.h"
#include "editor/paged_editor.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextCursor>
#include <QThread>

#include <cstdio>

namespace {

// Answers every question with Discard and gives the fixed target path to every save dialog. It
// returns an empty name from every open dialog and 0 from every dialog run, so the session never
// waits for a person.
class FixedPrompter : public ombrine::Prompter
{
public:
    explicit FixedPrompter(QString target)
        : m_target(std::move(target))
    {
    }
    QMessageBox::StandardButton ask(QWidget *, QMessageBox::Icon, const QString &, const QString &,
        QMessageBox::StandardButtons, QMessageBox::StandardButton) override
    {
        return QMessageBox::Discard;
    }
    QString save_file_name(QWidget *, const QString &, const QString &, const QString &) override { return m_target; }
    QString open_file_name(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    int run(QDialog &) override { return 0; }

private:
    QString m_target;
};

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform lets the widgets be created with no display attached.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString directory = QString::fromLocal8Bit(argv[1]);
    const QString target = QDir(directory).filePath(QStringLiteral("stress.omd"));
    FixedPrompter prompter(target);
    ombrine::DocumentSession session(nullptr, directory, prompter, nullptr);
    // With the idle, maximum and poll timers stopped, storage work happens only when the loop
    // below asks for it.
    session.idle.stop();
    session.maximum.stop();
    session.poll.stop();
    // A file left by an earlier run is reopened and extended, and any result other than true ends
    // with exit code 3.
    if (QFileInfo::exists(target) && session.open_file(target) != std::optional<bool>(true))
        return 3;
    for (int cycle = 0;; ++cycle) {
        QTextCursor cursor(session.editor->document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        cursor.insertText(
            QStringLiteral("Cycle %1: the quick brown fox jumps over the lazy dog. ").arg(cycle).repeated(40));
        session.autosave();
        // Waits for the recovery checkpoint to finish by polling storage every millisecond until
        // nothing is pending.
        while (session.pending) {
            QThread::msleep(1);
            session.poll_storage();
        }
        // A full save runs on cycles 2, 5, 8 and so on, and a failed save ends with exit code 4.
        if (cycle % 3 == 2 && !session.save(false))
            return 4;
        // Flushing at once makes each cycle number visible to the reader of the output, even if
        // the process stops right after.
        std::printf("cycle %d\n", cycle);
        std::fflush(stdout);
    }
}
