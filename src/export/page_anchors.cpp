/*
 * Moves picture and text-box runs to the blocks and offsets their page anchors name, working on a
 * copy of the project. A first pass over every block's runs queues each anchored object under its
 * target block and marks both the source and target blocks. A second pass rebuilds only the marked
 * blocks: it drops the objects that leave, splits text runs where an arrival lands inside them,
 * and appends arrivals that fall past the end. Both passes must apply the same test for whether an
 * anchor counts, or an object would be dropped without arriving or copied twice.
 */
#include "export/page_anchors.h"

#include <QString>

#include <algorithm>
#include <vector>

namespace ombrine::docx {
namespace {

// The id of the run's image, else of its text box; the first kind present as an object decides, so
// an image without a string id gives an empty id even if a text box follows.
std::string object_id(const Json &run)
{
    for (const char *kind : { "image", "textBox" }) {
        const Json *object = member_or_null(run, kind);
        if (object && object->is_object()) {
            const Json *id = member_or_null(*object, "id");
            return id && id->is_string() ? id->get<std::string>() : std::string();
        }
    }
    return {};
}

// The block's length in the live document: UTF-16 text, one unit per object.
int run_length(const Json &run)
{
    // A text run counts its UTF-16 units, so "é!" counts 2; any other run, including one whose
    // text is not a string, counts 1.
    const Json *text = member_or_null(run, "text");
    if (text && text->is_string())
        return int(QString::fromStdString(text->get<std::string>()).size());
    return 1;
}

// A target must be an object block that is not a scene break and whose runs, if present, form an
// array; a block with no runs can still receive objects.
bool movable_target(const Json &block)
{
    const Json *type = member_or_null(block, "type");
    const Json *runs = member_or_null(block, "runs");
    return block.is_object() && !(type && type->is_string() && type->get<std::string>() == "sceneBreak")
        && (!runs || runs->is_array());
}

} // namespace

Project anchored_on_pages(const Project &project, const PageAnchors &anchors)
{
    if (anchors.empty())
        return project;
    Project result = project;
    // Offsets are the original text's, so every run keeps its original offset
    // while objects leave and arrive.
    std::map<std::size_t, std::vector<std::pair<int, Json>>> arriving;
    // Marks both the blocks objects leave and the blocks they reach, so only those are rebuilt.
    std::vector<bool> touched(result.blocks.size(), false);
    for (std::size_t index = 0; index < result.blocks.size(); ++index) {
        const Json *runs = member_or_null(result.blocks[index], "runs");
        if (!runs || !runs->is_array())
            continue;
        for (const Json &run : *runs) {
            const auto found = anchors.find(object_id(run));
            // Runs without an id never match, even if the map has an empty key.
            if (found == anchors.end() || found->first.empty() || found->second.block >= result.blocks.size()
                || !movable_target(result.blocks[found->second.block]))
                continue;
            // A negative offset is clamped to the block start.
            arriving[found->second.block].push_back({ std::max(0, found->second.offset), run });
            touched[index] = true;
            touched[found->second.block] = true;
        }
    }
    for (std::size_t index = 0; index < result.blocks.size(); ++index) {
        if (!touched[index])
            continue;
        Json &block = result.blocks[index];
        // A target block with no runs starts from an empty list and ends up holding only its
        // arrivals.
        const Json original = block.contains("runs") ? block["runs"] : Json::array();
        std::vector<std::pair<int, Json>> incoming = arriving[index];
        // Stable, so objects anchored at the same offset keep their document order.
        std::stable_sort(incoming.begin(), incoming.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
        auto next = incoming.begin();
        Json runs = Json::array();
        int offset = 0;
        const auto emit_until = [&](int limit) {
            for (; next != incoming.end() && next->first <= limit; ++next)
                runs.push_back(next->second);
        };
        for (const Json &run : original) {
            const int length = run_length(run);
            const auto found = anchors.find(object_id(run));
            const bool leaving = found != anchors.end() && !found->first.empty()
                && found->second.block < result.blocks.size() && movable_target(result.blocks[found->second.block]);
            // Arrivals at or before the run's start go in front of it, so an anchor on a run
            // boundary lands before the following run.
            emit_until(offset);
            const Json *text = member_or_null(run, "text");
            // Example: text "Hello world" at offset 0 with a picture anchored at 5 becomes
            // "Hello", the picture, then " world"; an anchor at the run's very end does not split
            // it and falls to the next run or the tail.
            if (text && text->is_string() && next != incoming.end() && next->first < offset + length) {
                // Split the text run around the objects that land inside it.
                const QString value = QString::fromStdString(text->get<std::string>());
                int start = 0;
                while (next != incoming.end() && next->first < offset + length) {
                    const int cut = next->first - offset;
                    Json piece = run;
                    piece["text"] = value.mid(start, cut - start).toStdString();
                    // An anchor at the piece's start yields no empty piece.
                    if (cut > start)
                        runs.push_back(piece);
                    start = std::max(start, cut);
                    emit_until(next->first);
                }
                Json rest = run;
                rest["text"] = value.mid(start).toStdString();
                runs.push_back(rest);
            } else if (!leaving) {
                runs.push_back(run);
            }
            // Advances even past a dropped object, so offsets stay those of the original text.
            offset += length;
        }
        // Anchors beyond the block's end are appended after its last run.
        emit_until(std::numeric_limits<int>::max());
        block["runs"] = std::move(runs);
    }
    return result;
}

} // namespace ombrine::docx
