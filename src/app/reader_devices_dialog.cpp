/*
 * Builds a modal dialog with three cards. The first picks a stored reader and starts pairing. The
 * second lists the bridge's paired devices, each with a Revoke button. The third starts or stops
 * the local connection. The constructor creates the widgets, wires the buttons to pair, add_reader
 * and toggle_connection, then fills the reader combo and the device list. Each combo item carries
 * a reader id as its data; pair hands that id to the bridge, and reload_readers and add_reader use
 * it to keep or move the selection. Device and connection state are read back from the
 * controller's setup bridge after each action instead of being cached here.
 */
#include "app/reader_devices_dialog.h"

#include "app/add_reader_dialog.h"
#include "app/author_dialog_style.h"
#include "app/main_window.h"
#include "app/prompter.h"
#include "app/reader_controller.h"
#include "app/reader_popup.h"
#include "app/reader_setup.h"
#include "common/errors.h"
#include "reader_integration/local_wifi_reader_transport.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace ombrine {

namespace {

// Plain label with its font made two points larger and bold; a 10 pt base font becomes 12 pt bold.
QLabel *heading(const QString &text, QWidget *parent)
{
    QLabel *label = plain_label(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() + 2);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Plain label marked as a subtitle, used for the explanatory lines and for both empty-state
// messages.
QLabel *note(const QString &text, QWidget *parent)
{
    QLabel *label = plain_label(text, parent);
    mark_subtitle(*label);
    return label;
}

} // namespace

// Widgets are created in display order: pairing card, paired-devices card, connection card, then
// the Close row. The signal connections and the first reloads come last, so every member pointer
// is set before any slot can run.
ReaderDevicesDialog::ReaderDevicesDialog(ReaderController &controller, QWidget *parent)
    : QDialog(parent)
    , m_controller(controller)
{
    setWindowTitle(QStringLiteral("Reader Devices — Ombrine"));
    setModal(true);
    resize(940, 700);
    setMinimumSize(780, 580);
    apply_reader_style(*this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(12);
    QLabel *title = plain_label(QStringLiteral("Reader Devices"), this);
    mark_title(*title);
    layout->addWidget(title);
    layout->addWidget(note(QStringLiteral("Pair and manage the devices that can receive your manuscripts and send "
                                          "feedback to Ombrine Write."),
        this));

    // reader_card hands back the card's inner layout through this pointer, which is why it starts
    // null and is used right after the call.
    QVBoxLayout *pair_layout = nullptr;
    QFrame *pair_card = reader_card(this, &pair_layout);
    auto *pair_head = new QHBoxLayout;
    auto *pair_texts = new QVBoxLayout;
    pair_texts->addWidget(heading(QStringLiteral("Pair a New Device"), pair_card));
    pair_texts->addWidget(note(QStringLiteral("Connect a device running Ombrine Read to receive manuscripts and "
                                              "return feedback directly to this computer."),
        pair_card));
    pair_head->addLayout(pair_texts, 1);
    pair_button = new QPushButton(QStringLiteral("Pair New Device"), pair_card);
    mark_primary(*pair_button);
    pair_head->addWidget(pair_button, 0, Qt::AlignTop);
    pair_layout->addLayout(pair_head);
    auto *choice = new QHBoxLayout;
    choice->addWidget(plain_label(QStringLiteral("Add to existing reader"), pair_card));
    // Each item shows the reader's name and stores the reader id as item data; pair reads that id
    // and reload_readers restores the selection by it.
    readers = new QComboBox(pair_card);
    readers->setAccessibleName(QStringLiteral("Add to existing reader"));
    readers->setMinimumWidth(280);
    choice->addWidget(readers, 1);
    add_reader_button = new QPushButton(QStringLiteral("Add Reader"), pair_card);
    choice->addWidget(add_reader_button);
    pair_layout->addLayout(choice);
    // Shown only while the combo is empty; reload_readers toggles it.
    no_readers = note(QStringLiteral("No readers have been added yet."), pair_card);
    pair_layout->addWidget(no_readers);
    layout->addWidget(pair_card);

    QVBoxLayout *devices_layout = nullptr;
    QFrame *devices_card = reader_card(this, &devices_layout);
    devices_layout->addWidget(heading(QStringLiteral("Paired Devices"), devices_card));
    devices_layout->addWidget(note(
        QStringLiteral("These devices can receive manuscripts and send feedback to this computer."), devices_card));
    auto *scroll = new QScrollArea(devices_card);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("deviceRows"));
    rows->setStyleSheet(QStringLiteral("QWidget#deviceRows { background: #ffffff; }"));
    // reload_devices empties and refills this layout. It sits inside a resizable scroll area, so a
    // long device list scrolls instead of growing the dialog.
    device_rows = new QVBoxLayout(rows);
    device_rows->setContentsMargins(0, 0, 0, 0);
    device_rows->setSpacing(6);
    scroll->setWidget(rows);
    devices_layout->addWidget(scroll, 1);
    no_devices
        = note(QStringLiteral("No paired devices yet. Choose a reader above and pair their Ombrine Read device."),
            devices_card);
    devices_layout->addWidget(no_devices);
    layout->addWidget(devices_card, 1);

    QVBoxLayout *connection_layout = nullptr;
    QFrame *connection_card = reader_card(this, &connection_layout);
    auto *connection_row = new QHBoxLayout;
    auto *connection_texts = new QVBoxLayout;
    // Title and text start empty and receive neutral wording below; show_connection replaces all
    // three texts after pair or toggle_connection.
    connection_title = heading(QString(), connection_card);
    connection_text = note(QString(), connection_card);
    connection_texts->addWidget(connection_title);
    connection_texts->addWidget(connection_text);
    connection_row->addLayout(connection_texts, 1);
    connection_button = new QPushButton(connection_card);
    connection_row->addWidget(connection_button, 0, Qt::AlignVCenter);
    connection_layout->addLayout(connection_row);
    layout->addWidget(connection_card);
    connection_title->setText(QStringLiteral("Local Reader connection"));
    connection_text->setText(
        QStringLiteral("Enable receiving so paired devices can return feedback to Ombrine Write."));
    // The button label follows whether the bridge is running when the dialog opens, so the first
    // click on it matches what toggle_connection will do.
    connection_button->setText(controller.setup().bridge()->running() ? QStringLiteral("Stop Connection")
                                                                      : QStringLiteral("Enable Connection"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(pair_button, &QPushButton::clicked, this, &ReaderDevicesDialog::pair);
    connect(add_reader_button, &QPushButton::clicked, this, &ReaderDevicesDialog::add_reader);
    connect(connection_button, &QPushButton::clicked, this, &ReaderDevicesDialog::toggle_connection);
    // Both lists are filled only after the connections exist, so the dialog opens already
    // populated.
    reload_readers();
    reload_devices();
}

// Remembers the selected reader id, refills the combo from the store, then reselects that id if it
// still exists; otherwise the first reader stays current, as adding the first item to an empty
// combo makes it current.
void ReaderDevicesDialog::reload_readers()
{
    // Read before clear(), because clearing drops the current index and its data.
    const QString chosen = readers->currentData().toString();
    readers->clear();
    try {
        for (const reader::ReaderEntry &entry : m_controller.store().readers()) {
            QString shown = QString::fromStdString(entry.name);
            // The email is appended only when it is non-empty and differs from the name: name N
            // with email E shows "N · E", and an email equal to N shows just "N".
            if (!entry.email.empty() && entry.email != entry.name)
                shown += QStringLiteral(" · ") + QString::fromStdString(entry.email);
            readers->addItem(shown, QString::fromStdString(entry.id));
        }
    } catch (const std::exception &failure) {
        reader_warning(m_controller.window().prompter(), this, QStringLiteral("Reader Devices"), error_text(failure));
    }
    if (const int index = readers->findData(chosen); index >= 0)
        readers->setCurrentIndex(index);
    // The empty note is visible exactly when no reader could be listed.
    no_readers->setVisible(readers->count() == 0);
}

// Rebuilds every device row from the bridge's current list, then adds a trailing stretch so rows
// stack at the top.
void ReaderDevicesDialog::reload_devices()
{
    // Drains the layout including the stretch from the previous call; the stretch item has no
    // widget, and deleting a null pointer does nothing.
    while (QLayoutItem *item = device_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    std::vector<reader::PairedDevice> devices;
    try {
        // If the bridge throws, devices stays empty, so only the empty-state note shows after the
        // warning.
        devices = m_controller.setup().bridge()->devices();
    } catch (const std::exception &failure) {
        reader_warning(m_controller.window().prompter(), this, QStringLiteral("Reader Devices"), error_text(failure));
    }
    for (const reader::PairedDevice &device : devices) {
        auto *row = new QFrame;
        row->setObjectName(QStringLiteral("deviceRow"));
        row->setStyleSheet(
            QStringLiteral("QFrame#deviceRow { border: 1px solid #ece6e0; border-radius: 8px; background: #fcfaf8; }"
                           "QFrame#deviceRow QLabel { border: none; background: transparent; }"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 12, 8);
        auto *texts = new QVBoxLayout;
        // Blank or whitespace-only device and reader names fall back to generic labels, so every
        // row shows readable text.
        const QString name = QString::fromStdString(device.name).trimmed();
        QLabel *title = plain_label(name.isEmpty() ? QStringLiteral("Ombrine Reader") : name, row);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        const QString reader_name = QString::fromStdString(device.reader_name).trimmed();
        texts->addWidget(title);
        texts->addWidget(plain_label(
            QStringLiteral("Ombrine Reader · ") + (reader_name.isEmpty() ? QStringLiteral("Reader") : reader_name),
            row));
        line->addLayout(texts, 1);
        QLabel *state = plain_label(QStringLiteral("Paired"), row);
        state->setObjectName(QStringLiteral("readerState"));
        line->addWidget(state);
        auto *revoke = new QPushButton(QStringLiteral("Revoke"), row);
        line->addWidget(revoke);
        // The id is copied out so the lambda owns it after the devices vector goes away at the end
        // of this call.
        const std::string id = device.id;
        connect(revoke, &QPushButton::clicked, this, [this, id] {
            try {
                m_controller.setup().bridge()->revoke(id);
            } catch (const std::exception &failure) {
                reader_warning(m_controller.window().prompter(), this, QStringLiteral("Unable to revoke device"),
                    error_text(failure));
            }
            // Queued because the Revoke button that emitted this click lives in a row that
            // reload_devices deletes; reloading directly would destroy the sender inside its own
            // handler. The reload also runs after a failed revoke, so the list always mirrors the
            // bridge.
            QMetaObject::invokeMethod(this, &ReaderDevicesDialog::reload_devices, Qt::QueuedConnection);
        });
        device_rows->addWidget(row);
    }
    device_rows->addStretch(1);
    no_devices->setVisible(devices.empty());
}

// Pairs a device to the selected reader. It starts pairing on the bridge, shows the address,
// fingerprint and code to the user, and cancels the pending pairing once that message returns. It
// then reloads the list so any device that paired in the meantime appears.
void ReaderDevicesDialog::pair()
{
    Prompter &prompter = m_controller.window().prompter();
    const QString reader_id = readers->currentData().toString();
    // An empty id means nothing is selected, which also covers an empty combo.
    if (reader_id.isEmpty()) {
        reader_warning(prompter, this, QStringLiteral("Choose a reader"),
            QStringLiteral("Add or select a reader before pairing a device."));
        return;
    }
    reader::LocalWifiReaderTransport &bridge = *m_controller.setup().bridge();
    reader::LocalWifiReaderTransport::PairingInfo info;
    try {
        // If pairing cannot start, the method returns before touching the connection card or the
        // device list.
        info = bridge.begin_pairing(reader_id.toStdString());
    } catch (const std::exception &failure) {
        reader_warning(prompter, this, QStringLiteral("Pairing unavailable"), error_text(failure));
        return;
    }
    // The card is refreshed from the bridge after begin_pairing, since the running state may
    // differ from what the card last showed.
    show_connection(bridge.running());
    QStringList lines { QStringLiteral("On the Reader phone choose Connect to Ombrine."),
        QStringLiteral("Choose this computer or enter an address below. Compare the full fingerprint before pairing."),
        QString(), info.name };
    // Every address the bridge reports gets its own line under the pairing name.
    lines += info.addresses;
    lines << QString() << QStringLiteral("TLS fingerprint:") << QString::fromStdString(info.fingerprint) << QString()
          << QStringLiteral("Pairing code: ") + QString::fromStdString(info.code) << QString()
          << QStringLiteral("Keep this dialog open until the phone confirms pairing.");
    // A non-empty discovery error only adds a hint to use the listed addresses; pairing still
    // proceeds.
    if (!info.discovery_error.isEmpty())
        lines << QStringLiteral("Discovery unavailable; use an address above.");
    reader_message(prompter, this, QStringLiteral("Pair Device · expires in five minutes"),
        lines.join(QLatin1Char('\n')), ReaderMessage::Mark::Information, true);
    // Runs after the message returns, so the pairing offer lasts only while that message is open.
    bridge.cancel_pairing();
    reload_devices();
    m_controller.refresh(true);
}

// Runs the add-reader dialog through the prompter. On acceptance it reloads the combo and selects
// the reader that was just added.
void ReaderDevicesDialog::add_reader()
{
    AddReaderDialog dialog(m_controller.store(), m_controller.window().prompter(), this);
    if (m_controller.window().prompter().run(dialog) != QDialog::Accepted)
        return;
    reload_readers();
    // reload_readers first restores the old selection; this lookup then moves it to the new
    // reader's id when that id is present.
    if (const int index = readers->findData(QString::fromStdString(dialog.added())); index >= 0)
        readers->setCurrentIndex(index);
}

// Sets the title, text and button label together for the given state, so the card never mixes
// wording from both states.
void ReaderDevicesDialog::show_connection(bool running)
{
    if (running) {
        connection_title->setText(QStringLiteral("Local Reader connection active"));
        connection_text->setText(QStringLiteral("Ombrine Write can receive feedback from paired devices."));
        connection_button->setText(QStringLiteral("Stop Connection"));
    } else {
        connection_title->setText(QStringLiteral("Local Reader connection stopped"));
        connection_text->setText(QStringLiteral("Enable receiving when you want paired devices to return feedback."));
        connection_button->setText(QStringLiteral("Enable Connection"));
    }
}

// Flips the local connection. Stopping records the preference as disabled, then stops the bridge.
// Starting records enabled and asks setup to update the bridge; a non-empty error string counts as
// failure, so the preference goes back to disabled and a warning is shown.
void ReaderDevicesDialog::toggle_connection()
{
    ReaderSetup &setup = m_controller.setup();
    if (setup.bridge()->running()) {
        setup.set_connection_enabled(false);
        setup.bridge()->stop();
        show_connection(false);
        return;
    }
    setup.set_connection_enabled(true);
    if (const QString error = setup.update_bridge(); !error.isEmpty()) {
        setup.set_connection_enabled(false);
        reader_warning(m_controller.window().prompter(), this, QStringLiteral("Connection unavailable"), error);
    }
    // The card follows the bridge's actual running state rather than the requested one, so a
    // failed start still reads as stopped.
    show_connection(setup.bridge()->running());
}

} // namespace ombrine
