#pragma once

#include "model/project.h"
#include "templates/user_templates.h"

#include <QDialog>
#include <QImage>
#include <QTimer>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListView;
class QPushButton;
class QStandardItemModel;
class QTabBar;

namespace ombrine {

class SerialWorker;
template <class T> class Task;

// "New Document": cards of the built-in and personal templates by category,
// each with a thumbnail of its first page. Personal templates are read on a
// worker, so the dialog opens at once; thumbnails are drawn as their cards
// come into view and kept while the dialog lives.
class TemplateGallery : public QDialog
{
    Q_OBJECT
public:
    struct Choice
    {
        std::string id; // built-in id or "user:" + UUID
        std::string name;
        bool personal = false;
        bool has_content = false;
    };

    static constexpr const char *EMPTY_PERSONAL_HINT = "No personal templates yet. Use File → Save as Template… to "
                                                       "create one from the current document.";

    explicit TemplateGallery(const QString &location, QWidget *window = nullptr);
    ~TemplateGallery() override;

    // The accepted card, or none.
    std::optional<Choice> selected_template() const;

    QTabBar *categories() const { return m_tabs; }
    QListView *cards() const { return m_cards; }
    QLabel *notice() const { return m_notice; }
    QPushButton *create_button() const { return m_create; }

    bool personal_templates_loaded() const { return m_user_loaded; }
    // Shows the card's category and selects it; false when there is no such card.
    bool select(const std::string &id);
    // Accepts only with a card selected.
    void accept() override;
    // The cached thumbnail, or a null image (the card is queued for drawing).
    QImage thumbnail(const std::string &id);
    bool thumbnails_pending() const { return !m_queue.empty(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Card
    {
        Choice choice;
        std::string description;
        std::string notice;
    };
    struct Listing
    {
        std::vector<UserTemplate> templates;
        std::map<std::string, Project> first_pages;
    };

    void show_category(int index);
    void selection_changed();
    void poll_listing();
    void draw_next_thumbnail();
    const Card *current_card() const;
    std::vector<Card> cards_of(const std::string &category) const;

    QString m_location;
    QTabBar *m_tabs = nullptr;
    QListView *m_cards = nullptr;
    QStandardItemModel *m_model = nullptr;
    QLabel *m_notice = nullptr;
    QPushButton *m_create = nullptr;
    std::vector<Card> m_shown;
    std::optional<Choice> m_accepted;

    std::unique_ptr<SerialWorker> m_worker;
    std::unique_ptr<Task<Listing>> m_listing;
    std::shared_ptr<std::atomic_bool> m_stop;
    QTimer m_poll;
    bool m_user_loaded = false;
    std::vector<UserTemplate> m_user_templates;
    std::map<std::string, Project> m_user_pages; // first pages, for thumbnails

    std::map<std::string, QImage> m_thumbnails;
    std::vector<std::string> m_queue;
    QTimer m_draw;
};

} // namespace ombrine
