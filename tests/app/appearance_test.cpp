/*
 * Tests the colour rules behind page appearance, then the appearance controls of a real
 * MainWindow. The pure functions are checked with fixed colours and their expected names. The
 * window tests script the "Page Appearance…" dialog through the prompter and read the editor's
 * colours, the application palette and preferences.ini. They also check that malformed preferences
 * fall back to defaults and are written back. Ruler dragging and visibility are checked through
 * the margin status text, undo, redo and a second window on the same data location.
 */
#include "app/page_appearance.h"
#include "app/workspace_background.h"
#include "editor/page_ruler.h"

#include "app_fixture.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>

using namespace ombrine;
using namespace ombrine::test;

namespace {

// ---- colour rules ------------------------------------------------------------

struct PaperCase
{
    // Test name, the paper colour and the text colour expected for it, as hex colour names.
    const char *name;
    const char *paper;
    const char *text;
};

class ForegroundTest : public ::testing::TestWithParam<PaperCase>
{
};

// foreground picks one of two fixed text colours, dark #24201e or light #f0e7df, whichever
// contrasts better with the paper.
TEST_P(ForegroundTest, TextColourIsTheBetterContrast)
{
    EXPECT_EQ(foreground(QColor(QLatin1String(GetParam().paper))).name(), QLatin1String(GetParam().text));
}

// Light papers get the dark text and dark papers get the light text.
INSTANTIATE_TEST_SUITE_P(Papers, ForegroundTest,
    ::testing::Values(PaperCase { "White", "#ffffff", "#24201e" }, PaperCase { "SoftCream", "#f5f0e4", "#24201e" },
        PaperCase { "WarmSepia", "#e8d9be", "#24201e" }, PaperCase { "DarkPaper", "#303633", "#f0e7df" },
        PaperCase { "Night", "#292f2d", "#f0e7df" }),
    [](const auto &info) { return std::string(info.param.name); });

// Red 0.42 × 255 + 0.58 × 36 = 127.98 gives 128 (80); green 107.1 + 18.56 = 125.66 gives 126 (7e);
// blue 107.1 + 17.4 = 124.5 gives 125 (7d).
TEST(ColourRules, MarkerIsTheMixOfPaperAndText)
{
    // 0.42 × ff + 0.58 × (24, 20, 1e), each channel rounded (124.5 up).
    EXPECT_EQ(marker_color(QColor("#ffffff")).name(), QStringLiteral("#807e7d"));
    EXPECT_NEAR(luminance(QColor("#ffffff")), 1.0, 1e-9);
    EXPECT_NEAR(luminance(QColor("#000000")), 0.0, 1e-9);
    // With equal channels the weights sum to one, so this equals ((128/255 + 0.055) / 1.055)^2.4.
    EXPECT_NEAR(luminance(QColor("#808080")), 0.2158605, 1e-6); // above the 0.04045 knee
}

// Dark and Light set fixed colours; any other name, such as "Neon", keeps the standard window
// colour and chooses an accent from it.
TEST(ColourRules, InterfacePalettes)
{
    QPalette standard;
    standard.setColor(QPalette::Window, QColor("#f0f0f0"));
    EXPECT_EQ(interface_palette(QStringLiteral("Dark"), standard).color(QPalette::Window).name(), "#211d1b");
    EXPECT_EQ(interface_palette(QStringLiteral("Dark"), standard).color(QPalette::Disabled, QPalette::Text).name(),
        "#9d9087");
    EXPECT_EQ(interface_palette(QStringLiteral("Light"), standard).color(QPalette::Highlight).name(), "#c84300");
    // System keeps the standard colours and only picks an accent that suits them.
    const QPalette light_system = interface_palette(QStringLiteral("Neon"), standard);
    EXPECT_EQ(light_system.color(QPalette::Window).name(), "#f0f0f0");
    EXPECT_EQ(light_system.color(QPalette::Highlight).name(), "#c84300");
    standard.setColor(QPalette::Window, QColor("#202020"));
    // A dark standard window gets a different accent than the light one.
    EXPECT_EQ(interface_palette(QStringLiteral("System"), standard).color(QPalette::Highlight).name(), "#f47b20");
}

// ---- the window --------------------------------------------------------------

class AppearanceTest : public WindowTest
{
protected:
    // Reads preferences.ini on disk, so the checks show what was saved, not only what is in
    // memory.
    QVariant stored(const QString &key) const
    {
        QSettings settings(location() + QStringLiteral("/workspace/preferences.ini"), QSettings::IniFormat);
        return settings.value(key);
    }

    // Opens "Page Appearance…" and works its controls through `steps`.
    void in_dialog(MainWindow &window, std::function<void(QDialog &)> steps)
    {
        prompter.dialogs.push_back([steps](QDialog &dialog) {
            steps(dialog);
            return int(QDialog::Rejected);
        });
        window.command(QStringLiteral("Page Appearance…"))->trigger();
    }

    // Finds a combo box by its accessible name; null if none matches.
    static QComboBox *combo(QDialog &dialog, const QString &name)
    {
        for (QComboBox *box : dialog.findChildren<QComboBox *>()) {
            if (box->accessibleName() == name)
                return box;
        }
        return nullptr;
    }
};

// Moving from Night Mode back to a preset turns night mode off; choosing Night Mode again keeps
// White as the preset, and the interface and workspace canvas go dark with it.
TEST_F(AppearanceTest, PresetAndNightSequencesFromTheDialog)
{
    auto window = make_window();
    PageAppearance &appearance = *window->appearance;
    QStringList seen;
    in_dialog(*window, [&](QDialog &dialog) {
        QComboBox *paper = combo(dialog, QStringLiteral("Paper"));
        ASSERT_TRUE(paper);
        paper->setCurrentText(QStringLiteral("Soft Cream"));
        seen << window->editor()->paper_color.name() << window->editor()->text_color.name();
        paper->setCurrentText(QStringLiteral("Night Mode"));
        seen << window->editor()->paper_color.name() << QString::number(window->editor()->night_mode);
        paper->setCurrentText(QStringLiteral("White"));
        seen << window->editor()->paper_color.name() << QString::number(window->editor()->night_mode);
        paper->setCurrentText(QStringLiteral("Night Mode"));
        seen << paper->currentText();
    });
    EXPECT_EQ(seen, QStringList({ "#f5f0e4", "#24201e", "#292f2d", "1", "#ffffff", "0", "Night Mode" }));
    EXPECT_TRUE(appearance.night());
    EXPECT_EQ(appearance.preset(), QStringLiteral("White")) << "night mode keeps the chosen preset for later";
    EXPECT_TRUE(window->command(QStringLiteral("Night Mode"))->isChecked());
    EXPECT_TRUE(appearance.dark_interface());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).name(), QStringLiteral("#211d1b"));
    EXPECT_EQ(stored(QStringLiteral("appearance/night")).toString(), QStringLiteral("true"));
    EXPECT_EQ(stored(QStringLiteral("appearance/paper")).toString(), QStringLiteral("White"));
    EXPECT_EQ(window->session->workspace_background->canvas_color().name(), QStringLiteral("#1d1917"));

    // The menu command turns it off again, and the paper comes back.
    window->command(QStringLiteral("Night Mode"))->trigger();
    // Turning night mode off restores the White paper and its marker mix from the colour rules.
    EXPECT_FALSE(window->editor()->night_mode);
    EXPECT_EQ(window->editor()->paper_color.name(), QStringLiteral("#ffffff"));
    EXPECT_EQ(window->editor()->marker_color.name(), QStringLiteral("#807e7d"));
    EXPECT_EQ(window->session->workspace_background->canvas_color().name(), QStringLiteral("#e6e4e2"));
}

// Two dialogs are queued: the appearance dialog, and then the colour picker its custom button
// opens inside it.
TEST_F(AppearanceTest, CustomPaperAndInterfaceChoices)
{
    auto window = make_window();
    prompter.dialogs.push_back([&](QDialog &dialog) {
        combo(dialog, QStringLiteral("Application interface"))->setCurrentText(QStringLiteral("Dark"));
        for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("Choose custom paper color…"))
                button->click();
        }
        EXPECT_EQ(combo(dialog, QStringLiteral("Paper"))->currentText(), QStringLiteral("Custom"));
        return int(QDialog::Rejected);
    });
    prompter.dialogs.push_back([](QDialog &dialog) {
        auto *picker = qobject_cast<QColorDialog *>(&dialog);
        EXPECT_TRUE(picker);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Custom paper color"));
        if (!picker)
            return int(QDialog::Rejected);
        // The picker starts from the stored custom colour, #f5f0e4 when none was chosen.
        EXPECT_EQ(picker->currentColor().name(), QStringLiteral("#f5f0e4"));
        picker->setCurrentColor(QColor("#AABBCC"));
        return int(QDialog::Accepted);
    });
    window->command(QStringLiteral("Page Appearance…"))->trigger();
    // The picker's uppercase choice is used and saved in lowercase.
    EXPECT_EQ(window->editor()->paper_color.name(), QStringLiteral("#aabbcc"));
    EXPECT_EQ(stored(QStringLiteral("appearance/custom")).toString(), QStringLiteral("#aabbcc"));
    EXPECT_EQ(stored(QStringLiteral("appearance/interface")).toString(), QStringLiteral("Dark"));
    EXPECT_TRUE(window->appearance->dark_interface());
    EXPECT_FALSE(window->appearance->night());
    // The palette is set for the whole application, so the Dark interface is not left in place
    // here.
    window->appearance->set_theme(QStringLiteral("Light"));
}

// Every bad value, including unknown names, non-colours and a relative asset path that climbs out
// of the directory, reads back as its default.
TEST_F(AppearanceTest, MalformedSettingsReadAsDefaultsAndAreWrittenBackClean)
{
    QDir().mkpath(location() + QStringLiteral("/workspace"));
    {
        QFile ini(location() + QStringLiteral("/workspace/preferences.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\nmode=sparkle\nfallback=7\nintensity=80\nasset=../../../etc/passwd\n"
                  "completedGoals=nothex\n[appearance]\npaper=Purple\ncustom=not-a-colour\nnight=banana\n"
                  "interface=Neon\n");
    }
    auto window = make_window();
    EXPECT_EQ(window->appearance->preset(), QStringLiteral("White"));
    EXPECT_EQ(window->appearance->custom().name(), QStringLiteral("#f5f0e4"));
    EXPECT_FALSE(window->appearance->night());
    EXPECT_EQ(window->appearance->theme(), QStringLiteral("System"));
    const WritingWorkspaceBackground &background = *window->session->workspace_background;
    EXPECT_EQ(background.mode(), QStringLiteral("none"));
    EXPECT_EQ(background.fallback(), QStringLiteral("blur"));
    EXPECT_EQ(background.intensity(), 65);
    EXPECT_TRUE(background.asset().isEmpty());
    EXPECT_TRUE(background.completed_goals().isEmpty());

    // The defaults are also written back to the file, so the bad values do not stay on disk.
    EXPECT_EQ(stored(QStringLiteral("appearance/paper")).toString(), QStringLiteral("White"));
    EXPECT_EQ(stored(QStringLiteral("appearance/custom")).toString(), QStringLiteral("#f5f0e4"));
    EXPECT_EQ(stored(QStringLiteral("appearance/night")).toString(), QStringLiteral("false"));
    EXPECT_EQ(stored(QStringLiteral("appearance/interface")).toString(), QStringLiteral("System"));
    EXPECT_EQ(stored(QStringLiteral("mode")).toString(), QStringLiteral("none"));
    EXPECT_EQ(stored(QStringLiteral("intensity")).toInt(), 65);
    EXPECT_TRUE(stored(QStringLiteral("asset")).toString().isEmpty());
}

TEST_F(AppearanceTest, AMarginDragMarksTheDocumentAndItsUndoFollowsTheStatusBar)
{
    auto window = make_window();
    // Setting the project again settles the layout before ruler geometry is read.
    window->editor()->set_project(window->project()); // settle the layout
    ASSERT_TRUE(wait_until([&] { return window->editor()->isVisible(); }));
    const QString before = window->margin_status->text();
    PageRuler &ruler = *window->editor()->rulers().horizontal();
    const PageRuler::Geometry at = ruler.span();
    // The press lands on the left body edge at the handle line; the move is sent with the left
    // button held, so the ruler sees a 48 px drag.
    const QPointF from(at.body_left, ruler::HANDLE_LINE);
    const QPointF to = from + QPointF(48, 0);
    QTest::mousePress(&ruler, Qt::LeftButton, {}, from.toPoint());
    QMouseEvent move(QEvent::MouseMove, to, ruler.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&ruler, &move);
    QTest::mouseRelease(&ruler, Qt::LeftButton, {}, to.toPoint());

    // The margin change marks the document dirty, and Undo and Redo restore each margin status
    // text exactly.
    EXPECT_TRUE(window->session->dirty);
    const QString after = window->margin_status->text();
    EXPECT_NE(after, before);
    window->command(QStringLiteral("Undo"))->trigger();
    EXPECT_EQ(window->margin_status->text(), before);
    window->command(QStringLiteral("Redo"))->trigger();
    EXPECT_EQ(window->margin_status->text(), after);
}

// Hiding the ruler hides both rulers, and a new window on the same data location starts with it
// hidden.
TEST_F(AppearanceTest, ShowRulerHidesBothRulersAndIsRemembered)
{
    auto window = make_window();
    QAction *show = window->command(QStringLiteral("Show ruler"));
    show->trigger();
    EXPECT_FALSE(window->editor()->rulers().horizontal()->isVisible());
    EXPECT_FALSE(window->editor()->rulers().vertical()->isVisible());
    window->close();
    window.reset();
    auto again = make_window();
    EXPECT_FALSE(again->editor()->ruler_visible);
    EXPECT_FALSE(again->command(QStringLiteral("Show ruler"))->isChecked());
    EXPECT_FALSE(again->editor()->rulers().horizontal()->isVisible());
}

} // namespace
