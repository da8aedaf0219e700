/*
 * Builds test projects and a shared gtest fixture that drives a real, shown PagedEditor through
 * QTest key events. Fonts load once per suite. Each test gets a fresh 1200 x 900 editor and calls
 * install to set the project and lay out the pages before any input.
 */
#pragma once

#include "common/ids.h"
#include "editor/paged_editor.h"
#include "model/fonts.h"
#include "model/package.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ombrine::test {

// A book of `paragraphs` plain paragraphs, enough words each to wrap.
inline Project book_of(int paragraphs, int words_each = 60)
{
    Project project = new_project("book");
    for (int i = 0; i < paragraphs; ++i) {
        QString text;
        for (int w = 0; w < words_each; ++w)
            text += QStringLiteral("word%1 ").arg((i * 7 + w) % 97);
        project.blocks.push_back({{"id", uid()}, {"type", "paragraph"},
                                  {"runs", Json::array({{{"text", text.trimmed().toStdString()}}})}});
    }
    return project;
}

// A shown 1200 x 900 editor with the bundled fonts.
class EditorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { load_fonts(QStringLiteral(OMBRINE_SOURCE_DIR "/assets/fonts")); }

    void SetUp() override
    {
        editor = std::make_unique<PagedEditor>();
        editor->resize(1200, 900);
        editor->show();
        // Key and pointer input need a mapped window, and a failed wait stops the test here.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        editor->setFocus();
    }

    void install(const Project &project)
    {
        editor->set_project(project);
        editor->repaginate();
    }

    void type(const QString &text) { QTest::keyClicks(editor.get(), text); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(editor.get(), key, modifiers);
    }

    std::unique_ptr<PagedEditor> editor;
};

} // namespace ombrine::test
