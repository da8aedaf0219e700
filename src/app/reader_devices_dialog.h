#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace ombrine {

class ReaderController;

// "Reader Devices": pairs a reader's device, lists the paired ones with
// Revoke, and lets the writer enable or stop the local connection.
class ReaderDevicesDialog : public QDialog
{
    Q_OBJECT
public:
    ReaderDevicesDialog(ReaderController &controller, QWidget *parent = nullptr);

    void reload_readers();
    void reload_devices();
    void pair();
    void add_reader();
    void toggle_connection();

    QPushButton *pair_button = nullptr;
    QComboBox *readers = nullptr;
    QLabel *no_readers = nullptr;
    QPushButton *add_reader_button = nullptr;
    QVBoxLayout *device_rows = nullptr;
    QLabel *no_devices = nullptr;
    QLabel *connection_title = nullptr;
    QLabel *connection_text = nullptr;
    QPushButton *connection_button = nullptr;

private:
    void show_connection(bool running);

    ReaderController &m_controller;
};

} // namespace ombrine
