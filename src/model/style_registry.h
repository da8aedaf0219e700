#pragma once

#include "common/json.h"

#include <QString>
#include <QTextCursor>

#include <optional>
#include <string>
#include <string_view>

class QTextBlock;
class QTextDocument;

namespace ombrine {

// What the style commands need from an editor. The paged editor implements it;
// DocumentStyleEditor serves bare documents (scratch work, tests).
class StyleEditor
{
public:
    virtual ~StyleEditor() = default;
    virtual QTextDocument *document() const = 0;
    virtual QTextCursor text_cursor() const = 0;
    virtual void set_text_cursor(const QTextCursor &cursor) = 0;
    virtual bool is_read_only() const = 0;
    // The project settings the registry is mirrored into.
    virtual Json &settings() = 0;
    // The registry text last copied into settings().
    virtual QString &synced_registry_text() = 0;

    // Editor chores around a command; nothing to do for a bare document.
    virtual void end_typing_group() {}
    virtual void repair_block_ids() {}
    virtual void set_layout_suspended(bool suspended) { (void)suspended; }
    virtual void refresh_caret() {}
    virtual void focus() {}
};

class DocumentStyleEditor : public StyleEditor
{
public:
    DocumentStyleEditor(QTextDocument *document, Json settings);

    QTextDocument *document() const override { return m_document; }
    QTextCursor text_cursor() const override { return m_cursor; }
    void set_text_cursor(const QTextCursor &cursor) override { m_cursor = cursor; }
    bool is_read_only() const override { return m_read_only; }
    void set_read_only(bool read_only) { m_read_only = read_only; }
    Json &settings() override { return m_settings; }
    QString &synced_registry_text() override { return m_synced; }
    void repair_block_ids() override;

private:
    QTextDocument *m_document;
    QTextCursor m_cursor;
    Json m_settings;
    QString m_synced;
    bool m_read_only = false;
};

// Where create and duplicate also keep a style for other documents.
class PersonalStyleStore
{
public:
    virtual ~PersonalStyleStore() = default;
    virtual void save(const Json &definition) = 0;
};

// Writes registry(settings) onto the root frame.
void install_registry(QTextDocument &document, const Json &settings);
// The root frame registry; null when the document has none (or it is unreadable).
Json live_registry(const QTextDocument &document);
// Copies the root frame registry into settings "styles" (stylesVersion 2) when
// its text changed since the last copy. Cheap when nothing changed.
void sync_registry(StyleEditor &editor);
// Capture's variant: the settings with the document's registry copied in.
void copy_registry_into(const QTextDocument &document, Json &settings);

// Re-formats one paragraph. With `previous`, values that differ from it are
// direct formatting and survive: every one of them, or (keep_inline_only) only
// the character values that vary within the paragraph. Without `previous`
// everything follows the style except the page-break state.
void apply_block(const QTextBlock &block, const Json &definition, const std::optional<Json> &previous = std::nullopt,
                 bool keep_inline_only = false);

// Commands. Each is one undo step and does nothing on a read-only editor.
void apply(StyleEditor &editor, const Json &name_or_id);
void change_definition(StyleEditor &editor, const std::string &id, const Json &definition);
void update_to_selection(StyleEditor &editor);
Json selection_definition(StyleEditor &editor);
std::optional<std::string> create_from_selection(StyleEditor &editor, const QString &name,
                                                 PersonalStyleStore *library = nullptr);
std::optional<std::string> duplicate(StyleEditor &editor, const std::string &id, const QString &name,
                                     PersonalStyleStore *library = nullptr);
void apply_saved(StyleEditor &editor, const Json &definition);
void rename(StyleEditor &editor, const std::string &id, const QString &name);
void delete_style(StyleEditor &editor, const std::string &id);

} // namespace ombrine
