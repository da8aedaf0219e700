#pragma once

#include "common/json.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ombrine {

class StyleEditor;
class StyleLibrary;

// What the style dialogs need from the window that opens them.
struct StyleDialogContext
{
    QWidget *parent = nullptr;
    // Runs a modal dialog and returns its result code.
    std::function<int(QDialog &)> run;
    std::function<void(const QString &title, const QString &text)> warn;
    // A yes/no question; true for yes.
    std::function<bool(const QString &title, const QString &text)> confirm;
    // Makes the dialog close as rejected when the session ends or is replaced.
    std::function<void(QDialog &)> bind;
    StyleEditor *editor = nullptr;
    StyleLibrary *library = nullptr;
    QStringList font_families;
    // After the registry or the library changed: the style controls follow.
    std::function<void()> styles_changed;
};

struct StyleName
{
    QString name; // trimmed
    bool personal = false; // "My Ombrine Styles" chosen
};

std::optional<StyleName> name_dialog(
    const StyleDialogContext &context, const QString &title, const QString &initial = {}, bool scope = true);

// "Modify Style — <name>": the definition with the entered values, or none.
std::optional<Json> edit_definition(const StyleDialogContext &context, const Json &definition);

// "Create Style from Selection"; a refusal is shown as "Create style".
void create(const StyleDialogContext &context);

// "Manage Styles" over the document's styles and the personal library.
void manage(const StyleDialogContext &context);

// The two tabs of edit_definition; public for tests and the dialog loop.
class StyleDefinitionDialog : public QDialog
{
    Q_OBJECT
public:
    StyleDefinitionDialog(const Json &definition, const QStringList &families, QWidget *parent = nullptr);

    // Why the entered values cannot be stored, or empty.
    QString problem() const;
    Json result_definition() const;

    QComboBox *font = nullptr;
    QDoubleSpinBox *size = nullptr;
    QCheckBox *bold = nullptr;
    QCheckBox *italic = nullptr;
    QCheckBox *underline = nullptr;
    QCheckBox *strike = nullptr;
    QLineEdit *color = nullptr;
    QLineEdit *highlight = nullptr;
    QComboBox *alignment = nullptr;
    QComboBox *spacing_mode = nullptr;
    QLabel *spacing_label = nullptr;
    QDoubleSpinBox *spacing = nullptr;
    QDoubleSpinBox *before = nullptr;
    QDoubleSpinBox *after = nullptr;
    QDoubleSpinBox *left = nullptr;
    QDoubleSpinBox *right = nullptr;
    QDoubleSpinBox *first_line = nullptr;
    QCheckBox *page_break = nullptr;
    QCheckBox *keep_next = nullptr;
    QCheckBox *keep_together = nullptr;
    QPushButton *save = nullptr;

private:
    void mode_changed(int mode);

    Json m_definition;
};

class ManageStylesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ManageStylesDialog(const StyleDialogContext &context);

    bool personal_scope() const;
    // Selected entry's id, empty for none.
    std::string selected_id() const;
    void refresh(const std::string &select = {});

    QComboBox *scope = nullptr;
    QListWidget *list = nullptr;
    QPushButton *modify = nullptr;
    QPushButton *rename = nullptr;
    QPushButton *duplicate = nullptr;
    QPushButton *remove = nullptr;
    QPushButton *save_to_library = nullptr;
    QPushButton *done = nullptr;

private:
    void enable_buttons();
    std::optional<Json> selected_definition() const;
    // Runs one action; a refusal is shown as "Styles" and the list follows.
    void act(const std::function<std::string()> &action);
    void modify_selected();
    void rename_selected();
    void duplicate_selected();
    void delete_selected();
    void save_selected();

    StyleDialogContext m_context;
    std::vector<Json> m_entries;
};

} // namespace ombrine
