#pragma once

#include "model/style_registry.h"

namespace ombrine {

class PagedEditor;

// The style commands' view of the paged editor: its document, cursor and
// project settings, and the editor chores around a command.
class EditorStyles : public StyleEditor
{
public:
    explicit EditorStyles(PagedEditor &editor) : m_editor(editor) {}

    QTextDocument *document() const override;
    QTextCursor text_cursor() const override;
    void set_text_cursor(const QTextCursor &cursor) override;
    bool is_read_only() const override;
    Json &settings() override;
    QString &synced_registry_text() override;
    void end_typing_group() override;
    void repair_block_ids() override;
    void refresh_caret() override;
    void focus() override;

private:
    PagedEditor &m_editor;
};

} // namespace ombrine
