#pragma once

#include "common/serial_worker.h"
#include "reader_integration/records.h"

#include <QDialog>
#include <QTimer>

#include <optional>
#include <vector>

class QButtonGroup;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace ombrine {

class ReaderController;

// "Push to Reader": what to send (step 1), then to whom (step 2). The
// snapshots are prepared on the controller's worker and handed to the bridge.
class PushToReaderDialog : public QDialog
{
    Q_OBJECT
public:
    PushToReaderDialog(ReaderController &controller, QWidget *parent = nullptr);

    QString push_type() const;
    void go_on();
    void push();
    void reload_readers();
    bool busy() const { return m_task.valid(); }

    QStackedWidget *steps = nullptr;
    QButtonGroup *types = nullptr;
    QLabel *message = nullptr;
    QLabel *recent_note = nullptr;
    QListWidget *readers = nullptr;
    QPushButton *select_all = nullptr;
    QPushButton *add_readers = nullptr;
    QPushButton *continue_button = nullptr;
    QPushButton *push_button = nullptr;

private:
    void poll();
    void finish(const std::vector<reader::Snapshot> &snapshots);

    ReaderController &m_controller;
    reader::PushPayload m_payload;
    bool m_has_selection = false;
    Task<std::vector<reader::Snapshot>> m_task;
    QTimer m_poll;
};

} // namespace ombrine
