/*
 * Editing commands that act on a QTextCursor: paragraph splits, page and scene breaks, list
 * toggling and indenting, character and paragraph formatting, structural deletes and removal of
 * optional hyphens. Mutating commands open an EditStep on the caller's cursor, and most of them
 * write through a separate writer cursor, which leaves the caller's selection where it is. Blocks
 * carry their identity in the BLOCK_ID and BLOCK_KIND properties. New blocks get a fresh id, while
 * "sceneBreak" blocks act as single markers: paragraph formatting skips them and deletion removes
 * them whole. Commands that change lists end by calling restart_list_levels on the whole document.
 */
#include "editor/editing_commands.h"

#include "common/ids.h"
#include "model/fonts.h"
#include "model/format_properties.h"
#include "model/lists.h"
#include "model/style_registry.h"
#include "model/styles.h"
#include "model/text_formats.h"
#include "model/units.h"

#include <QColor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

namespace ombrine {

namespace {

QString fresh_id()
{
    return QString::fromStdString(uid());
}

QString list_id(const QTextList *list)
{
    // Yields an empty string when the list format has no LIST_ID property.
    return list->format().property(LIST_ID).toString();
}

int list_level(const QTextList *list)
{
    // The list format's indent serves as the nesting level, kept within
    // MIN_LIST_LEVEL..MAX_LIST_LEVEL.
    return std::clamp(list->format().indent(), MIN_LIST_LEVEL, MAX_LIST_LEVEL);
}

QTextCharFormat scene_break_char_format(const QTextDocument &document)
{
    // Uses the first family of the document's default font, or DEFAULT_FONT when it lists none,
    // always at size 12.
    const QString family = document.defaultFont().families().value(0, QString::fromLatin1(DEFAULT_FONT));
    return char_format({ { "font", family.toStdString() }, { "size", 12 } });
}

// One stretch of a single fragment inside the selection.
struct Piece
{
    int start;
    int end;
    QTextCharFormat format;
};

// Splits the selection at fragment edges and clips the result to the selection. For example, a
// selection 5..12 over fragments 3..8 and 8..15 gives the pieces 5..8 and 8..12.
std::vector<Piece> pieces_in(const QTextCursor &cursor)
{
    std::vector<Piece> pieces;
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    const QTextDocument *document = cursor.document();
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from < to)
                pieces.push_back({ from, to, fragment.charFormat() });
        }
    }
    return pieces;
}

// Rewrites each run of the selection with its own format passed through
// `change`, so that unrelated inline formatting survives; without a selection
// the format of the next typed text (and of an empty paragraph) changes.
void rewrite_formats(QTextCursor &cursor, const std::function<void(QTextCharFormat &)> &change)
{
    EditStep step(cursor);
    if (cursor.hasSelection()) {
        // Writing through a second cursor leaves the caller's selection as it was.
        QTextCursor writer(cursor.document());
        for (Piece &piece : pieces_in(cursor)) {
            // Pictures, text-box anchors and hidden drop-capital letters keep
            // the formats that make them what they are.
            if (piece.format.hasProperty(TEXT_BOX_DATA) || piece.format.isImageFormat()
                || piece.format.hasProperty(DROP_CAP_SOURCE_DATA))
                continue;
            change(piece.format);
            writer.setPosition(piece.start);
            writer.setPosition(piece.end, QTextCursor::KeepAnchor);
            writer.setCharFormat(piece.format);
        }
        return;
    }
    // With no selection, only the caret's format changes. In an empty block, where length 1 is
    // just the separator, the block char format is also set so that the empty paragraph shows the
    // change.
    QTextCharFormat format = cursor.charFormat();
    change(format);
    cursor.setCharFormat(format);
    if (cursor.block().length() <= 1)
        cursor.setBlockCharFormat(format);
}

Json style_character_run(const QTextBlock &block, const Json &settings)
{
    // Copies every CHAR_KEYS entry from the block's style definition, with null for any key the
    // style lacks.
    const Json style = definition(Json(block_identity(block)), settings);
    Json run = Json::object();
    for (const char *key : CHAR_KEYS)
        run[key] = value_or(style, key, Json());
    return run;
}

void set_pixel_points(QTextCharFormat &format, double points)
{
    // The point size is cleared so that the pixel size alone sets the size.
    format.clearProperty(QTextFormat::FontPointSize);
    format.setProperty(QTextFormat::FontPixelSize, points_to_pixels(points));
}

QTextList *list_above(const QTextBlock &block, const QString &id, const QString &kind_name, int level)
{
    // Searches upwards only through consecutive list items, stopping at the first block outside a
    // list. The list found must match the level, kind and id.
    for (QTextBlock above = block.previous(); above.isValid() && above.textList(); above = above.previous()) {
        QTextList *list = above.textList();
        if (list_level(list) == level && kind(list->format()) == kind_name && list_id(list) == id)
            return list;
    }
    return nullptr;
}

} // namespace

std::vector<QTextBlock> selected_blocks(const QTextCursor &cursor)
{
    const QTextDocument *document = cursor.document();
    // Returns nothing without a document and only the caret's block without a selection.
    if (!document)
        return {};
    if (!cursor.hasSelection())
        return { cursor.block() };
    std::vector<QTextBlock> blocks;
    const int end = cursor.selectionEnd();
    // A block starting exactly at selectionEnd is not included.
    for (QTextBlock block = document->findBlock(cursor.selectionStart()); block.isValid() && block.position() < end;
         block = block.next())
        blocks.push_back(block);
    return blocks;
}

bool is_scene_break(const QTextBlock &block)
{
    return block.blockFormat().stringProperty(BLOCK_KIND) == QLatin1String("sceneBreak");
}

QTextBlockFormat default_paragraph_format()
{
    return block_format({ { "id", uid() }, { "type", "paragraph" } });
}

QTextCharFormat default_char_format(const Json &settings)
{
    return char_format({ { "text", "" }, { "font", value_or(settings, "font", Json(DEFAULT_FONT)) },
        { "size", value_or(settings, "fontSize", Json(12)) } });
}

void leave_scene_marker(QTextCursor &cursor, const Json &settings)
{
    // Acts only with a bare caret inside a scene break: it appends a default paragraph after the
    // marker, and insertBlock moves the cursor into that paragraph.
    if (cursor.hasSelection() || !is_scene_break(cursor.block()))
        return;
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertBlock(default_paragraph_format(), default_char_format(settings));
}

void split_paragraph(QTextCursor &cursor, const Json &settings)
{
    EditStep step(cursor);
    cursor.removeSelectedText();
    const QTextBlock block = cursor.block();
    // Enter in an empty list item takes the item out of the list, resetting its indent, text
    // indent and object index, instead of splitting it.
    if (QTextList *list = block.textList(); list && block.length() <= 1) {
        list->remove(block);
        QTextBlockFormat format = cursor.blockFormat();
        format.setIndent(0);
        format.setTextIndent(0);
        format.setObjectIndex(-1);
        cursor.setBlockFormat(format);
        restart_list_levels(*cursor.document());
        return;
    }
    // The scene-break marker is never split; a default paragraph is appended after it instead.
    if (is_scene_break(block)) {
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertBlock(default_paragraph_format(), default_char_format(settings));
        return;
    }
    // The new block starts from the current block's format but gets a fresh id and the paragraph
    // kind. Page-break, header/footer suppression and drop-cap properties are dropped, so they
    // stay with the original block.
    QTextBlockFormat format = cursor.blockFormat();
    format.setProperty(BLOCK_ID, fresh_id());
    format.setProperty(BLOCK_KIND, QStringLiteral("paragraph"));
    format.clearProperty(QTextFormat::PageBreakPolicy);
    for (int property : { SUPPRESS_HEADER, SUPPRESS_FOOTER, DROP_CAP_LINES, DROP_CAP_POSITION, DROP_CAP_DISTANCE })
        format.clearProperty(property);
    // A split outside a list from a paragraph whose style displayName begins with "Heading " makes
    // the new paragraph use the "normal" style.
    const bool heading = !block.textList()
        && QString::fromStdString(
            value_or(definition(Json(block_identity(block)), settings), "displayName", Json("")).get<std::string>())
               .startsWith(QLatin1String("Heading "));
    QTextCharFormat char_format_now = cursor.charFormat();
    // Drop-cap character properties are cleared so that text typed into the new block is not a
    // drop capital.
    char_format_now.clearProperty(DROP_CAP_SOURCE_DATA);
    char_format_now.clearProperty(DROP_CAP_RENDER);
    cursor.insertBlock(format, char_format_now);
    if (heading) {
        const Json normal = definition(Json("normal"), settings);
        apply_block(cursor.block(), normal);
        QTextBlockFormat body = cursor.blockFormat();
        // The id and kind are set again after apply_block, so the new block keeps its fresh id and
        // the paragraph kind.
        body.setProperty(BLOCK_ID, format.property(BLOCK_ID));
        body.setProperty(BLOCK_KIND, QStringLiteral("paragraph"));
        cursor.setBlockFormat(body);
        Json run = style_character_run(cursor.block(), settings);
        cursor.setCharFormat(char_format(run));
    }
}

void insert_break(QTextCursor &cursor, const QString &kind_name, const Json &settings)
{
    EditStep step(cursor);
    cursor.removeSelectedText();
    if (kind_name == QLatin1String("pageBreak")) {
        // Starting from a scene break, the page break begins with a default paragraph format, and
        // the cursor first moves to the end of the marker so the marker is not split.
        QTextBlockFormat format = is_scene_break(cursor.block()) ? default_paragraph_format() : cursor.blockFormat();
        format.setProperty(BLOCK_ID, fresh_id());
        format.setProperty(BLOCK_KIND, QStringLiteral("pageBreak"));
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        for (int property : { DROP_CAP_LINES, DROP_CAP_POSITION, DROP_CAP_DISTANCE })
            format.clearProperty(property);
        if (is_scene_break(cursor.block()))
            cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertBlock(format, cursor.charFormat());
        return;
    }
    const QTextBlock block = cursor.block();
    // The marker needs an empty block of its own. If the current block has text, is a list item or
    // is already a scene break, a default paragraph is appended first and becomes the marker
    // block.
    if (!block.text().isEmpty() || block.textList() || is_scene_break(block)) {
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertBlock(default_paragraph_format(), default_char_format(settings));
    }
    QTextBlockFormat scene = block_format({ { "id", uid() }, { "type", "sceneBreak" } });
    cursor.setBlockFormat(scene);
    const QTextCharFormat marker = scene_break_char_format(*cursor.document());
    cursor.setBlockCharFormat(marker);
    // After the marker text, a default paragraph follows, and the caret continues in it.
    cursor.insertText(QString::fromLatin1(SCENE_BREAK_TEXT), marker);
    cursor.insertBlock(default_paragraph_format(), default_char_format(settings));
}

void toggle_list(QTextCursor &cursor, const QString &kind_name)
{
    const QTextCharFormat remembered = cursor.charFormat();
    const std::vector<QTextBlock> blocks = selected_blocks(cursor);
    // If every selected block is already a list of this kind, the lists are removed; otherwise the
    // blocks are added to new lists. An empty block list counts as all_in and changes nothing.
    const bool all_in = std::all_of(blocks.begin(), blocks.end(),
        [&](const QTextBlock &block) { return block.textList() && kind(block.textList()->format()) == kind_name; });
    {
        EditStep step(cursor);
        QTextCursor writer(cursor.document());
        if (all_in) {
            for (const QTextBlock &block : blocks) {
                block.textList()->remove(block);
                writer.setPosition(block.position());
                QTextBlockFormat format = writer.blockFormat();
                format.setIndent(0);
                writer.setBlockFormat(format);
            }
        } else {
            const QString id = fresh_id();
            // One new list per level, all sharing one fresh id. The first block at a level creates
            // the list and later blocks join it. Blocks outside a list use level 1, and scene
            // breaks are skipped.
            std::map<int, QTextList *> by_level;
            for (const QTextBlock &block : blocks) {
                if (is_scene_break(block))
                    continue;
                const int level = block.textList() ? list_level(block.textList()) : 1;
                writer.setPosition(block.position());
                if (auto found = by_level.find(level); found != by_level.end()) {
                    found->second->add(block);
                } else {
                    QTextBlockFormat format = writer.blockFormat();
                    format.setIndent(0);
                    writer.setBlockFormat(format);
                    by_level[level] = writer.createList(format_for(kind_name, level, id));
                }
                // Empty blocks get the caret's remembered character format, so text typed into
                // them keeps that formatting.
                if (block.length() <= 1)
                    writer.setBlockCharFormat(remembered);
            }
        }
        restart_list_levels(*cursor.document());
    }
    // With only a caret, the character format that the block changes may have reset is restored.
    if (!cursor.hasSelection())
        cursor.setCharFormat(remembered);
}

void indent_list(QTextCursor &cursor, int delta)
{
    const QTextCharFormat remembered = cursor.charFormat();
    const std::vector<QTextBlock> blocks = selected_blocks(cursor);
    {
        EditStep step(cursor);
        QTextCursor writer(cursor.document());
        // `used` shares one target list among selected blocks that have the same id, kind and new
        // level. `minted` gives each id-less list a single fresh id, so all of its blocks stay
        // together.
        std::map<std::tuple<QString, QString, int>, QTextList *> used;
        std::map<QTextList *, QString> minted;
        for (const QTextBlock &block : blocks) {
            QTextList *list = block.textList();
            if (!list)
                continue;
            const int old_level = list_level(list);
            const int level = std::clamp(old_level + delta, MIN_LIST_LEVEL, MAX_LIST_LEVEL);
            // Blocks already at the minimum or maximum level are left as they are.
            if (level == old_level)
                continue;
            QString id = list_id(list);
            if (id.isEmpty()) {
                auto known = minted.find(list);
                id = known != minted.end() ? known->second : (minted[list] = fresh_id());
            }
            const QString kind_name = kind(list->format());
            const auto key = std::make_tuple(id, kind_name, level);
            QTextList *target = nullptr;
            if (auto found = used.find(key); found != used.end())
                target = found->second;
            if (!target)
                target = list_above(block, id, kind_name, level);
            if (target) {
                target->add(block);
            } else {
                writer.setPosition(block.position());
                target = writer.createList(format_for(kind_name, level, id));
            }
            used[key] = target;
        }
        restart_list_levels(*cursor.document());
    }
    if (!cursor.hasSelection())
        cursor.setCharFormat(remembered);
}

void format_text(QTextCursor &cursor, const QString &name, const QVariant &value, const Json &settings)
{
    const QTextCharFormat current = cursor.charFormat();
    if (name == QLatin1String("clear")) {
        // "clear" resets every run to the block's style character run.
        const QTextCharFormat style = char_format(style_character_run(cursor.block(), settings));
        rewrite_formats(cursor, [&style](QTextCharFormat &format) { format = style; });
        return;
    }
    std::function<void(QTextCharFormat &)> change;
    if (name == QLatin1String("bold")) {
        // Each toggle is decided from the caret's format and then applied to the whole selection.
        // For example, weight Bold at the caret sets Normal on every run.
        const int weight = current.fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold;
        change = [weight](QTextCharFormat &format) { format.setFontWeight(weight); };
    } else if (name == QLatin1String("italic")) {
        const bool on = !current.fontItalic();
        change = [on](QTextCharFormat &format) { format.setFontItalic(on); };
    } else if (name == QLatin1String("underline")) {
        const bool on = !current.fontUnderline();
        change = [on](QTextCharFormat &format) { format.setFontUnderline(on); };
    } else if (name == QLatin1String("strike")) {
        const bool on = !current.fontStrikeOut();
        change = [on](QTextCharFormat &format) { format.setFontStrikeOut(on); };
    } else if (name == QLatin1String("subscript") || name == QLatin1String("superscript")) {
        const auto wanted
            = name == QLatin1String("subscript") ? QTextCharFormat::AlignSubScript : QTextCharFormat::AlignSuperScript;
        // Choosing the same sub- or superscript a second time returns to normal alignment.
        const auto alignment = current.verticalAlignment() == wanted ? QTextCharFormat::AlignNormal : wanted;
        change = [alignment](QTextCharFormat &format) { format.setVerticalAlignment(alignment); };
    } else if (name == QLatin1String("color") || name == QLatin1String("highlight")) {
        const QColor color(value.toString());
        const bool foreground = name == QLatin1String("color");
        // An empty or invalid colour string clears the colour instead of setting it.
        const bool remove = value.toString().isEmpty() || !color.isValid();
        change = [=](QTextCharFormat &format) {
            if (remove)
                foreground ? format.clearForeground() : format.clearBackground();
            else
                foreground ? format.setForeground(color) : format.setBackground(color);
        };
    } else if (name == QLatin1String("font")) {
        const QString family = supported_font(value.toString());
        change = [family](QTextCharFormat &format) {
            format.setFontFamilies(QStringList { family });
            disable_ligatures(format);
        };
    } else if (name == QLatin1String("size")) {
        // The size is clamped to MIN_TEXT_POINTS..MAX_TEXT_POINTS, then stored as pixels by
        // set_pixel_points.
        const double points = std::clamp(value.toDouble(), double(MIN_TEXT_POINTS), double(MAX_TEXT_POINTS));
        change = [points](QTextCharFormat &format) { set_pixel_points(format, points); };
    } else {
        return;
    }
    rewrite_formats(cursor, change);
}

// Prefers a pixel size (converted to points), then a positive point size, then the project's
// fontSize, and finally 12.
double current_points(const QTextCursor &cursor, const Json &settings)
{
    const QTextCharFormat format = cursor.charFormat();
    if (format.hasProperty(QTextFormat::FontPixelSize))
        return pixels_to_points(format.property(QTextFormat::FontPixelSize).toDouble());
    if (format.fontPointSize() > 0)
        return format.fontPointSize();
    const Json size = value_or(settings, "fontSize", Json(12));
    return size.is_number() ? size.get<double>() : 12.0;
}

void change_size(QTextCursor &cursor, double delta, const Json &settings)
{
    // For example, 12 pt with delta +2 requests 14 pt, clamped to the allowed range.
    const double points
        = std::clamp(current_points(cursor, settings) + delta, double(MIN_TEXT_POINTS), double(MAX_TEXT_POINTS));
    format_text(cursor, QStringLiteral("size"), points, settings);
}

void change_indent(QTextCursor &cursor, int steps, double body_width)
{
    // Inside a list, indenting changes the list level instead of the margin.
    if (cursor.block().textList()) {
        indent_list(cursor, steps);
        return;
    }
    // The margin may not exceed the body width minus 96 px and is never negative; a body width of
    // 600 gives a limit of 504.
    const double limit = std::max(0.0, body_width - 96);
    EditStep step(cursor);
    QTextCursor writer(cursor.document());
    for (const QTextBlock &block : selected_blocks(cursor)) {
        QTextBlockFormat format = block.blockFormat();
        const double margin = std::clamp(format.leftMargin() + steps * INDENT_STEP_PIXELS, 0.0, limit);
        if (margin == format.leftMargin())
            continue;
        format.setLeftMargin(margin);
        writer.setPosition(block.position());
        writer.setBlockFormat(format);
    }
}

void merge_paragraph_format(QTextCursor &cursor, const QTextBlockFormat &change, bool whole_document)
{
    EditStep step(cursor);
    QTextCursor writer(cursor.document());
    const auto merge = [&](const QTextBlock &block) {
        // Scene-break markers keep their own paragraph format.
        if (is_scene_break(block))
            return;
        writer.setPosition(block.position());
        writer.mergeBlockFormat(change);
    };
    if (whole_document) {
        for (QTextBlock block = cursor.document()->begin(); block.isValid(); block = block.next())
            merge(block);
    } else {
        for (const QTextBlock &block : selected_blocks(cursor))
            merge(block);
    }
}

void set_line_spacing(QTextCursor &cursor, double percent)
{
    QTextBlockFormat change;
    // The value is a proportional percentage; 150 gives one and a half times the normal line
    // height.
    change.setLineHeight(percent, QTextBlockFormat::ProportionalHeight);
    merge_paragraph_format(cursor, change);
}

void align(QTextCursor &cursor, Qt::Alignment alignment)
{
    QTextBlockFormat change;
    change.setAlignment(alignment);
    merge_paragraph_format(cursor, change);
}

namespace {

// Removes `block` and its paragraph mark; the neighbour keeps its own format.
void remove_block(QTextCursor &cursor, const QTextBlock &block)
{
    QTextCursor writer(cursor.document());
    const QTextBlock previous = block.previous();
    const QTextBlock next = block.next();
    // Deletes from the previous block's separator to just before this block's separator. The
    // merged block keeps the previous block's format.
    if (previous.isValid()) {
        writer.setPosition(previous.position() + previous.length() - 1);
        writer.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        writer.removeSelectedText();
        cursor.setPosition(writer.position());
    } else if (next.isValid()) {
        // For the first block, the block and its separator are removed. The next block's formats
        // are saved and put back, because the remaining block would otherwise carry the removed
        // block's format.
        const QTextBlockFormat survivor = next.blockFormat();
        const QTextCharFormat survivor_chars = next.charFormat();
        writer.setPosition(block.position());
        writer.setPosition(next.position(), QTextCursor::KeepAnchor);
        writer.removeSelectedText();
        writer.setBlockFormat(survivor);
        writer.setBlockCharFormat(survivor_chars);
        cursor.setPosition(writer.position());
    } else {
        // For the only block, its text is removed and the block is reset to a default paragraph.
        writer.select(QTextCursor::BlockUnderCursor);
        writer.removeSelectedText();
        writer.setBlockFormat(default_paragraph_format());
        cursor.setPosition(writer.position());
    }
}

} // namespace

// Returns true only when a structural case was handled; false, including whenever there is a
// selection, leaves the key to the normal delete.
bool delete_structure(QTextCursor &cursor, bool backward)
{
    if (cursor.hasSelection())
        return false;
    const QTextBlock block = cursor.block();
    if (is_scene_break(block)) {
        EditStep step(cursor);
        remove_block(cursor, block);
        return true;
    }
    // Backspace at the start of a list item takes the item out of the list.
    if (backward && cursor.atBlockStart()) {
        if (QTextList *list = block.textList()) {
            EditStep step(cursor);
            list->remove(block);
            QTextBlockFormat format = cursor.blockFormat();
            format.setIndent(0);
            format.setObjectIndex(-1);
            cursor.setBlockFormat(format);
            restart_list_levels(*cursor.document());
            return true;
        }
        if (block.previous().isValid() && is_scene_break(block.previous())) {
            EditStep step(cursor);
            // This is where the block will start once the previous block is removed; a marker at
            // 10 with length 2 and this block at 12 gives 10.
            const int offset = block.position() - block.previous().length();
            remove_block(cursor, block.previous());
            cursor.setPosition(offset);
            return true;
        }
    }
    // Forward delete at the end of a block removes a following scene break while the caret stays
    // where it was.
    if (!backward && cursor.atBlockEnd() && block.next().isValid() && is_scene_break(block.next())) {
        const int position = cursor.position();
        EditStep step(cursor);
        remove_block(cursor, block.next());
        cursor.setPosition(position);
        return true;
    }
    return false;
}

int remove_optional_hyphens(QTextCursor &cursor)
{
    int start = cursor.selectionStart();
    int end = cursor.selectionEnd();
    // Without a selection, the range is the current block without its separator.
    if (!cursor.hasSelection()) {
        start = cursor.block().position();
        end = start + cursor.block().length() - 1;
    }
    std::vector<int> found;
    const QTextDocument *document = cursor.document();
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        const QString text = block.text();
        for (int i = 0; i < text.size(); ++i) {
            const int position = block.position() + i;
            // The whole hyphen character must lie inside the range.
            if (text.at(i) == OPTIONAL_HYPHEN && position >= start && position + 1 <= end)
                found.push_back(position);
        }
    }
    if (found.empty())
        return 0;
    EditStep step(cursor);
    QTextCursor writer(cursor.document());
    // Deleting from the last position backwards keeps the earlier recorded positions valid.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        writer.setPosition(*it);
        writer.setPosition(*it + 1, QTextCursor::KeepAnchor);
        writer.removeSelectedText();
    }
    return int(found.size());
}

} // namespace ombrine
