// The formatter's six pages and the forms that write its metadata.

#include "app/formatter_window.h"

#include "app/form_dialog.h"
#include "app/formatter_canvas.h"
#include "app/main_window.h"
#include "app/plain_label.h"
#include "common/ids.h"
#include "publishing/book_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace ombrine {
namespace {

// One row of the Front Matter form. key names the entry saved under "frontFields", label is shown
// beside the control, and multiline picks a text box over a single line.
struct FrontField
{
    const char *key;
    const char *label;
    bool multiline;
};
// The order here is the order of the rows in the form; the keys are the JSON names that save_front
// writes and fill_controls reads back.
constexpr std::array<FrontField, 11> FRONT_FIELDS { {
    { "imprint", "Publisher / imprint (optional)", false },
    { "year", "Copyright year", false },
    { "holder", "Copyright holder", false },
    { "isbn", "ISBN (optional)", false },
    { "edition", "Edition statement", false },
    { "website", "Website (optional)", false },
    { "credits", "Credits (optional)", true },
    { "dedication", "Dedication text", true },
    { "epigraph", "Epigraph and attribution", true },
    { "alsoBy", "Also By titles", true },
    { "custom", "Additional front matter", true },
} };

// Maximum height in pixels of each multi-line front-matter box.
constexpr int MULTILINE_HEIGHT = 85;

// Every text this window shows may come from the manuscript.
QLabel *heading_label(const QString &text)
{
    QLabel *label = wrapped_plain_label(text);
    QFont font = label->font();
    font.setBold(true);
    // Headings are the wrapped plain label made bold and 15% larger than the default font.
    font.setPointSizeF(font.pointSizeF() * 1.15);
    label->setFont(font);
    return label;
}

QPushButton *button(const QString &text, bool enabled = true)
{
    auto *made = new QPushButton(text);
    // Not auto-default, so a focused button does not become the default action of the window.
    made->setAutoDefault(false);
    made->setEnabled(enabled);
    return made;
}

// A scrolling page whose contents are laid out by the returned layout.
std::pair<QScrollArea *, QVBoxLayout *> scrolling_page()
{
    auto *scroll = new QScrollArea;
    // A resizable inner widget follows the viewport width, so wrapped labels reflow instead of
    // scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    auto *layout = new QVBoxLayout(inner);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(10);
    scroll->setWidget(inner);
    // The scroll area owns the inner widget; callers add their content to the returned layout.
    return { scroll, layout };
}

QHBoxLayout *button_row(std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    for (QPushButton *each : buttons)
        row->addWidget(each);
    // The trailing stretch keeps the buttons packed to the left.
    row->addStretch(1);
    return row;
}

QComboBox *choices(std::initializer_list<std::pair<QString, QVariant>> items)
{
    auto *box = new QComboBox;
    for (const auto &[text, data] : items)
        box->addItem(text, data);
    return box;
}

QString text_value(const Json &object, const char *key)
{
    // A missing key falls back to an empty string, and a non-string value such as a number or null
    // also gives an empty string.
    const Json value = value_or(object, key, Json(""));
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

void select_data(QComboBox *box, const QVariant &data)
{
    // findData returns -1 when no item matches, which clears the selection. save_setup then leaves
    // the stored value for that key untouched.
    box->setCurrentIndex(box->findData(data));
}

} // namespace

QWidget *FormatterWindow::build_preparation()
{
    auto [page, layout] = scrolling_page();
    layout->addWidget(heading_label(QStringLiteral("Before Ombrine formats your book")));
    layout->addWidget(wrapped_plain_label(QStringLiteral(
        "Ombrine needs consistent chapter and scene-break markers to understand your novel. Preflight reviews the "
        "entire manuscript, including all structural warnings.")));
    layout->addWidget(wrapped_plain_label(QStringLiteral(
        "Chapter headings\nUse THREE blank lines before and THREE blank lines after each heading. Examples: Chapter "
        "1, Chapter One, Chapter Twelve, Prologue, Epilogue, Introduction, Afterword, Acknowledgments. Custom titles "
        "can be recognized by this blank-line structure.")));
    layout->addWidget(wrapped_plain_label(QStringLiteral(
        "Scene breaks\nUse TWO blank lines, then a single * on its own line, then TWO blank lines. The * marks a "
        "scene change; Ombrine gives it a publishing treatment. Existing Ombrine semantic scene breaks are also "
        "recognized.")));
    layout->addWidget(wrapped_plain_label(QStringLiteral(
        "This release previews Chapter One with real derived page layout. Automatic dictionary hyphenation, "
        "front-matter page rendering and publishing-file export are future work.")));
    review_manuscript = button(QStringLiteral("Review Manuscript"));
    proceed = button(QStringLiteral("Proceed to Preflight"));
    // false means the editor is shown without moving its cursor to any issue.
    connect(review_manuscript, &QPushButton::clicked, this, [this] { go_to_manuscript(false); });
    // run_preflight disables this button while a parse is running.
    connect(proceed, &QPushButton::clicked, this, &FormatterWindow::run_preflight);
    layout->addLayout(button_row({ review_manuscript, proceed }));
    layout->addStretch(1);
    return page;
}

QWidget *FormatterWindow::build_review()
{
    auto [page, layout] = scrolling_page();
    // show_issues replaces this text with the count of open items.
    summary = wrapped_plain_label(QStringLiteral("Run preflight to review the manuscript."));
    layout->addWidget(summary);
    issues = new QTreeWidget;
    issues->setHeaderLabels({ QStringLiteral("Severity"), QStringLiteral("Location"), QStringLiteral("Review item") });
    issues->setRootIsDecorated(false);
    issues->setUniformRowHeights(true);
    issues->setColumnWidth(0, 95);
    issues->setColumnWidth(1, 180);
    issues->setMinimumHeight(240);
    issues->setAccessibleName(QStringLiteral("Manuscript review items"));
    // show_issues blocks this signal while it rebuilds the tree and then calls issue_selected once
    // itself.
    connect(issues, &QTreeWidget::currentItemChanged, this, [this] { issue_selected(); });
    layout->addWidget(issues, 1);
    detail = wrapped_plain_label(QStringLiteral("Select an item to read its explanation."));
    layout->addWidget(detail);
    go_to = button(QStringLiteral("Go to Manuscript"));
    // Starts disabled; issue_selected enables it only for an issue whose intentional_allowed is
    // set.
    intentional = button(QStringLiteral("Mark as intentional"), false);
    rerun = button(QStringLiteral("Rerun Preflight"));
    connect(go_to, &QPushButton::clicked, this, [this] { go_to_manuscript(true); });
    connect(intentional, &QPushButton::clicked, this, &FormatterWindow::toggle_intentional);
    connect(rerun, &QPushButton::clicked, this, &FormatterWindow::run_preflight);
    layout->addLayout(button_row({ go_to, intentional, rerun }));
    // finish_preflight enables this only when the parsed book is not blocked.
    continue_setup = button(QStringLiteral("Continue to Book Setup"), false);
    connect(continue_setup, &QPushButton::clicked, this, [this] { tabs->setCurrentIndex(SETUP); });
    layout->addLayout(button_row({ continue_setup }));
    return page;
}

QWidget *FormatterWindow::build_setup()
{
    auto [page, layout] = scrolling_page();
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setVerticalSpacing(14);
    HelpService *help = m_window.help_service;
    // Each setup row puts a grey explanation above its control and names the control for assistive
    // technology. The lambda captures form and help by reference, and is called only inside this
    // function.
    const auto row = [&](const QString &label, const QString &explanation, QWidget *control, const QString &topic) {
        control->setAccessibleName(label);
        auto *cell = new QWidget;
        auto *column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        QLabel *explained = wrapped_plain_label(explanation);
        explained->setStyleSheet(QStringLiteral("color: #5a5f58;"));
        column->addWidget(explained);
        // help may be null; help_field then sets only the help context and returns the control
        // unwrapped.
        column->addWidget(topic.isEmpty() ? control : help_field(control, help, topic));
        form->addRow(label, cell);
    };
    title = new QLineEdit;
    author = new QLineEdit;
    // The shown text gives the dimensions, while the stored data is the compact key, e.g. "6x9".
    trim = choices({ { QStringLiteral("5.5 \u00d7 8.5 inches"), QStringLiteral("5.5x8.5") },
        { QStringLiteral("6 \u00d7 9 inches"), QStringLiteral("6x9") } });
    body_font = choices({ { QStringLiteral("Garamond (EB Garamond)"), QStringLiteral("EB Garamond") } });
    // Sizes carry double data; save_setup stores whole values such as 12.0 as integers.
    body_size = choices({ { QStringLiteral("11 pt"), 11.0 }, { QStringLiteral("11.5 pt"), 11.5 },
        { QStringLiteral("12 pt"), 12.0 }, { QStringLiteral("12.5 pt"), 12.5 }, { QStringLiteral("13 pt"), 13.0 } });
    chapter_style = choices({ { QStringLiteral("Classic"), QStringLiteral("classic") } });
    row(QStringLiteral("Book title"), QStringLiteral("Used for the title page, publishing metadata, and running head."),
        title, {});
    row(QStringLiteral("Author name"), QStringLiteral("Used for publishing metadata and the alternating running head."),
        author, {});
    row(QStringLiteral("Trim size"),
        QStringLiteral("The finished physical size of each printed page. Ombrine chooses the margins and binding "
                       "allowance."),
        trim, QStringLiteral("formatter.trim_size"));
    // The explanation ends with the description of the first entry in BOOK_FONTS.
    row(QStringLiteral("Body font"),
        QStringLiteral("The typeface used for your novel. ") + QString::fromUtf8(publishing::BOOK_FONTS[0].description),
        body_font, QStringLiteral("formatter.body_font"));
    row(QStringLiteral("Body size"),
        QStringLiteral("The size of the main reading text, in points. 12 pt is the professional default."), body_size,
        QStringLiteral("formatter.font_size"));
    row(QStringLiteral("Chapter style"),
        QStringLiteral("Classic visual design. Professional chapter-start rules are applied automatically."),
        chapter_style, QStringLiteral("formatter.chapter_opening"));
    layout->addLayout(form);
    // Text fields save when editing finishes, not on every keystroke.
    for (QLineEdit *edit : { title, author })
        connect(edit, &QLineEdit::editingFinished, this, &FormatterWindow::save_setup);
    // Combo boxes save on each index change; fill_controls sets m_loading so its own changes do
    // not save.
    for (QComboBox *box : { trim, body_font, body_size, chapter_style })
        connect(box, &QComboBox::currentIndexChanged, this, &FormatterWindow::save_setup);
    continue_front = button(QStringLiteral("Continue to Front Matter"));
    // Saves once more before switching, so the Front Matter tab and the editions see the current
    // setup.
    connect(continue_front, &QPushButton::clicked, this, [this] {
        save_setup();
        tabs->setCurrentIndex(FRONT);
    });
    layout->addLayout(button_row({ continue_front }));
    layout->addStretch(1);
    return page;
}

QWidget *FormatterWindow::build_front()
{
    auto [page, layout] = scrolling_page();
    layout->addWidget(wrapped_plain_label(QStringLiteral(
        "Choose optional front-matter pages. These details are saved with the edition. Arranged front-matter page "
        "previews are not available in Phase 1. Title pages use the book title and author from Book Setup.")));
    // One checkbox per FRONT_KINDS entry in the same order; fill_controls and save_front both rely
    // on front_kinds[i] matching FRONT_KINDS[i].
    for (const char *kind : publishing::FRONT_KINDS) {
        auto *check = new QCheckBox(QString::fromUtf8(kind));
        connect(check, &QCheckBox::toggled, this, &FormatterWindow::save_front);
        front_kinds.push_back(check);
        layout->addWidget(check);
    }
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    for (const FrontField &field : FRONT_FIELDS) {
        QWidget *control = nullptr;
        if (field.multiline) {
            auto *edit = new QPlainTextEdit;
            edit->setMaximumHeight(MULTILINE_HEIGHT);
            // Tab moves focus onward instead of inserting a tab character.
            edit->setTabChangesFocus(true);
            // Front-matter text saves on every change, unlike the setup line edits.
            connect(edit, &QPlainTextEdit::textChanged, this, &FormatterWindow::save_front);
            control = edit;
        } else {
            auto *edit = new QLineEdit;
            connect(edit, &QLineEdit::textChanged, this, &FormatterWindow::save_front);
            control = edit;
        }
        control->setAccessibleName(QString::fromUtf8(field.label));
        // Controls are keyed by their JSON key; fill_controls and save_front walk this map to read
        // and write them.
        front_fields[field.key] = control;
        form->addRow(QString::fromUtf8(field.label), control);
    }
    layout->addLayout(form);
    create_button = button(QStringLiteral("Create Publishing Edition and Preview Chapter One"));
    // create_edition saves setup and front matter itself before it makes the edition.
    connect(create_button, &QPushButton::clicked, this, &FormatterWindow::create_edition);
    layout->addLayout(button_row({ create_button }));
    layout->addStretch(1);
    return page;
}

QWidget *FormatterWindow::build_editions()
{
    auto [page, layout] = scrolling_page();
    layout->addWidget(wrapped_plain_label(QStringLiteral(
        "One manuscript can hold multiple publishing editions. Select an edition to rebuild its chapter preview. "
        "Existing flags and local overrides stay attached to their source identities.")));
    editions = new QListWidget;
    editions->setAccessibleName(QStringLiteral("Publishing editions"));
    editions->setMinimumHeight(160);
    layout->addWidget(editions, 1);
    update_button = button(QStringLiteral("Update Edition / Preview Chapter One"));
    copy_button = button(QStringLiteral("Use selected edition\u2019s setup for a new edition"));
    // This button is created disabled and never enabled.
    create_files = button(QStringLiteral("Create Publishing Files \u2014 future release"), false);
    connect(update_button, &QPushButton::clicked, this, &FormatterWindow::update_edition);
    connect(copy_button, &QPushButton::clicked, this, &FormatterWindow::copy_setup);
    layout->addLayout(button_row({ update_button, copy_button }));
    layout->addLayout(button_row({ create_files }));
    return page;
}

QWidget *FormatterWindow::build_preview_tab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 10, 12, 10);
    note_line = wrapped_plain_label(
        QStringLiteral("Chapter preview \u00b7 automatic hyphenation and front-matter pages are not yet available."));
    layout->addWidget(note_line);
    previous = button(QStringLiteral("Previous Page"));
    page_label = plain_label(QString());
    next = button(QStringLiteral("Next Page"));
    zoom = new QSpinBox;
    // These bounds are the zooms the canvas can receive, since valueChanged feeds set_zoom
    // directly.
    zoom->setRange(40, 150);
    zoom->setValue(100);
    zoom->setSuffix(QStringLiteral(" %"));
    zoom->setAccessibleName(QStringLiteral("Zoom"));
    auto *navigation = new QHBoxLayout;
    navigation->addWidget(previous);
    navigation->addWidget(page_label);
    navigation->addWidget(next);
    navigation->addStretch(1);
    navigation->addWidget(new QLabel(QStringLiteral("Zoom")));
    navigation->addWidget(zoom);
    layout->addLayout(navigation);
    // show_page clamps its argument, so stepping before page 0 or past the last page stays in
    // range.
    connect(previous, &QPushButton::clicked, this, [this] { show_page(m_page - 1); });
    connect(next, &QPushButton::clicked, this, [this] { show_page(m_page + 1); });

    canvas = new FormatterCanvas;
    auto *scroll = new QScrollArea;
    // The canvas is centred while it is smaller than the viewport.
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setWidget(canvas);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: #d9d9d9; } QScrollArea > QWidget > QWidget { "
                                         "background: #d9d9d9; }"));
    layout->addWidget(scroll, 1);
    connect(zoom, &QSpinBox::valueChanged, canvas, &FormatterCanvas::set_zoom);

    sources = new QListWidget;
    sources->setAccessibleName(QStringLiteral("Source paragraph on this page"));
    // One row per source element on the shown page, filled by show_page.
    sources->setMaximumHeight(110);
    layout->addWidget(sources);
    flag = button(QStringLiteral("Flag Location"));
    indent = button(QStringLiteral("Indent Paragraph"));
    restore = button(QStringLiteral("Restore Paragraph Default"));
    swap = button(QStringLiteral("Swap Running Heads"));
    connect(flag, &QPushButton::clicked, this, &FormatterWindow::flag_location);
    // Indent sets a local override; Restore passes false, which set_indent turns into a null
    // override.
    connect(indent, &QPushButton::clicked, this, [this] { set_indent(true); });
    connect(restore, &QPushButton::clicked, this, [this] { set_indent(false); });
    connect(swap, &QPushButton::clicked, this, &FormatterWindow::swap_running_heads);
    layout->addLayout(button_row({ flag, indent, restore, swap }));
    flags = new QListWidget;
    flags->setAccessibleName(QStringLiteral("Review flags"));
    flags->setMaximumHeight(85);
    layout->addWidget(flags);
    resolve = button(QStringLiteral("Resolve / Reopen Selected Flag"));
    // Row order in the flags list matches the edition's reviewFlags array, which toggle_flag
    // indexes by row.
    connect(resolve, &QPushButton::clicked, this, &FormatterWindow::toggle_flag);
    layout->addLayout(button_row({ resolve }));
    return page;
}

void FormatterWindow::fill_controls()
{
    // m_loading makes save_setup and save_front ignore the signals that the setText and setChecked
    // calls below emit.
    m_loading = true;
    const Json setup = value_or(m_meta, "setup", Json::object());
    title->setText(text_value(setup, "title"));
    author->setText(text_value(setup, "author"));
    select_data(trim, text_value(setup, "trim"));
    select_data(body_font, text_value(setup, "font"));
    const Json points = value_or(setup, "size", Json());
    // A stored 12 read as a double matches the 12.0 item; a non-number gives an invalid variant,
    // which selects nothing.
    select_data(body_size, points.is_number() ? QVariant(points.get<double>()) : QVariant());
    select_data(chapter_style, text_value(setup, "chapterStyle"));
    const Json fields = value_or(m_meta, "frontFields", Json::object());
    for (const auto &[key, control] : front_fields) {
        // When "frontFields" is not an object, every front-matter field is cleared.
        const QString text = fields.is_object() ? text_value(fields, key.c_str()) : QString();
        if (auto *line = qobject_cast<QLineEdit *>(control))
            line->setText(text);
        else if (auto *box = qobject_cast<QPlainTextEdit *>(control))
            box->setPlainText(text);
    }
    const Json front = value_or(m_meta, "frontMatter", Json::array());
    // For each kind, the last matching record's "enabled" decides the box; with no record the box
    // is unchecked.
    for (std::size_t i = 0; i < front_kinds.size(); ++i) {
        bool enabled = false;
        for (const Json &record : front)
            if (record.is_object() && value_or(record, "kind", Json()) == Json(publishing::FRONT_KINDS[i]))
                enabled = value_or(record, "enabled", Json(false)) == Json(true);
        front_kinds[i]->setChecked(enabled);
    }
    m_loading = false;
}

void FormatterWindow::save_setup()
{
    if (m_loading)
        return;
    // operator[] creates the "setup" object if m_meta has none.
    Json &setup = m_meta["setup"];
    setup["title"] = title->text().toStdString();
    setup["author"] = author->text().toStdString();
    // A stored value no choice shows is kept as it is; creating an edition
    // says what is wrong with it.
    const std::pair<QComboBox *, const char *> keyed[]
        = { { trim, "trim" }, { body_font, "font" }, { chapter_style, "chapterStyle" } };
    for (const auto &[box, key] : keyed)
        if (box->currentIndex() >= 0)
            setup[key] = box->currentData().toString().toStdString();
    // With no size selected, any stored size is kept, by the same rule as the keyed boxes above.
    if (body_size->currentIndex() >= 0) {
        const double points = body_size->currentData().toDouble();
        // 12.0 is written as the integer 12, while 11.5 stays a double.
        setup["size"] = points == std::floor(points) ? Json(int(points)) : Json(points);
    }
    save();
}

void FormatterWindow::save_front()
{
    if (m_loading)
        return;
    // The fields object is rebuilt in full from every control on each save.
    Json fields = Json::object();
    for (const auto &[key, control] : front_fields) {
        if (auto *line = qobject_cast<QLineEdit *>(control))
            fields[key] = line->text().toStdString();
        else if (auto *box = qobject_cast<QPlainTextEdit *>(control))
            fields[key] = box->toPlainText().toStdString();
    }
    // Earlier records supply stable ids, so flags or editions that name a front-matter record keep
    // pointing at it.
    const Json previous = value_or(m_meta, "frontMatter", Json::array());
    Json front = Json::array();
    // A record is written for every kind, checked or not, with its state held in "enabled".
    for (std::size_t i = 0; i < publishing::FRONT_KINDS.size(); ++i) {
        const Json kind = publishing::FRONT_KINDS[i];
        Json id = uid();
        for (const Json &record : previous)
            if (record.is_object() && value_or(record, "kind", Json()) == kind
                && value_or(record, "id", Json()).is_string())
                id = record["id"];
        front.push_back(
            { { "id", id }, { "kind", kind }, { "enabled", front_kinds[i]->isChecked() }, { "fields", fields } });
    }
    m_meta["frontFields"] = fields;
    m_meta["frontMatter"] = front;
    save();
}

} // namespace ombrine
