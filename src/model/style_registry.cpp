/*
 * Edits paragraph styles of a QTextDocument that stores its style registry as JSON text in the
 * root frame's STYLE_REGISTRY property. Each command reads live_settings, which are the editor's
 * settings with the document's registry as "styles", and computes definitions with the registry
 * and definition helpers. It writes the registry back into the frame and restyles the affected
 * blocks through apply_block, inside one EditBlock with layout suspended. sync_registry then
 * copies the document's registry into the editor's settings. Every command returns without change
 * on a read-only editor.
 */
#include "model/style_registry.h"

#include "model/format_properties.h"
#include "model/mapping.h"
#include "model/styles.h"
#include "model/text_formats.h"

#include "common/errors.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

#include <set>
#include <vector>

namespace ombrine {
namespace {

// Layout is suspended for the length of a command so that re-formatting
// thousands of paragraphs lays the document out once.
class SuspendedLayout
{
public:
    // Resuming in the destructor keeps layout from staying suspended when a command throws.
    explicit SuspendedLayout(StyleEditor &editor) : m_editor(editor) { m_editor.set_layout_suspended(true); }
    ~SuspendedLayout() { m_editor.set_layout_suspended(false); }
    SuspendedLayout(const SuspendedLayout &) = delete;
    SuspendedLayout &operator=(const SuspendedLayout &) = delete;

private:
    StyleEditor &m_editor;
};

// One undo step on the editor's document.
class EditBlock
{
public:
    // Changes made while this object lives are grouped into one undo step, closed when the scope
    // ends.
    explicit EditBlock(QTextDocument *document) : m_cursor(document) { m_cursor.beginEditBlock(); }
    ~EditBlock() { m_cursor.endEditBlock(); }
    EditBlock(const EditBlock &) = delete;
    EditBlock &operator=(const EditBlock &) = delete;

private:
    QTextCursor m_cursor;
};

// A text fragment's range and format, with its character values as JSON for comparison.
struct Piece
{
    int position;
    int length;
    QTextCharFormat format;
    Json values;
};

// Pictures, embedded objects, text boxes and drop-capital sources are skipped so that restyling
// never reformats them.
bool is_object(const QTextCharFormat &format)
{
    // The hidden letter of a drop capital keeps its own formatting.
    return format.isImageFormat() || format.objectType() != QTextFormat::NoObject || format.hasProperty(TEXT_BOX_DATA)
        || format.hasProperty(DROP_CAP_SOURCE_DATA);
}

// With from set, only fragments overlapping [from, to) are kept. For example, a fragment at 10 of
// length 5 with from=14 and to=20 overlaps and is kept. The default -1 takes the whole block.
std::vector<Piece> text_pieces(const QTextBlock &block, int from = -1, int to = -1)
{
    std::vector<Piece> pieces;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        if (from >= 0 && (fragment.position() >= to || fragment.position() + fragment.length() <= from))
            continue;
        const QTextCharFormat format = fragment.charFormat();
        if (is_object(format))
            continue;
        pieces.push_back({fragment.position(), fragment.length(), format, character(format)});
    }
    return pieces;
}

// For each character key on which every piece agrees, that value.
Json shared_values(const std::vector<Piece> &pieces)
{
    // With no pieces nothing is shared, so no style value is overridden.
    Json shared = Json::object();
    if (pieces.empty())
        return shared;
    for (const char *key : CHAR_KEYS) {
        // A key is kept only when every piece equals the first. For example, a bold piece beside a
        // plain one drops the bold key.
        const Json &first = pieces.front().values[key];
        bool agree = true;
        for (const Piece &piece : pieces)
            agree = agree && piece.values[key] == first;
        if (agree)
            shared[key] = first;
    }
    return shared;
}

// Every character key appears, null where the definition has none.
Json character_run(const Json &definition)
{
    Json run = Json::object();
    for (const char *key : CHAR_KEYS)
        run[key] = value_or(definition, key, Json());
    return run;
}

Json paragraph_map(const Json &definition)
{
    // A missing or non-object paragraph member gives an empty map.
    const Json *found = member_or_null(definition, "paragraph");
    return found && found->is_object() ? *found : Json::object();
}

void write_registry(QTextDocument &document, const Json &registry)
{
    QTextFrameFormat format = document.rootFrame()->frameFormat();
    const QString text = registry_text(registry);
    // Equal text leaves the frame format untouched, so an unchanged registry adds no format
    // change.
    if (format.stringProperty(STYLE_REGISTRY) == text)
        return;
    format.setProperty(STYLE_REGISTRY, text);
    document.rootFrame()->setFrameFormat(format);
}

Json parsed_registry(const QString &text)
{
    if (text.isEmpty())
        return Json();
    // Parsed without exceptions. Empty, invalid or non-object text yields null, which callers
    // treat as no registry.
    Json parsed = Json::parse(text.toStdString(), nullptr, false);
    return parsed.is_object() ? parsed : Json();
}

// The editor's settings with the document's own registry as "styles", so that
// the pure functions see what the document holds right now.
Json live_settings(StyleEditor &editor)
{
    // A non-object registry in the document leaves the editor's own styles in place.
    Json settings = editor.settings().is_object() ? editor.settings() : Json::object();
    Json live = live_registry(*editor.document());
    if (live.is_object())
        settings["styles"] = std::move(live);
    return settings;
}

std::vector<QTextBlock> selected_blocks(const QTextCursor &cursor)
{
    std::vector<QTextBlock> blocks;
    const QTextDocument *document = cursor.document();
    const int end = cursor.selectionEnd();
    // The block containing selectionEnd is included even when the selection ends at its start.
    // Without a selection, start equals end and one block is returned.
    for (QTextBlock block = document->findBlock(cursor.selectionStart()); block.isValid() && block.position() <= end;
         block = block.next())
        blocks.push_back(block);
    return blocks;
}

template <typename Visit>
void for_each_block_of(QTextDocument &document, const std::string &id, Visit visit)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Visits every block whose identity equals id, in document order.
        if (block_identity(block) == id)
            visit(block);
    }
}

} // namespace

DocumentStyleEditor::DocumentStyleEditor(QTextDocument *document, Json settings)
    : m_document(document), m_cursor(document), m_settings(std::move(settings))
{
}

void DocumentStyleEditor::repair_block_ids() { normalize_ids(*m_document); }

void install_registry(QTextDocument &document, const Json &settings)
{
    // Writes the registry built from settings, skipped when the text is already there.
    write_registry(document, registry(settings));
}

Json live_registry(const QTextDocument &document)
{
    // Null when the document holds no registry or one that does not parse as an object.
    return parsed_registry(document.rootFrame()->frameFormat().stringProperty(STYLE_REGISTRY));
}

void sync_registry(StyleEditor &editor)
{
    const QString text = editor.document()->rootFrame()->frameFormat().stringProperty(STYLE_REGISTRY);
    // Unchanged text since the last sync skips the parse; an empty property never clears the
    // settings.
    if (text.isEmpty() || text == editor.synced_registry_text())
        return;
    Json registry = parsed_registry(text);
    if (!registry.is_object())
        return;
    editor.settings()["styles"] = std::move(registry);
    editor.settings()["stylesVersion"] = STYLES_VERSION;
    // Recording the text makes the next sync a no-op until the frame changes.
    editor.synced_registry_text() = text;
}

void copy_registry_into(const QTextDocument &document, Json &settings)
{
    // Like sync_registry, but into the given settings and without recording the synced text.
    Json registry = live_registry(document);
    if (!registry.is_object())
        return;
    settings["styles"] = std::move(registry);
    settings["stylesVersion"] = STYLES_VERSION;
}

// Restyles one block with definition. With previous, values where the block differed from the
// previous definition survive as overrides. keep_inline_only narrows the character overrides to
// keys that vary within the block and drops paragraph overrides.
void apply_block(const QTextBlock &block, const Json &definition, const std::optional<Json> &previous,
                 bool keep_inline_only)
{
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    const QTextBlockFormat current = block.blockFormat();

    Json attributes = paragraph_map(definition);
    // A block attribute counts as an override only when it differs from the previous definition,
    // with absent keepNext and keepTogether read as false. For example, spaceBefore 12 over a
    // previous 6 is kept on top of the new definition.
    if (previous && !keep_inline_only) {
        const Json before = paragraph_map(*previous);
        const Json attributes_now = paragraph(current);
        for (const auto &[key, value] : attributes_now.items()) {
            const Json *found = member_or_null(before, key);
            const bool flag = key == "keepNext" || key == "keepTogether";
            const Json old_value = found ? *found : (flag ? Json(false) : Json());
            if (value != old_value)
                attributes[key] = value;
        }
    }
    // Header and footer suppression belong to the block, never to the style.
    attributes["suppressHeader"] = current.boolProperty(SUPPRESS_HEADER);
    attributes["suppressFooter"] = current.boolProperty(SUPPRESS_FOOTER);
    attributes["outlineLevel"] = value_or(definition, "outlineLevel", Json(0));
    // Without a previous definition, the block's own page-break setting is carried over.
    if (!previous)
        attributes["pageBreakBefore"] = current.pageBreakPolicy() != QTextFormat::PageBreak_Auto;
    const QString kind = current.stringProperty(BLOCK_KIND);
    const Json record = {{"id", current.stringProperty(BLOCK_ID).toStdString()},
                         {"type", kind.isEmpty() ? std::string("paragraph") : kind.toStdString()},
                         {"paragraph", attributes}};
    // The builder leaves false flags unset, so clear what it owns before merging.
    QTextBlockFormat merged = current;
    for (const int property : {KEEP_NEXT, KEEP_TOGETHER, SUPPRESS_HEADER, SUPPRESS_FOOTER,
                               int(QTextFormat::BlockNonBreakableLines), int(QTextFormat::PageBreakPolicy)})
        merged.clearProperty(property);
    // Properties other than the cleared ones and those the record sets survive the merge.
    merged.merge(block_format(record));
    cursor.setBlockFormat(merged);

    std::vector<Piece> pieces = text_pieces(block);
    std::vector<const char *> kept_keys;
    // With keep_inline_only, only keys on which the pieces differ are kept. For example, one
    // italic word in a roman paragraph keeps italic, while a size used by the whole paragraph
    // gives way to the style.
    if (previous) {
        for (const char *key : CHAR_KEYS) {
            if (!keep_inline_only) {
                kept_keys.push_back(key);
                continue;
            }
            std::set<std::string> distinct;
            for (const Piece &piece : pieces)
                distinct.insert(piece.values[key].dump());
            if (distinct.size() > 1)
                kept_keys.push_back(key);
        }
    }
    const Json style_values = character_run(definition);
    for (const Piece &piece : pieces) {
        Json values = style_values;
        for (const char *key : kept_keys) {
            // A kept key still takes the style's value when the piece merely matched the previous
            // definition.
            if (piece.values[key] != value_or(*previous, key, Json()))
                values[key] = piece.values[key];
        }
        QTextCharFormat format = piece.format;
        // Colours and sizes are cleared so that the merged values alone decide them.
        format.clearForeground();
        format.clearBackground();
        format.clearProperty(QTextFormat::FontPointSize);
        format.clearProperty(QTextFormat::FontPixelSize);
        format.merge(char_format(values));
        cursor.setPosition(piece.position);
        cursor.setPosition(piece.position + piece.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    cursor.setPosition(block.position());
    // Sets the block's own character format to the style's run, which text typed into the block
    // picks up.
    set_block_char_format(cursor, char_format(style_values));
}

// Applies a style to every selected block, keeping inline formatting that varies within a block,
// as one undo step.
void apply(StyleEditor &editor, const Json &name_or_id)
{
    if (editor.is_read_only())
        return;
    // Closing the typing group keeps earlier typing out of this undo step.
    editor.end_typing_group();
    // Ids are repaired before block identities are read for each block's previous definition.
    editor.repair_block_ids();
    const Json settings = live_settings(editor);
    const Json style = definition(name_or_id, settings);
    QTextCursor cursor = editor.text_cursor();
    {
        SuspendedLayout suspended(editor);
        EditBlock step(editor.document());
        for (const QTextBlock &block : selected_blocks(cursor))
            apply_block(block, style, definition(Json(block_identity(block)), settings), true);
    }
    // Without a selection, the cursor's character format carries the style to the next typed text.
    if (!cursor.hasSelection()) {
        cursor.setCharFormat(char_format(character_run(style)));
        editor.set_text_cursor(cursor);
    }
    editor.refresh_caret();
    editor.focus();
}

// Redefines a style and restyles every block that uses it. Each block keeps its overrides against
// the old definition, because keep_inline_only is false.
void change_definition(StyleEditor &editor, const std::string &id, const Json &new_definition)
{
    if (editor.is_read_only())
        return;
    const Json settings = live_settings(editor);
    // Looks up and rewrites the resolved id, so the registry and block matching use the id that
    // definition resolves.
    const std::string resolved = resolved_id(Json(id), settings);
    const Json old = definition(Json(resolved), settings);
    const Json fresh = complete(resolved, new_definition, settings);
    Json updated = registry(settings);
    updated[resolved] = fresh;
    {
        SuspendedLayout suspended(editor);
        EditBlock step(editor.document());
        write_registry(*editor.document(), updated);
        // An unchanged definition touches only the registry, never the blocks.
        if (fresh != old) {
            for_each_block_of(*editor.document(), resolved,
                              [&](const QTextBlock &block) { apply_block(block, fresh, old, false); });
        }
    }
    // Runs after the edit block has closed, so the settings match the registry just written.
    sync_registry(editor);
}

// Folds the current block's shared character values and its paragraph attributes into its style,
// then redefines that style for every block using it.
void update_to_selection(StyleEditor &editor)
{
    if (editor.is_read_only())
        return;
    const Json settings = live_settings(editor);
    const QTextBlock block = editor.text_cursor().block();
    Json style = definition(Json(block_identity(block)), settings);
    const Json shared = shared_values(text_pieces(block));
    for (const auto &[key, value] : shared.items())
        style[key] = value;
    const Json attributes = paragraph(block.blockFormat());
    for (const auto &[key, value] : attributes.items())
        style["paragraph"][key] = value;
    change_definition(editor, style["id"].get<std::string>(), style);
}

// Builds a definition from the starting block's style plus what the selection shows. A selection
// contributes the values shared by all its pieces. A non-empty block contributes the values shared
// by its own pieces. An empty block contributes the cursor's character format.
Json selection_definition(StyleEditor &editor)
{
    const Json settings = live_settings(editor);
    const QTextCursor cursor = editor.text_cursor();
    const QTextBlock start = editor.document()->findBlock(cursor.selectionStart());
    Json style = definition(Json(block_identity(start)), settings);
    Json values;
    if (cursor.hasSelection()) {
        std::vector<Piece> pieces;
        for (const QTextBlock &block : selected_blocks(cursor)) {
            std::vector<Piece> more = text_pieces(block, cursor.selectionStart(), cursor.selectionEnd());
            pieces.insert(pieces.end(), more.begin(), more.end());
        }
        values = shared_values(pieces);
    } else if (start.length() > 1) {
        values = shared_values(text_pieces(start));
    } else {
        values = character(cursor.charFormat());
    }
    for (const auto &[key, value] : values.items())
        style[key] = value;
    const Json attributes = paragraph(start.blockFormat());
    for (const auto &[key, value] : attributes.items())
        style["paragraph"][key] = value;
    return style;
}

// Creates a custom style from the selection under a new id and the checked name, saves it to
// library when given, registers it and applies it to the selected blocks in one undo step. Returns
// the new id.
std::optional<std::string> create_from_selection(StyleEditor &editor, const QString &name, PersonalStyleStore *library)
{
    if (editor.is_read_only())
        return std::nullopt;
    const Json settings = live_settings(editor);
    Json updated = registry(settings);
    const std::string display_name = checked_style_name(name, updated).toStdString();
    const std::string id = new_custom_id();
    Json style = selection_definition(editor);
    style["id"] = id;
    style["displayName"] = display_name;
    style["paragraph"]["style"] = display_name;
    style["paragraph"]["styleId"] = id;
    style = complete(id, style, settings);
    if (library)
        library->save(style);
    updated[id] = style;
    {
        SuspendedLayout suspended(editor);
        EditBlock step(editor.document());
        write_registry(*editor.document(), updated);
        for (const QTextBlock &block : selected_blocks(editor.text_cursor()))
            apply_block(block, style, definition(Json(block_identity(block)), settings), false);
    }
    sync_registry(editor);
    return id;
}

// Copies a definition under a new id and the checked name, saves it to library when given, and
// writes it into the registry through change_definition.
std::optional<std::string> duplicate(StyleEditor &editor, const std::string &id, const QString &name,
                                     PersonalStyleStore *library)
{
    if (editor.is_read_only())
        return std::nullopt;
    const Json settings = live_settings(editor);
    const std::string display_name = checked_style_name(name, registry(settings)).toStdString();
    const std::string new_id = new_custom_id();
    Json copy = definition(Json(id), settings);
    copy["id"] = new_id;
    copy["displayName"] = display_name;
    copy["paragraph"]["style"] = display_name;
    copy["paragraph"]["styleId"] = new_id;
    copy = complete(new_id, copy, settings);
    if (library)
        library->save(copy);
    change_definition(editor, new_id, copy);
    return new_id;
}

// Applies a style from the personal library. The style is first embedded when its id is missing
// from the document, and the one EditBlock joins the embedding and the application into a single
// undo step.
void apply_saved(StyleEditor &editor, const Json &saved)
{
    if (editor.is_read_only() || !saved.is_object())
        return;
    const std::string id = identity(value_or(saved, "id", Json()));
    const Json settings = live_settings(editor);
    const Json current = registry(settings);
    EditBlock step(editor.document());
    if (!current.contains(id)) {
        // The library may hold a name this document already uses.
        Json embedded = complete(id, saved, settings);
        // Renames the incoming style to a unique display name when the document already uses its
        // name.
        embedded["displayName"] = unique_style_name(embedded["displayName"].get<std::string>(), current, id);
        embedded["paragraph"]["style"] = embedded["displayName"];
        change_definition(editor, id, embedded);
    }
    ombrine::apply(editor, Json(id)); // std::apply would win by argument lookup
}

// Changes a custom style's display name; an id absent from the registry is ignored.
void rename(StyleEditor &editor, const std::string &id, const QString &name)
{
    if (editor.is_read_only())
        return;
    if (is_builtin(Json(id)))
        throw UserError("Built-in styles cannot be renamed.");
    const Json settings = live_settings(editor);
    const Json current = registry(settings);
    if (!current.contains(id))
        return;
    const std::string display_name = checked_style_name(name, current, id).toStdString();
    Json style = current[id];
    style["displayName"] = display_name;
    style["paragraph"]["style"] = display_name;
    // The styleId is set to id in case the stored definition disagreed.
    style["paragraph"]["styleId"] = id;
    change_definition(editor, id, style);
}

// Removes a custom style. Blocks that used it fall back to the first style in IDS and NAMES with
// heading level 0, in one undo step.
void delete_style(StyleEditor &editor, const std::string &id)
{
    if (editor.is_read_only())
        return;
    if (is_builtin(Json(id)))
        throw UserError("Built-in styles cannot be deleted.");
    Json updated = registry(live_settings(editor));
    if (!updated.contains(id))
        return;
    updated.erase(id);
    {
        SuspendedLayout suspended(editor);
        EditBlock step(editor.document());
        write_registry(*editor.document(), updated);
        for_each_block_of(*editor.document(), id, [](const QTextBlock &block) {
            QTextBlockFormat format;
            format.setProperty(STYLE_ID, QString::fromLatin1(IDS[0]));
            format.setProperty(PARAGRAPH_STYLE, QString::fromLatin1(NAMES[0]));
            format.setHeadingLevel(0);
            // Merging keeps every other property of the block.
            QTextCursor(block).mergeBlockFormat(format);
        });
    }
    sync_registry(editor);
}

} // namespace ombrine
