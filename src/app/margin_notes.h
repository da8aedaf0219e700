#pragma once

#include "common/json.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <unordered_map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace ombrine {

class NoteCard;

// A note or row for the panel (not owned) and the viewport y of its passage,
// none when it has no place on the page.
using ShownNote = std::pair<const Json *, std::optional<double>>;

// The cards of the notes panel in one of two presentations: beside the page,
// level with their passages (margin mode), or all of them in a scrolling list
// (list mode). Refreshes arrive with every caret move and scroll, so cards are
// kept between them and only what changed is measured or rebuilt.
class MarginNotes : public QWidget
{
    Q_OBJECT
public:
    // Item data roles, the same in both modes.
    static constexpr int ID_ROLE = Qt::UserRole;
    static constexpr int TYPE_ROLE = Qt::UserRole + 1;
    static constexpr int STATUS_ROLE = Qt::UserRole + 2;

    MarginNotes(QCheckBox *show_all, QPushButton *previous, QPushButton *next, QWidget *parent = nullptr);
    ~MarginNotes() override;

    // Margin cards line up with this widget (the editor's viewport).
    void set_reference(QWidget *viewport) { m_reference = viewport; }
    // Notes in display order with the viewport y of their passages.
    void update_notes(const std::vector<ShownNote> &notes, bool show_all);
    // Moves the selection one note back (-1) or on (+1), as a list click.
    void navigate(int direction);
    void choose(const std::string &id, bool margin_mode);
    QListWidgetItem *currentItem() const;
    QListWidget *list() const { return m_list; }
    NoteCard *card(const std::string &id) const;
    bool all_mode() const { return m_all_mode; }
    const std::vector<std::string> &ordered_ids() const { return m_ordered; }

    std::optional<std::string> selected;

signals:
    void itemClicked(QListWidgetItem *item);
    void itemDoubleClicked(QListWidgetItem *item);
    void ownNoteDeleteRequested(const QString &id);
    void readerReplyRequested(const QString &id, const QString &text);
    void readerResolveRequested(const QString &id);
    void readerDismissRequested(const QString &id);
    void readerReopenRequested(const QString &id);
    void resized();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Margin
    {
        NoteCard *card = nullptr;
        std::unique_ptr<QListWidgetItem> item;
        int width = -1;
        QString caption;
        QString status;
        QByteArray replies;
        int height = 0;
    };

    NoteCard *make_card(QWidget *parent);
    void show_margin(const std::vector<ShownNote> &notes);
    void show_list(const std::vector<ShownNote> &notes);
    void size_list_cards();
    void list_click(const std::string &id);
    void double_click(const std::string &id, bool margin_mode);
    void check_only(const std::string &id);
    void update_buttons();
    int index_of_selected() const;

    QPointer<QWidget> m_reference;
    QCheckBox *m_show_all;
    QPushButton *m_previous;
    QPushButton *m_next;
    QListWidget *m_list;
    std::unordered_map<std::string, Margin> m_cards;
    std::map<std::string, QListWidgetItem *> m_all_items;
    std::map<std::string, NoteCard *> m_all_cards;
    std::vector<std::string> m_ordered;
    bool m_all_mode = false;
    std::optional<QByteArray> m_list_key;
    int m_list_width = -1;
};

} // namespace ombrine
