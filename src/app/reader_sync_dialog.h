#pragma once

#include <QDialog>
#include <QTimer>

class QListWidget;
class QPushButton;

namespace ombrine {

class ReaderController;

// "Reader Sync": every snapshot delivery and author action with its state,
// the writer's actions that never reached the journal, and a retry.
class ReaderSyncDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int REFRESH_INTERVAL = 2000;
    // Item data: what the item stands for.
    static constexpr int KIND_ROLE = Qt::UserRole;
    static constexpr int ID_ROLE = Qt::UserRole + 1;

    ReaderSyncDialog(ReaderController &controller, QWidget *parent = nullptr);

    void reload();
    void retry();

    QListWidget *activity = nullptr;
    QPushButton *retry_button = nullptr;

private:
    ReaderController &m_controller;
    QTimer m_timer;
};

} // namespace ombrine
