/*
 * Shared scaffolding for the editor tests. Helpers build paragraph and list-item blocks as JSON
 * and turn documents into comparable strings. EditingTest gives each test a fresh, shown
 * PagedEditor and records its inform messages in told. A test typically installs blocks, which
 * sets the project and repaginates, then places the caret and sends keys. The snapshot of the
 * document is compared before and after a command and after undo and redo.
 */
#pragma once

#include "common/ids.h"
#include "editor/paged_editor.h"
#include "model/fonts.h"
#include "model/format_properties.h"
#include "model/mapping.h"
#include "model/package.h"

#include <QBrush>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ombrine::test {

// Each call draws a fresh uid, so two paragraphs with the same text still get distinct ids. Keys
// in extra are written over the defaults, so an extra "runs" or "id" replaces the built one.
inline Json paragraph(const std::string &text, Json extra = Json::object())
{
    Json block { { "id", uid() }, { "type", "paragraph" }, { "runs", Json::array({ { { "text", text } } }) } };
    for (auto &[key, value] : extra.items())
        block[key] = value;
    return block;
}

inline Json list_item(
    const std::string &text, const std::string &list, int level = 1, const std::string &style = "bullet")
{
    // The list settings are nested under a single "list" key, passed through paragraph's extra.
    return paragraph(text, { { "list", { { "id", list }, { "level", level }, { "style", style } } } });
}

inline QString describe(const QVariant &value)
{
    // Brushes are reduced to their colour name. String lists are joined with commas. Anything not
    // convertible to a string falls back to its type name, so such values compare by type only.
    if (value.userType() == QMetaType::QBrush)
        return QStringLiteral("brush:") + value.value<QBrush>().color().name();
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    if (value.canConvert<QString>())
        return value.toString();
    return QString::fromLatin1(value.typeName());
}

inline QString describe(const QTextFormat &format, bool skip_object = false)
{
    QStringList parts;
    const auto properties = format.properties();
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        // snapshot passes true for block formats, so the ObjectIndex that ties a block to its
        // QTextList is left out; the list's own format is described separately.
        if (skip_object && it.key() == QTextFormat::ObjectIndex)
            continue;
        parts << QStringLiteral("%1=%2").arg(it.key()).arg(describe(it.value()));
    }
    return parts.join(QLatin1Char(' '));
}

// Everything undo must restore: text, block formats with ids, lists, runs.
inline std::vector<std::string> snapshot(const QTextDocument &document)
{
    // One string per block: its text, its block format, its list format if any, then every
    // fragment with its character format. Two snapshots are equal only if all of these match.
    std::vector<std::string> lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString line = block.text() + QStringLiteral(" | ") + describe(block.blockFormat(), true);
        if (const QTextList *list = block.textList())
            line += QStringLiteral(" | list ") + describe(list->format());
        for (auto it = block.begin(); !it.atEnd(); ++it)
            line += QStringLiteral(" | [") + it.fragment().text() + QStringLiteral("] ")
                + describe(it.fragment().charFormat());
        lines.push_back(line.toStdString());
    }
    return lines;
}

inline std::vector<QString> texts(const QTextDocument &document)
{
    std::vector<QString> result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        result.push_back(block.text());
    return result;
}

inline QString kind_of(const QTextBlock &block)
{
    return block.blockFormat().stringProperty(BLOCK_KIND);
}

class EditingTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { load_fonts(QStringLiteral(OMBRINE_SOURCE_DIR "/assets/fonts")); }

    void SetUp() override
    {
        editor = make_editor();
        // Messages from an earlier test never leak into this one.
        told.clear();
    }

    std::unique_ptr<PagedEditor> make_editor()
    {
        auto made = std::make_unique<PagedEditor>();
        made->resize(1000, 800);
        // Messages go into told as (title, text) pairs, so tests can check them without a dialog
        // appearing.
        made->inform = [this](const QString &title, const QString &text) { told.push_back({ title, text }); };
        made->show();
        // Mouse coordinates and layout used by the tests depend on a window that is really on
        // screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(made.get()));
        made->setFocus();
        return made;
    }

    void install(std::vector<Json> blocks, PagedEditor *target = nullptr)
    {
        // The blocks replace those of a new project named "book".
        Project project = new_project("book");
        project.blocks = std::move(blocks);
        install_project(project, target);
    }

    void install_project(const Project &project, PagedEditor *target = nullptr)
    {
        PagedEditor *into = target ? target : editor.get();
        into->set_project(project);
        // Pagination runs after set_project, so page geometry matches the new content before a
        // test reads it.
        into->repaginate();
    }

    // Caret at `offset` in block `index`; with `to_*`, a selection up to there.
    void place(int index, int offset, int to_index = -1, int to_offset = 0)
    {
        QTextCursor &cursor = editor->cursor;
        // offset counts characters from the block's start, so (1, 0) is the first character of the
        // second block.
        cursor.setPosition(editor->document->findBlockByNumber(index).position() + offset);
        if (to_index >= 0)
            cursor.setPosition(
                editor->document->findBlockByNumber(to_index).position() + to_offset, QTextCursor::KeepAnchor);
        // The editor's typing group ends after every placement, before any keys the test sends
        // next.
        editor->end_typing_group();
    }

    // Blocks are numbered from 0.
    QTextBlock block(int index) const { return editor->document->findBlockByNumber(index); }

    void type(const QString &text) { QTest::keyClicks(editor.get(), text); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(editor.get(), key, modifiers);
    }

    std::unique_ptr<PagedEditor> editor;
    // Filled by the inform callback installed in make_editor.
    std::vector<std::pair<QString, QString>> told;
};

} // namespace ombrine::test
