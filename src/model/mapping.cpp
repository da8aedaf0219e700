/*
 * Converts between a stored Project (JSON block records, settings, notes and manifest) and a live
 * QTextDocument. populate clears the document and rebuilds it from the records with undo off. It
 * then restarts list levels, installs the style registry and draws drop caps, and leaves empty
 * undo stacks and an unmodified document. capture goes the other way. It repairs block ids,
 * rebuilds each record from block format, fragments and list, and carries over unknown keys from
 * the previous record with the same id. It also stamps changed records, writes tombstones for
 * vanished blocks and re-anchors notes. MappingHooks supply styles and tables; without them,
 * built-in fallbacks apply.
 */
#include "model/mapping.h"

#include "common/ids.h"
#include "model/drop_caps.h"
#include "model/fonts.h"
#include "model/format_properties.h"
#include "model/lists.h"
#include "model/project.h"
#include "model/text_formats.h"
#include "model/units.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSet>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace ombrine {

namespace {

// Without a table hook every record after the first starts a new block.
class PlainRestorer final : public TableRestorer
{
public:
    // The first record uses the block the fresh cursor already sits in. Later records get a block
    // with empty formats, which populate then replaces through setBlockFormat.
    void position(QTextCursor &cursor, const Json &, std::size_t index) override
    {
        if (index > 0)
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    }
    // There are no tables, so style character formats never target a cell.
    std::optional<QTextTableCell> current_cell() const override { return std::nullopt; }
};

// Returns a static empty object when the key is absent or not an object, so lookups can chain
// without null checks.
const Json &object_member(const Json &object, const char *key)
{
    static const Json EMPTY = Json::object();
    const Json *value = member_or_null(object, key);
    return value && value->is_object() ? *value : EMPTY;
}

// Non-string values read as empty, e.g. {"id": 5} gives "".
std::string string_member(const Json &object, const char *key)
{
    const Json *value = member_or_null(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Fallback definitions for five fixed ids; any other id returns null, which populate skips because
// it is not an object. A size of 0 takes settings.fontSize (default 12), so "normal" with fontSize
// 11 gets 11 while "heading1" is always 20. before/after are in twips, as paragraph_map writes
// them (240 = 12pt), and lineSpacing is the percentage it stores.
Json builtin_definition(const QString &id, const Json &settings)
{
    struct BuiltIn
    {
        const char *id, *name;
        int outline;
        double size; // 0: the document's size
        bool bold;
        int before, after, spacing;
    };
    static constexpr BuiltIn BUILT_INS[] = { { "normal", "Normal", 0, 0, false, 0, 0, 120 },
        { "noSpacing", "No Spacing", 0, 0, false, 0, 0, 100 }, { "heading1", "Heading 1", 1, 20, true, 240, 120, 120 },
        { "heading2", "Heading 2", 2, 16, true, 240, 120, 120 },
        { "heading3", "Heading 3", 3, 14, true, 240, 120, 120 } };
    for (const BuiltIn &style : BUILT_INS) {
        if (id != QLatin1String(style.id))
            continue;
        const Json font_size = value_or(settings, "fontSize", 12);
        return { { "id", style.id }, { "displayName", style.name }, { "outlineLevel", style.outline },
            { "font", value_or(settings, "font", DEFAULT_FONT) },
            { "size", style.size > 0 ? Json(style.size) : font_size }, { "bold", style.bold }, { "italic", false },
            { "underline", false }, { "strike", false }, { "vertical", nullptr }, { "color", nullptr },
            { "highlight", nullptr },
            { "paragraph",
                { { "alignment", 1 }, { "firstLine", 0 }, { "left", 0 }, { "right", 0 }, { "before", style.before },
                    { "after", style.after }, { "lineSpacing", style.spacing }, { "pageBreakBefore", false } } } };
    }
    return nullptr;
}

// Lookup order: the hook if set, then settings.styles[id] when it is an object, then the
// built-ins.
Json style_definition(const MappingHooks &hooks, const QString &id, const Json &settings)
{
    if (hooks.style_definition)
        return hooks.style_definition(id, settings);
    const Json &styles = object_member(settings, "styles");
    if (const Json *stored = member_or_null(styles, sstr(id)); stored && stored->is_object())
        return *stored;
    return builtin_definition(id, settings);
}

// The character part of a style definition, as a text run.
Json style_run(const Json &definition)
{
    // Only keys present in the definition are copied, so absent attributes leave char_format to
    // its own defaults.
    Json run = Json::object();
    for (const char *key :
        { "font", "size", "bold", "italic", "underline", "strike", "vertical", "color", "highlight" }) {
        if (const Json *value = member_or_null(definition, key))
            run[key] = *value;
    }
    return run;
}

// A hook replaces the default entirely. The default stores settings.styles as encoded JSON text
// under STYLE_REGISTRY on the root frame, where capture parses it back. Settings without a styles
// object leave the frame untouched.
void install_registry(QTextDocument &document, const Json &settings, const MappingHooks &hooks)
{
    if (hooks.install_registry) {
        hooks.install_registry(document, settings);
        return;
    }
    const Json *styles = member_or_null(settings, "styles");
    if (!styles || !styles->is_object())
        return;
    QTextFrameFormat format = document.rootFrame()->frameFormat();
    format.setProperty(STYLE_REGISTRY, QString::fromUtf8(encoded(*styles)));
    document.rootFrame()->setFrameFormat(format);
}

using ListKey = std::tuple<std::string, int, std::string>;

// A block joins an existing QTextList only when id, clamped level and kind all match. A record
// without an id gets a fresh uid in its format, but its key keeps the empty id, so later id-less
// records of the same level and kind join that same list. A non-numeric level counts as 1.
void join_list(QTextCursor &cursor, const Json &list, std::map<ListKey, QTextList *> &lists)
{
    const std::string id = string_member(list, "id");
    const Json level_value = value_or(list, "level", 1);
    const int level = std::clamp(level_value.is_number() ? level_value.get<int>() : 1, 1, 8);
    const std::string style = string_member(list, "style") == "bullet" ? "bullet" : "number";
    const ListKey key { id, level, style };
    if (const auto found = lists.find(key); found != lists.end() && found->second) {
        found->second->add(cursor.block());
        return;
    }
    lists[key] = cursor.createList(format_for(qstr(style), level, qstr(id.empty() ? uid() : id)));
}

// Records equal apart from the stamps that capture itself writes.
bool is_stamp(const std::string &key)
{
    return key == "modified" || key == "revisionId";
}

// Checks both directions without stamps: every non-stamp key of a must match in b, and the counts
// must agree. So a non-stamp key only in b, e.g. a {"x":1} extra, makes the records differ.
bool same_except_stamps(const Json &a, const Json &b)
{
    std::size_t compared = 0;
    for (auto it = a.begin(); it != a.end(); ++it) {
        if (is_stamp(it.key()))
            continue;
        const auto other = b.find(it.key());
        if (other == b.end() || *other != it.value())
            return false;
        ++compared;
    }
    std::size_t other_count = 0;
    for (auto it = b.begin(); it != b.end(); ++it) {
        if (!is_stamp(it.key()))
            ++other_count;
    }
    return compared == other_count;
}

// Keys capture writes afresh for every block; any other key of the previous record is copied
// through unchanged.
bool is_rebuilt_key(const std::string &key)
{
    return key == "runs" || key == "paragraph" || key == "tableCell" || key == "tableSpec" || key == "list"
        || key == "type" || key == "id";
}

// Requires the same key count and equal values for every key except "text", so two runs differing
// only in text count as mergeable.
bool same_text_attributes(const Json &a, const Json &b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
        if (it.key() == "text")
            continue;
        const auto other = b.find(it.key());
        if (other == b.end() || *other != it.value())
            return false;
    }
    return true;
}

// Qt merges equal neighbouring fragments; equal neighbouring runs (a hidden
// drop-capital letter and the rest of its word) are merged the same way so a
// round trip changes nothing.
void append_run(Json &runs, Json run)
{
    if (!runs.empty()) {
        Json &last = runs.back();
        // Object runs carry no "text" key, so pictures and text boxes are never merged.
        if (last.contains("text") && run.contains("text") && same_text_attributes(last, run)) {
            last["text"] = last["text"].get<std::string>() + run["text"].get<std::string>();
            return;
        }
    }
    runs.push_back(std::move(run));
}

Json block_runs(const QTextBlock &block, const InstalledFamilies &families)
{
    Json runs = Json::array();
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        // A null run means run_data chose to skip the fragment.
        Json run = run_data(fragment, families);
        if (run.is_null())
            continue;
        // Identical neighbouring objects share one fragment: one run each.
        const bool object = run.contains("image") || run.contains("textBox");
        // A fragment holding three identical pictures has length 3: two copies are pushed here,
        // then append_run adds the third.
        const int repeats = object ? fragment.length() : 1;
        for (int i = 1; i < repeats; ++i)
            runs.push_back(run);
        append_run(runs, std::move(run));
    }
    return runs;
}

Json paragraph_map(
    const QTextBlockFormat &format, const Json &previous, const Json &settings, const MappingHooks &hooks)
{
    // Starts from the previous paragraph object, so keys this function never writes survive a
    // capture.
    Json paragraph = previous.is_object() ? previous : Json::object();
    paragraph["alignment"] = int(format.alignment());
    paragraph["firstLine"] = twips(format.textIndent());
    paragraph["left"] = twips(format.leftMargin());
    paragraph["right"] = twips(format.rightMargin());
    paragraph["before"] = twips(format.topMargin());
    paragraph["after"] = twips(format.bottomMargin());
    // PageBreak_AlwaysBefore is a flag bit, so it is tested by masking the policy.
    paragraph["pageBreakBefore"] = bool(format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
    paragraph["keepNext"] = format.boolProperty(KEEP_NEXT);
    paragraph["keepTogether"] = format.boolProperty(KEEP_TOGETHER) || format.nonBreakableLines();
    paragraph["suppressHeader"] = format.boolProperty(SUPPRESS_HEADER);
    paragraph["suppressFooter"] = format.boolProperty(SUPPRESS_FOOTER);

    // All three spacing keys are removed first, so switching mode never leaves a stale key.
    // Exactly one is then written; a proportional height of 0 is stored as 100.
    paragraph.erase("lineSpacingExact");
    paragraph.erase("lineSpacingMinimum");
    paragraph.erase("lineSpacing");
    if (format.lineHeightType() == QTextBlockFormat::FixedHeight)
        paragraph["lineSpacingExact"] = twips(format.lineHeight());
    else if (format.lineHeightType() == QTextBlockFormat::MinimumHeight)
        paragraph["lineSpacingMinimum"] = twips(format.lineHeight());
    else
        paragraph["lineSpacing"] = json_number(format.lineHeight() == 0 ? 100 : format.lineHeight());

    const QString style_id = format.property(STYLE_ID).toString();
    const QString style_name = format.property(PARAGRAPH_STYLE).toString();
    // outlineLevel is stored only when the heading level does not come from the style. A block
    // styled heading1 (outlineLevel 1) gets no key, while a Normal block with heading level 2
    // stores 2.
    const int heading = format.headingLevel();
    bool style_has_outline = false;
    if (heading > 0) {
        const Json definition
            = style_definition(hooks, style_id.isEmpty() ? style_identity(sstr(style_name)) : style_id, settings);
        const Json outline = value_or(definition, "outlineLevel", 0);
        style_has_outline = outline.is_number() && outline.get<double>() > 0;
    }
    if (heading > 0 && !style_has_outline)
        paragraph["outlineLevel"] = heading;
    else
        paragraph.erase("outlineLevel");

    // Fewer than 2 lines means no drop cap. Higher counts are clamped, e.g. 7 is stored as 5. Any
    // position other than "raised" is written as "dropped".
    if (const int lines = format.property(DROP_CAP_LINES).toInt(); lines >= 2) {
        paragraph["dropCapLines"] = std::clamp(lines, 2, 5);
        paragraph["dropCapPosition"] = format.property(DROP_CAP_POSITION).toString() == "raised" ? "raised" : "dropped";
        if (format.hasProperty(DROP_CAP_DISTANCE)) {
            const QVariant distance = format.property(DROP_CAP_DISTANCE);
            bool number = false;
            const double value = distance.toDouble(&number);
            // A numeric distance is truncated and floored at zero: 12.9 gives 12 and -3 gives 0. A
            // non-numeric, non-empty value removes the key; an empty string keeps the previous
            // value.
            if (number)
                paragraph["dropCapDistance"] = std::max(0, int(std::trunc(value)));
            else if (!distance.toString().isEmpty())
                paragraph.erase("dropCapDistance");
        }
    } else {
        paragraph.erase("dropCapLines");
        paragraph.erase("dropCapPosition");
        paragraph.erase("dropCapDistance");
    }

    if (style_id.isEmpty())
        paragraph.erase("styleId");
    else
        paragraph["styleId"] = sstr(style_id);
    if (style_name.isEmpty())
        paragraph.erase("style");
    else
        paragraph["style"] = sstr(style_name);
    return paragraph;
}

// Text of a stored block as the document holds it (one character per object).
QString record_text(const Json &block)
{
    QString out;
    const Json *runs = member_or_null(block, "runs");
    if (!runs || !runs->is_array())
        return out;
    // Each picture or text box counts as one character, matching how the document holds objects,
    // so stored offsets line up with live positions.
    for (const Json &run : *runs) {
        if (run.contains("textBox"))
            out += TEXT_BOX_ANCHOR;
        else if (run.contains("image"))
            out += OBJECT_REPLACEMENT;
        else
            out += qstr(string_member(run, "text"));
    }
    return out;
}

// A caret whose paragraph id vanished still marks the note's text when the
// text around it is the text that stood around the stored offset: the
// paragraph was joined to its neighbour, not deleted.
bool caret_still_in_note_text(const QTextCursor &cursor, const Json &anchor, const Json *old_block)
{
    if (!old_block)
        return false;
    const QString old_text = record_text(*old_block);
    const Json offset_value = value_or(anchor, "offset", 0);
    // The stored offset is clamped into the old text, so a stale offset cannot index past it.
    const int offset = std::clamp(offset_value.is_number() ? offset_value.get<int>() : 0, 0, int(old_text.size()));
    constexpr int CONTEXT = 8;
    // Up to eight characters on each side: at offset 3, before is characters 0-2 and after is
    // characters 3-10.
    const QString before = old_text.mid(std::max(0, offset - CONTEXT), std::min(CONTEXT, offset));
    const QString after = old_text.mid(offset, CONTEXT);
    // Both sides are empty only when the old block had no text, which gives no evidence to match.
    if (before.isEmpty() && after.isEmpty())
        return false;
    const QTextBlock block = cursor.block();
    const QString live = block.text();
    const int caret = cursor.position() - block.position();
    // The live block must show the same "before" text ending at the caret and the same "after"
    // text starting there.
    return caret >= before.size() && live.mid(caret - before.size(), before.size()) == before
        && live.mid(caret, after.size()) == after;
}

// Writes the start block id and block-relative offset. A real selection adds end id, end offset
// and affinity "selection". Otherwise the end keys are removed and affinity becomes "after". An
// invalid start block leaves the anchor unchanged.
void reanchor(Json &anchor, const QTextCursor &cursor, const QTextDocument &document)
{
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    const QTextBlock start_block = document.findBlock(start);
    if (!start_block.isValid())
        return;
    anchor["blockId"] = sstr(block_id(start_block));
    anchor["offset"] = std::max(0, start - start_block.position());
    const QTextBlock end_block = document.findBlock(end);
    if (cursor.hasSelection() && end > start && end_block.isValid()) {
        anchor["endBlockId"] = sstr(block_id(end_block));
        anchor["endOffset"] = std::max(0, end - end_block.position());
        anchor["affinity"] = "selection";
    } else {
        anchor.erase("endBlockId");
        anchor.erase("endOffset");
        anchor["affinity"] = "after";
    }
}

// Moves each note's anchor to its live cursor when the stored block still exists, a selection
// remains, or the caret sits in the same text. A note whose previous affinity was "selection"
// never follows by text context. Non-object notes are skipped.
void update_notes(Project &project, const std::unordered_set<std::string> &live_ids,
    const std::unordered_map<std::string, const Json *> &previous_blocks, const QTextDocument &document,
    const NoteCursors *cursors)
{
    for (Json &note : project.notes) {
        if (!note.is_object())
            continue;
        Json anchor = value_or(note, "anchor", Json::object());
        if (!anchor.is_object())
            anchor = Json::object();
        const std::string stored = string_member(anchor, "blockId");
        const bool was_orphaned = value_or(note, "orphaned", false) == Json(true);
        // When cursors is null the default iterator is never dereferenced, because live_cursor
        // also requires cursors.
        const auto cursor = cursors ? cursors->find(string_member(note, "id")) : NoteCursors::const_iterator();
        const bool live_cursor
            = cursors && cursor != cursors->end() && !cursor->second.isNull() && cursor->second.document() == &document;
        // An orphaned note keeps its stored anchor; its cursor collapsed when
        // the text went and no longer marks it.
        if (live_cursor && !was_orphaned) {
            bool follow = live_ids.count(stored) > 0 || cursor->second.hasSelection();
            if (!follow && value_or(anchor, "affinity", "") != Json("selection")) {
                const auto old = previous_blocks.find(stored);
                follow = caret_still_in_note_text(
                    cursor->second, anchor, old == previous_blocks.end() ? nullptr : old->second);
            }
            if (follow) {
                reanchor(anchor, cursor->second, document);
                note["anchor"] = anchor;
            }
        }
        // Recomputed on every capture from the final anchor, so a note becomes un-orphaned if its
        // block id appears again.
        note["orphaned"] = live_ids.count(string_member(anchor, "blockId")) == 0;
    }
}

InstalledFamilies installed_families()
{
    // Returns an engaged empty list rather than nullopt, so run_data for every fragment uses this
    // one snapshot instead of querying the database again.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QStringList();
    return QFontDatabase::families();
}

} // namespace

QString block_id(const QTextBlock &block)
{
    // Empty when the block carries no BLOCK_ID.
    return block.blockFormat().property(BLOCK_ID).toString();
}

// Linear scan returning the first match. An empty id never matches, and with duplicate ids the
// earliest block wins.
QTextBlock find_block(const QTextDocument &document, const QString &id)
{
    if (id.isEmpty())
        return {};
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block_id(block) == id)
            return block;
    }
    return {};
}

void populate(QTextDocument &document, const Project &project, const MappingHooks &hooks)
{
    // A picture without id fails before the document is touched, so a bad
    // record never leaves a half-built document behind.
    for (const Json &block : project.blocks) {
        if (const Json *runs = member_or_null(block, "runs"); runs && runs->is_array()) {
            for (const Json &run : *runs) {
                // The result is discarded; only the check matters here.
                if (member_or_null(run, "image"))
                    image_format(run);
            }
        }
    }
    // Undo is off so the rebuild is not recorded; the previous setting is restored at the end.
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    document.clear();
    configure(document, project.settings);
    install_image_resources(document, project);

    std::unique_ptr<TableRestorer> restorer
        = hooks.table_restorer ? hooks.table_restorer(document) : std::make_unique<PlainRestorer>();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    std::map<ListKey, QTextList *> lists;
    // Used for scene breaks and for the single paragraph of an empty project.
    const QString default_family = supported_font(qstr(string_member(project.settings, "font")));
    for (std::size_t index = 0; index < project.blocks.size(); ++index) {
        const Json &block = project.blocks[index];
        // The restorer places the cursor, possibly inside a table cell, before the block format is
        // applied.
        restorer->position(cursor, block, index);
        cursor.setBlockFormat(block_format(block));

        const Json &paragraph = object_member(block, "paragraph");
        // styleId is preferred; the display name is consulted only when no id is stored.
        const Json *style = member_or_null(paragraph, "styleId");
        if (!style)
            style = member_or_null(paragraph, "style");
        if (style) {
            const Json definition = style_definition(hooks, style_identity(*style), project.settings);
            if (definition.is_object())
                set_block_char_format(cursor, char_format(style_run(definition)), restorer->current_cell());
        }

        // A scene break always gets the fixed text in the default family at size 12, whatever runs
        // the record holds; capture writes no runs for it.
        if (string_member(block, "type") == "sceneBreak") {
            cursor.insertText(SCENE_BREAK_TEXT, char_format({ { "font", sstr(default_family) }, { "size", 12 } }));
        } else if (const Json *runs = member_or_null(block, "runs"); runs && runs->is_array()) {
            for (const Json &run : *runs)
                insert_run(cursor, run);
        }
        // Joined after the text is in, so the list item covers the finished block.
        if (const Json *list = member_or_null(block, "list"); list && list->is_object())
            join_list(cursor, *list, lists);
    }
    if (project.blocks.empty()) {
        // A missing documentType counts as a book, whose first line is indented 360 twips (a
        // quarter inch).
        const bool book = string_member(project.manifest, "documentType") != "document";
        cursor.setBlockFormat(block_format(
            { { "id", uid() }, { "type", "paragraph" }, { "paragraph", { { "firstLine", book ? 360 : 0 } } } }));
        cursor.setBlockCharFormat(char_format({ { "font", sstr(default_family) }, { "size", 12 } }));
    }
    // These steps need every block in place: list regrouping reads the full order, and drop caps
    // scan all blocks.
    restart_list_levels(document);
    install_registry(document, project.settings, hooks);
    refresh_drop_caps(document);
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
    // Stacks are cleared so loading cannot be undone, and the freshly loaded document counts as
    // unmodified.
    document.clearUndoRedoStacks();
    document.setModified(false);
}

// Returns how many blocks got a new id. The first block with an id keeps it; later duplicates and
// blocks without one are renumbered. Recorded positions stay valid because only block formats
// change. Blocks without BLOCK_KIND also become "paragraph". Layout is paused only when more than
// one repair is needed.
int normalize_ids(QTextDocument &document)
{
    QSet<QString> seen;
    std::vector<int> repairs; // block positions
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString id = block_id(block);
        if (id.isEmpty() || seen.contains(id))
            repairs.push_back(block.position());
        else
            seen.insert(id);
    }
    if (repairs.empty())
        return 0;
    const bool many = repairs.size() > 1;
    const bool layout = document.isLayoutEnabled();
    if (many)
        document.setLayoutEnabled(false);
    QTextCursor cursor(&document);
    // The repair joins the previous undo step instead of adding one of its own.
    cursor.joinPreviousEditBlock();
    for (const int position : repairs) {
        cursor.setPosition(position);
        QTextBlockFormat format = cursor.blockFormat();
        format.setProperty(BLOCK_ID, qstr(uid()));
        if (!format.hasProperty(BLOCK_KIND))
            format.setProperty(BLOCK_KIND, QString("paragraph"));
        cursor.setBlockFormat(format);
    }
    cursor.endEditBlock();
    if (many)
        document.setLayoutEnabled(layout);
    return int(repairs.size());
}

Project capture(QTextDocument &document, const Project &previous, const CaptureOptions &options)
{
    const MappingHooks &hooks = options.hooks;
    // Runs first so each record below has a unique, non-empty id; this edits the document.
    normalize_ids(document);
    // Blocks are rebuilt below; copying the previous ones first would double
    // the work on the GUI thread.
    Project project;
    project.manifest = previous.manifest;
    project.settings = previous.settings;
    project.notes = previous.notes;
    project.tombstones = previous.tombstones;
    project.extra = previous.extra;
    // One stamp serves every record, tombstone and the manifest of this capture.
    const std::string stamp = now();

    const QVariant registry = document.rootFrame()->frameFormat().property(STYLE_REGISTRY);
    if (registry.isValid()) {
        const QByteArray bytes = registry.toString().toUtf8();
        // Parsed without exceptions; invalid text gives a discarded value that is not an object,
        // so the previous styles remain.
        Json styles = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
        if (styles.is_object()) {
            project.settings["styles"] = std::move(styles);
            project.settings["stylesVersion"] = 2;
        }
    }
    const std::map<int, Json> membership
        = hooks.table_membership ? hooks.table_membership(document) : std::map<int, Json>();
    // Version 2 only when the table hook reports any membership.
    project.manifest["schemaVersion"] = membership.empty() ? 1 : 2;

    std::unordered_map<std::string, const Json *> previous_blocks;
    previous_blocks.reserve(previous.blocks.size());
    for (const Json &block : previous.blocks)
        previous_blocks.emplace(string_member(block, "id"), &block);

    const InstalledFamilies families = installed_families();
    std::vector<Json> blocks;
    std::unordered_set<std::string> live_ids;
    QTextCursor list_cursor(&document);
    bool naming_lists = false;
    int number = 0;
    // `number` counts blocks from zero, matching the block numbers the membership map is keyed by.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++number) {
        const QTextBlockFormat format = block.blockFormat();
        const std::string id = sstr(format.property(BLOCK_ID).toString());
        const auto found = previous_blocks.find(id);
        const Json *old = found == previous_blocks.end() ? nullptr : found->second;
        // Keys this mapping does not write ride along from the previous record.
        Json record = Json::object();
        if (old && old->is_object()) {
            for (auto it = old->begin(); it != old->end(); ++it) {
                if (!is_rebuilt_key(it.key()))
                    record.emplace(it.key(), it.value());
            }
        }
        record["id"] = id;
        // created survives from the old record; only new ids get this capture's stamp.
        if (!record.contains("created"))
            record["created"] = stamp;
        // Table keys from membership override anything carried over.
        if (const auto cell = membership.find(number); cell != membership.end() && cell->second.is_object()) {
            for (auto it = cell->second.begin(); it != cell->second.end(); ++it)
                record[it.key()] = it.value();
        }

        QString type = format.property(BLOCK_KIND).toString();
        // A scene break whose text was edited, e.g. to "* * x", is saved as an ordinary paragraph.
        if (type.isEmpty() || (type == "sceneBreak" && block.text() != SCENE_BREAK_TEXT))
            type = "paragraph";
        record["type"] = sstr(type);
        record["paragraph"] = paragraph_map(
            format, old ? value_or(*old, "paragraph", Json::object()) : Json::object(), project.settings, hooks);
        record["runs"] = type == "sceneBreak" ? Json::array() : block_runs(block, families);

        if (QTextList *list = block.textList()) {
            QTextListFormat list_format = list->format();
            QString list_id = list_format.property(LIST_ID).toString();
            // A list without LIST_ID is given one in the document. These edits join the previous
            // undo step, which is opened once and closed after the loop.
            if (list_id.isEmpty()) {
                if (!naming_lists) {
                    list_cursor.joinPreviousEditBlock();
                    naming_lists = true;
                }
                list_id = qstr(uid());
                list_format.setProperty(LIST_ID, list_id);
                list->setFormat(list_format);
            }
            // The level is stored as Qt's raw indent, without clamping.
            record["list"]
                = { { "id", sstr(list_id) }, { "level", list_format.indent() }, { "style", sstr(kind(list_format)) } };
        }

        // Carried-over stamps stay when nothing else changed. A new block, with no old record,
        // always gets fresh stamps.
        if (!old || !same_except_stamps(record, *old)) {
            record["modified"] = stamp;
            record["revisionId"] = uid();
        }
        live_ids.insert(id);
        blocks.push_back(std::move(record));
    }
    if (naming_lists)
        list_cursor.endEditBlock();

    // Every previous id missing from the document gets a tombstone, appended after the tombstones
    // carried over.
    for (const Json &block : previous.blocks) {
        const std::string id = string_member(block, "id");
        if (!live_ids.count(id))
            project.tombstones.push_back({ { "id", id }, { "kind", "block" }, { "modified", stamp } });
    }
    project.blocks = std::move(blocks);
    // Runs after the blocks are final, so orphan checks see this capture's live ids.
    update_notes(project, live_ids, previous_blocks, document, options.note_cursors);

    // Chains revisions: the parent is the previous revisionId (null if absent), and the counter
    // rises by one, e.g. 41 becomes 42; a missing counter gives 1.
    project.manifest["parentRevisionId"] = value_or(previous.manifest, "revisionId", nullptr);
    project.manifest["revisionId"] = uid();
    const Json revision = value_or(previous.manifest, "revision", 0);
    project.manifest["revision"] = (revision.is_number() ? revision.get<std::int64_t>() : 0) + 1;
    project.manifest["modified"] = stamp;
    return project;
}

} // namespace ombrine
