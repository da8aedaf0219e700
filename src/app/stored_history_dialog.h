#pragma once

#include "history/history_store.h"

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace ombrine {

class Prompter;

// Every manuscript the history store holds versions of, with the means to
// remove one manuscript's history on purpose. Never touches manuscript files.
class StoredHistoryDialog : public QDialog
{
    Q_OBJECT
public:
    StoredHistoryDialog(std::vector<history::CatalogRow> rows, Prompter &prompter, QWidget *parent = nullptr);

    QListWidget *list = nullptr;
    QPushButton *delete_button = nullptr;
    QPushButton *close_button = nullptr;
    // Called with the document id once the writer has confirmed.
    std::function<void(const std::string &document)> forget;

    static QString entry_text(const history::CatalogRow &row);

private:
    void delete_selected();

    std::vector<history::CatalogRow> m_rows;
    Prompter &m_prompter;
};

} // namespace ombrine
