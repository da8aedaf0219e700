/*
 * Window-level tests for tables: inserting one through the Table… dialog, letting Tab grow it, and
 * checking that the Table menu and the Table… command enable or disable with the caret. They also
 * check the Table Properties form's validation and undo, cell shading reached through the context
 * menu, and Move Selection carrying the session's note cursors. insert_table queues a dialog
 * handler on the prompter before triggering Table…. table_command emits aboutToShow before
 * searching the menu, because actions are matched by their text as shown at that moment.
 */
#include "app_fixture.h"

#include "app/document_session.h"
#include "editor/selection_move.h"
#include "model/tables.h"
#include "templates/table_controls.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTextTable>

namespace ombrine::test {
namespace {

class TableWindow : public WindowTest
{
protected:
    static QAbstractButton *ok(QDialog &dialog)
    {
        // Returns the Ok button of the dialog's first button box. The Table… and Table Properties
        // dialogs both accept through it.
        return dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    }

    static QMenu *table_menu(MainWindow &window)
    {
        // Matches the menu bar entry by its full text, mnemonic ampersand included, and returns
        // null when no such entry exists.
        for (QAction *top : window.menuBar()->actions())
            if (top->text() == QLatin1String("Ta&ble"))
                return top->menu();
        return nullptr;
    }

    // The Table menu as it is when opened.
    static QAction *table_command(MainWindow &window, const QString &title)
    {
        QMenu *menu = table_menu(window);
        emit menu->aboutToShow();
        for (QAction *action : menu->actions())
            if (action->text() == title)
                return action;
        return nullptr;
    }

    QTextTable *first_table(MainWindow &window) const
    {
        // The document's tables in the order `tables` returns them. An empty list gives null,
        // which the deletion check relies on.
        const std::vector<QTextTable *> all = tables(window.editor()->document);
        return all.empty() ? nullptr : all.front();
    }

    void insert_table(MainWindow &window, int rows, int columns)
    {
        prompter.dialogs.push_back([rows, columns](QDialog &dialog) {
            const QList<QSpinBox *> sizes = dialog.findChildren<QSpinBox *>();
            // The dialog must offer exactly two spin boxes, rows then columns, starting at 4 and
            // 3.
            EXPECT_EQ(sizes.size(), 2);
            EXPECT_EQ(sizes[0]->value(), 4);
            EXPECT_EQ(sizes[1]->value(), 3);
            sizes[0]->setValue(rows);
            sizes[1]->setValue(columns);
            EXPECT_EQ(ok(dialog)->text(), QStringLiteral("Insert Table"));
            ok(dialog)->click();
            return dialog.result();
        });
        window.command(QStringLiteral("Table…"))->trigger();
    }
};

// Typing "Intro" first gives a paragraph before the table, which must survive Delete Table.
TEST_F(TableWindow, InsertTabAndTheTableMenuFollowTheCaret)
{
    auto window = make_window();
    PagedEditor *editor = window->editor();
    QTest::keyClicks(editor, QStringLiteral("Intro"));
    insert_table(*window, 2, 2);
    EXPECT_TRUE(prompter.titles.contains(QStringLiteral("Insert Table")));
    QTextTable *table = first_table(*window);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table_menu(*window)->menuAction()->isEnabled());
    // Table… is disabled while the caret is inside a table and enabled again once none is left.
    EXPECT_FALSE(window->command(QStringLiteral("Table…"))->isEnabled());

    // The caret starts in cell (0,0) of the 2×2 table. Typing a to d fills the four cells, and the
    // Tab after d, in the last cell, appends a third row. So e lands in cell (2,0).
    for (const char *text : { "a", "b", "c", "d", "e" }) {
        QTest::keyClicks(editor, QString::fromLatin1(text));
        QTest::keyClick(editor, Qt::Key_Tab);
    }
    EXPECT_EQ(table->rows(), 3); // grown by Tab in the last cell
    EXPECT_EQ(table->cellAt(2, 0).firstCursorPosition().block().text(), QStringLiteral("e"));

    table_command(*window, QStringLiteral("Delete Row"))->trigger();
    EXPECT_EQ(table->rows(), 2);
    table_command(*window, QStringLiteral("Delete Table"))->trigger();
    EXPECT_EQ(first_table(*window), nullptr);
    EXPECT_FALSE(table_menu(*window)->menuAction()->isEnabled());
    EXPECT_TRUE(window->command(QStringLiteral("Table…"))->isEnabled());
    EXPECT_EQ(editor->document->begin().text(), QStringLiteral("Intro"));
}

// The weights field must refuse each bad entry and keep the form open. A refused entry leaves the
// dialog rejected after Ok and adds one "Column widths" warning, four in all. Only "3, 1" closes
// it.
TEST_F(TableWindow, PropertiesKeepTheFormOpenUntilTheWeightsFit)
{
    auto window = make_window();
    insert_table(*window, 2, 2);
    const Json before = describe(first_table(*window));
    QString tooltip;
    prompter.dialogs.push_back([&](QDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Table Properties"));
        auto *weights = dialog.findChild<QLineEdit *>();
        tooltip = weights->toolTip();
        EXPECT_EQ(weights->text(), QStringLiteral("50.000, 50.000"));
        // "3" gives one weight for two columns, "abc" is not a number, "1e400, 1" is beyond the
        // range of a double, and "0, 1" includes a weight that is not positive.
        for (const char *refused : { "3", "abc", "1e400, 1", "0, 1" }) {
            weights->setText(QString::fromLatin1(refused));
            ok(dialog)->click();
            EXPECT_EQ(dialog.result(), QDialog::Rejected) << refused;
        }
        weights->setText(QStringLiteral("3, 1"));
        ok(dialog)->click();
        return dialog.result();
    });
    table_command(*window, QStringLiteral("Table Properties…"))->trigger();
    EXPECT_EQ(prompter.titles.count(QStringLiteral("Column widths")), 4);
    EXPECT_TRUE(prompter.texts.contains(QString::fromLatin1(WEIGHTS_WARNING)));
    EXPECT_EQ(
        tooltip, QStringLiteral("One positive width weight per column, separated by commas. For example: 3, 1, 1."));
    const Json after = describe(first_table(*window));
    // With weights 3 and 1, the first column gets 3 / (3 + 1) × 100 = 75, and the table's overall
    // width stays as it was.
    EXPECT_DOUBLE_EQ(after["widths"][0][1].get<double>(), 75);
    EXPECT_EQ(after["width"], before["width"]);
    // A single undo must restore the whole description, so the property change is one undo step.
    window->editor()->undo();
    EXPECT_EQ(describe(first_table(*window)), before);
}

TEST_F(TableWindow, ShadingAndTheContextMenuReachTheSameControls)
{
    auto window = make_window();
    insert_table(*window, 2, 2);
    PagedEditor *editor = window->editor();
    // The shading dialog is a QColorDialog that opens on DEFAULT_SHADING. Accepting #aabbcc must
    // write that value to the first cell's background.
    prompter.dialogs.push_back([](QDialog &dialog) {
        auto *colours = qobject_cast<QColorDialog *>(&dialog);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Cell Shading"));
        EXPECT_EQ(colours->currentColor(), QColor(QString::fromLatin1(DEFAULT_SHADING)));
        colours->setCurrentColor(QColor("#aabbcc"));
        colours->accept();
        return dialog.result();
    });
    // Cell Shading… is reached through the editor's context menu Table submenu rather than the
    // menu bar, to show both lead to the same control.
    std::unique_ptr<QMenu> menu = editor->context_menu();
    QMenu *submenu = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QLatin1String("Table"))
            submenu = action->menu();
    ASSERT_NE(submenu, nullptr);
    for (QAction *action : submenu->actions())
        if (action->text() == QStringLiteral("Cell Shading…"))
            action->trigger();
    EXPECT_EQ(describe(first_table(*window))["cells"][0]["background"], "#aabbcc");
}

TEST_F(TableWindow, MoveSelectionCarriesTheWindowsNotes)
{
    auto window = make_window();
    PagedEditor *editor = window->editor();
    // Positions 0 to 18 select "Lift these words. ", including the trailing space, and the note
    // cursor sits on "these" inside that range.
    QTest::keyClicks(editor, QStringLiteral("Lift these words. Stay."));
    QTextCursor word = editor->document->find(QStringLiteral("these"));
    window->session->note_cursors["moved"] = word;
    editor->cursor.setPosition(0);
    editor->cursor.setPosition(18, QTextCursor::KeepAnchor);
    std::unique_ptr<QMenu> menu = editor->context_menu(QPoint(40, 40));
    for (QAction *action : menu->actions())
        if (action->text() == QLatin1String("Move Selection"))
            action->trigger();
    ASSERT_TRUE(editor->selection_move().active());
    QTextCursor end(editor->document);
    end.movePosition(QTextCursor::End);
    // Clicking at the centre of the end position's screen rectangle drops the moved text after
    // "Stay.".
    const QPoint target = editor->screen_rect(end).center().toPoint();
    QTest::mouseMove(editor->viewport(), target);
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, target);
    EXPECT_EQ(editor->document->toPlainText(), QStringLiteral("Stay.Lift these words. "));
    // The note cursor must still select "these" at its new place after the move.
    EXPECT_EQ(window->session->note_cursors["moved"].selectedText(), QStringLiteral("these"));
}

} // namespace
} // namespace ombrine::test
