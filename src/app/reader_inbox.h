#pragma once

#include "app/reader_inbox_model.h"

#include <QByteArray>
#include <QWidget>

#include <array>
#include <string>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;

namespace ombrine {

class ReaderController;
class SmoothWheelScroll;

// "Reader Feedback": every reader comment of the journal, by reader or by
// book, with filters, a preview and the way into the manuscript. The
// controller feeds it on every refresh; nothing is redrawn when nothing the
// window shows has changed.
class ReaderInbox : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ROW_HEIGHT = 82;
    static constexpr int HEADER_HEIGHT = 46;
    // Item data of the list.
    static constexpr int ID_ROLE = Qt::UserRole;
    static constexpr int HEADER_ROLE = Qt::UserRole + 1;
    static constexpr int INDEX_ROLE = Qt::UserRole + 2;

    explicit ReaderInbox(ReaderController &controller, QWidget *parent = nullptr);

    void set_notifications(const std::vector<reader::Notification> &notifications);
    // Re-derives from the last notifications even when unchanged.
    void render();
    std::string selected_id() const;
    void select(const std::string &id);
    const inbox::Item *selected_item() const;
    void mark_selected_read();
    void open_selected();

    inbox::View view() const;
    inbox::Filter filter() const;
    const std::vector<inbox::Item> &items() const { return m_items; }

    QLabel *unread_badge = nullptr;
    QPushButton *readers_view = nullptr;
    QPushButton *books_view = nullptr;
    QComboBox *reader_scope = nullptr;
    QComboBox *book_scope = nullptr;
    QLabel *scope_summary = nullptr;
    std::array<QPushButton *, 4> filters {};
    QListWidget *list = nullptr;
    QStackedWidget *detail = nullptr;
    QLabel *detail_book = nullptr;
    QLabel *detail_meta = nullptr;
    QLabel *detail_unread = nullptr;
    QLabel *detail_kind = nullptr;
    QLabel *detail_context_title = nullptr;
    QLabel *detail_context = nullptr;
    QLabel *detail_body = nullptr;
    QPushButton *mark_read_button = nullptr;
    QPushButton *open_button = nullptr;
    SmoothWheelScroll *scroll = nullptr;

private:
    void rebuild_scopes();
    void show_detail();

    ReaderController &m_controller;
    QByteArray m_identity;
    std::vector<reader::Notification> m_notifications;
    std::vector<inbox::Item> m_items;
    QButtonGroup *m_view_group = nullptr;
    QButtonGroup *m_filter_group = nullptr;
    bool m_rendering = false;
};

} // namespace ombrine
