/*
 * Moves passages between the editor and the clipboard. Copying puts the selection into a scratch
 * document, captures it as JSON blocks and writes plain text, HTML, the blocks and the styles they
 * reference. Pasting is planned before the document is touched: plan_paste() tries the block
 * payload, then HTML, then plain text, repairing each candidate and validating it inside a
 * throwaway project, and apply_paste() turns the chosen plan back into a document fragment and
 * inserts it in one edit block.
 */
#include "editor/clipboard.h"

#include "editor/editing_commands.h"
#include "common/errors.h"
#include "common/ids.h"
#include "model/format_properties.h"
#include "model/manuscript_hooks.h"
#include "model/mapping.h"
#include "model/package.h"
#include "model/style_registry.h"
#include "model/styles.h"

#include <QMimeData>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <algorithm>
#include <map>
#include <string>

namespace ombrine {

namespace {

const std::string OBJECT_REPLACEMENT_UTF8 = "\xEF\xBF\xBC";

// The throwaway project only carries the settings into capture(); its other contents and the rest
// of the capture result are discarded.
std::vector<Json> captured_blocks(QTextDocument &scratch, const Json &settings)
{
    Project previous = new_project("book");
    previous.settings = settings;
    CaptureOptions options;
    options.hooks = manuscript_hooks();
    return capture(scratch, previous, options).blocks;
}

// styleId wins over style; a block without a paragraph object, or with neither member, yields
// identity(Json()).
std::string style_of(const Json &block)
{
    const Json *paragraph = member_or_null(block, "paragraph");
    if (!paragraph || !paragraph->is_object())
        return identity(Json());
    const Json *reference = member_or_null(*paragraph, "styleId");
    if (!reference)
        reference = member_or_null(*paragraph, "style");
    return identity(reference ? *reference : Json());
}

bool in_table(const Json &block)
{
    return block.is_object() && block.contains("tableCell");
}

// The picture components the blocks reference, when the project has them:
// a passage cut from this manuscript pastes back with its pictures.
void copy_picture_components(const std::vector<Json> &blocks, const Project &from, Project &to)
{
    // Blocks or runs of the wrong shape and images without a string id are skipped; a referenced
    // picture missing from `from` is left out without error.
    for (const Json &block : blocks) {
        const Json *runs = member_or_null(block, "runs");
        if (!runs || !runs->is_array())
            continue;
        for (const Json &run : *runs) {
            const Json *image = member_or_null(run, "image");
            if (!image || !image->is_object())
                continue;
            const Json id = value_or(*image, "id", Json());
            if (!id.is_string())
                continue;
            const std::string name = IMAGE_EXTRA_PREFIX + id.get<std::string>();
            if (auto found = from.extra.find(name); found != from.extra.end())
                to.extra[name] = found->second;
        }
    }
}

// Holds just the given blocks; when any block carries tableCell the manifest gets schemaVersion 2.
Project project_of(const std::vector<Json> &blocks, const Project &source, const Json &settings)
{
    Project project = new_project("book");
    project.settings = settings;
    project.blocks = blocks;
    if (std::any_of(blocks.begin(), blocks.end(), in_table))
        project.manifest["schemaVersion"] = 2;
    copy_picture_components(blocks, source, project);
    return project;
}

// Any problem (format absent, parse failure, non-array, empty array, or a single non-object
// element) rejects the whole payload with nullopt, and plan_paste() falls back to HTML or text.
std::optional<std::vector<Json>> payload_blocks(const QMimeData &data)
{
    if (!data.hasFormat(QString::fromLatin1(BLOCKS_MIME)))
        return std::nullopt;
    try {
        const Json parsed = parse_json(data.data(QString::fromLatin1(BLOCKS_MIME)), "clipboard blocks");
        if (!parsed.is_array() || parsed.empty())
            return std::nullopt;
        std::vector<Json> blocks;
        for (const Json &block : parsed) {
            if (!block.is_object())
                return std::nullopt;
            blocks.push_back(block);
        }
        return blocks;
    } catch (const UserError &) {
        return std::nullopt;
    }
}

} // namespace

// The fragment goes into a scratch document with the source's default font, so capture reads the
// selection's text and formats without touching the live document.
std::unique_ptr<QMimeData> selection_mime(const QTextCursor &cursor, const Json &settings)
{
    if (!cursor.hasSelection())
        return nullptr;
    const QTextDocumentFragment fragment = cursor.selection();
    QTextDocument scratch;
    scratch.setDefaultFont(cursor.document()->defaultFont());
    QTextCursor(&scratch).insertFragment(fragment);
    const std::vector<Json> blocks = captured_blocks(scratch, settings);

    // Only styles that the copied blocks reference and that exist in the registry are sent; a
    // block whose style is not found contributes nothing.
    const Json styles_in_force = registry(settings);
    Json styles = Json::object();
    for (const Json &block : blocks) {
        const std::string id = style_of(block);
        if (const Json *found = member_or_null(styles_in_force, id))
            styles[id] = *found;
    }

    auto data = std::make_unique<QMimeData>();
    data->setText(fragment.toPlainText());
    data->setHtml(fragment.toHtml());
    data->setData(QString::fromLatin1(BLOCKS_MIME), encoded(Json(blocks)));
    data->setData(QString::fromLatin1(STYLES_MIME), encoded(styles));
    return data;
}

bool pasteable(const QMimeData *data)
{
    return data
        && (data->hasText() || data->hasHtml() || data->hasFormat(QString::fromLatin1(BLOCKS_MIME))
            || data->hasFormat(QString::fromLatin1(IMAGE_MIME))
            || data->hasFormat(QString::fromLatin1(IMAGE_BYTES_MIME)));
}

// Every call hands out fresh ids, so pasting the same payload twice yields distinct blocks and
// lists.
void refresh_pasted_blocks(std::vector<Json> &blocks)
{
    std::map<std::string, std::string> list_ids;
    for (Json &block : blocks) {
        block["id"] = uid();
        if (Json *runs = block.contains("runs") ? &block["runs"] : nullptr; runs && runs->is_array()) {
            for (Json &run : *runs) {
                if (!run.is_object() || !run.contains("text"))
                    continue;
                if (run["text"].is_string()) {
                    std::string text = run["text"].get<std::string>();
                    // The search resumes at the erase position because erasing shifts the
                    // remaining text left; every occurrence is removed.
                    for (auto at = text.find(OBJECT_REPLACEMENT_UTF8); at != std::string::npos;
                         at = text.find(OBJECT_REPLACEMENT_UTF8, at))
                        text.erase(at, OBJECT_REPLACEMENT_UTF8.size());
                    run["text"] = text;
                }
                // Only runs holding text get a size: a number is clamped into
                // MIN_TEXT_POINTS..MAX_TEXT_POINTS, anything else becomes 12.0.
                const Json size = value_or(run, "size", Json());
                run["size"] = size.is_number()
                    ? std::clamp(size.get<double>(), double(MIN_TEXT_POINTS), double(MAX_TEXT_POINTS))
                    : 12.0;
            }
        }
        if (Json *list = block.contains("list") ? &block["list"] : nullptr; list && list->is_object()) {
            const Json old = value_or(*list, "id", Json(""));
            // Old ids map to new ones through list_ids, so blocks of one list stay one list. A
            // missing id reads as "" and a non-string id uses its JSON text as key, so all lists
            // without ids merge into one.
            const std::string key = old.is_string() ? old.get<std::string>() : old.dump();
            auto known = list_ids.find(key);
            if (known == list_ids.end())
                known = list_ids.emplace(key, uid()).first;
            (*list)["id"] = known->second;
        }
    }
}

// A decision with neither plan nor refusal means there was nothing pasteable.
PasteDecision plan_paste(const QMimeData &data, const Project &project, const Json &settings, bool caret_in_table)
{
    PasteDecision decision;
    const bool has_blocks = data.hasFormat(QString::fromLatin1(BLOCKS_MIME));
    if (!data.hasText() && !data.hasHtml() && !has_blocks)
        return decision;

    enum class Source { Blocks, Html, Text };
    bool rich_failed = false;
    for (const Source source : { Source::Blocks, Source::Html, Source::Text }) {
        std::vector<Json> blocks;
        if (source == Source::Blocks) {
            auto payload = payload_blocks(data);
            if (!payload) {
                // Set only when a block payload was offered but unusable; a plan later built from
                // HTML or text then carries the PICTURES_LEFT_OUT notice.
                rich_failed = has_blocks;
                continue;
            }
            blocks = std::move(*payload);
        } else {
            // Sources the clipboard does not offer are skipped.
            if (source == Source::Html ? !data.hasHtml() : !data.hasText())
                continue;
            // A plain-text fallback is only needed when HTML was absent or failed.
            QTextDocument scratch;
            if (source == Source::Html)
                scratch.setHtml(data.html());
            else
                scratch.setPlainText(QString(data.text())
                                         .replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                         .replace(QLatin1Char('\r'), QLatin1Char('\n')));
            try {
                blocks = captured_blocks(scratch, settings);
            } catch (const UserError &error) {
                decision.refusal = PasteRefusal { QString::fromLatin1(PASTE_TABLE_TITLE), error.message() };
                return decision;
            }
        }
        // Checked before the repairs, whichever source produced the blocks, so a table is never
        // planned into a table cell.
        if (caret_in_table && std::any_of(blocks.begin(), blocks.end(), in_table)) {
            decision.refusal
                = PasteRefusal { QString::fromLatin1(PASTE_TABLE_TITLE), QString::fromLatin1(TABLE_IN_TABLE_PASTE) };
            return decision;
        }
        refresh_pasted_blocks(blocks);
        try {
            // A validation failure moves on to the next, plainer source and marks the notice.
            validate(project_of(blocks, project, settings));
        } catch (const UserError &) {
            rich_failed = true;
            continue;
        }

        PastePlan plan;
        Json incoming;
        // Unparsable styles count as absent: styles_came_along stays false and the registry is
        // merged without them.
        if (data.hasFormat(QString::fromLatin1(STYLES_MIME))) {
            try {
                incoming = parse_json(data.data(QString::fromLatin1(STYLES_MIME)), "clipboard styles");
            } catch (const UserError &) {
                incoming = Json();
            }
        }
        plan.styles_came_along = incoming.is_object();
        plan.registry = pasted_registry(settings, blocks, plan.styles_came_along ? incoming : Json());
        plan.blocks = std::move(blocks);
        if (rich_failed)
            plan.notice = QString::fromLatin1(PICTURES_LEFT_OUT);
        decision.plan = std::move(plan);
        return decision;
    }
    // Reached only when every offered source was skipped or failed validation.
    decision.refusal = PasteRefusal { QString::fromLatin1(PASTE_TITLE), QString::fromLatin1(UNSUPPORTED_PASTE) };
    return decision;
}

// The settings handed to populate() carry the plan's merged registry and STYLES_VERSION, so the
// scratch document is built with the pasted styles.
void apply_paste(QTextCursor &cursor, const PastePlan &plan, const Project &project, const Json &settings)
{
    QTextDocument &document = *cursor.document();
    Json merged = settings;
    merged["styles"] = plan.registry;
    merged["stylesVersion"] = STYLES_VERSION;

    QTextDocument scratch;
    populate(scratch, project_of(plan.blocks, project, merged), manuscript_hooks());
    QTextCursor all(&scratch);
    all.select(QTextCursor::Document);
    const QTextDocumentFragment fragment = all.selection();

    // Registry install, scene marker, formats, insertion and id normalization share one edit
    // block, so one undo reverts the whole paste.
    cursor.beginEditBlock();
    install_registry(document, merged);
    leave_scene_marker(cursor, settings);
    // An empty block (length 1 holds only the block separator) with no selection takes on the
    // first pasted block's block and character formats before the insertion.
    if (plan.styles_came_along && !cursor.hasSelection() && cursor.block().length() <= 1) {
        cursor.setBlockFormat(scratch.begin().blockFormat());
        cursor.setBlockCharFormat(scratch.begin().charFormat());
    }
    cursor.insertFragment(fragment);
    normalize_ids(document); // inside the step, so the paste is one document change
    cursor.endEditBlock();
}

} // namespace ombrine
