#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSplitter;
class QTextBrowser;
class QUrl;

namespace ombrine {

class HelpContent;

// The offline help window: categories, matching articles and the article, with
// Back, Home and search. Articles are shown as escaped text; only links inside
// the help are followed.
class HelpCenter : public QDialog
{
    Q_OBJECT
public:
    static constexpr const char *LINK_PREFIX = "ombrine://help/";

    HelpCenter(std::shared_ptr<const HelpContent> content, std::function<void()> report, QWidget *parent = nullptr);

    // Clears the search, lists everything and shows the article.
    void open_article(const QString &id);
    // Shows an article (or context id), remembering the one shown before.
    void display(const QString &id);
    void go_back();

    QString current_article() const { return m_current; }

    QPushButton *back_button = nullptr;
    QPushButton *home_button = nullptr;
    QLineEdit *search = nullptr;
    QListWidget *categories = nullptr;
    QListWidget *results = nullptr;
    QTextBrowser *article = nullptr;
    QLabel *status = nullptr;
    QSplitter *panes = nullptr;

private:
    void build_categories();
    void list_matches(bool show_first);
    void follow(const QUrl &link);
    void show_article(const QString &id);
    void select_listed(const QString &id);
    QString chosen_category() const;

    std::shared_ptr<const HelpContent> m_content;
    std::vector<QString> m_history;
    QString m_current;
};

} // namespace ombrine
