/*
 * Keeps the writer's review state of reader comments in the settings Json, one entry per comment
 * id, and merges that state into reader rows. record writes an action into an entry and remembers
 * which reader reply the writer had seen at that moment. decorate later compares that remembered
 * reply with the row's latest one to choose the status to show, and merges both reply lists.
 * set_handed_over flags entries whose action did not reach the reader integration, and pending
 * rebuilds actions from the flagged entries.
 */
#include "app/reader_review.h"

#include "common/ids.h"

#include <QString>

#include <algorithm>

namespace ombrine::review {

namespace {

std::string text_member(const Json &object, const char *key)
{
    // A missing key, a non-object and a non-string value all give an empty string, so callers
    // treat absent and malformed values alike.
    const Json *value = object.is_object() ? member_or_null(object, key) : nullptr;
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::string trimmed(const std::string &text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

bool writer_role(const Json &reply)
{
    // Case-insensitive, so "Author", "WRITER" and "you" all count as the writer.
    const QString role = QString::fromStdString(text_member(reply, "role")).toLower();
    return role == QLatin1String("author") || role == QLatin1String("writer") || role == QLatin1String("you");
}

// Same reply: the same id; without one, the same role, text and time; plain texts by text.
std::string reply_identity(const Json &reply)
{
    if (reply.is_string())
        return "text:" + reply.get<std::string>();
    if (const std::string id = text_member(reply, "id"); !id.empty())
        return "id:" + id;
    // The unit separator keeps the fields apart, so role "a" with text "bc" does not collide with
    // role "ab" with text "c".
    return "fields:" + text_member(reply, "role") + '\x1f' + text_member(reply, "text") + '\x1f'
        + text_member(reply, "created");
}

Json replies_of(const Json &object)
{
    const Json *replies = object.is_object() ? member_or_null(object, "replies") : nullptr;
    // A copy of the array, or an empty array when the member is absent or not an array.
    return replies && replies->is_array() ? *replies : Json::array();
}

} // namespace

Json entry(const Json &settings, const std::string &comment_id)
{
    // Read only: a missing or malformed map gives an empty entry and leaves the settings
    // untouched.
    const Json *map = settings.is_object() ? member_or_null(settings, KEY) : nullptr;
    if (!map || !map->is_object())
        return Json::object();
    const Json *found = member_or_null(*map, comment_id);
    return found && found->is_object() ? *found : Json::object();
}

Json &entry_for_change(Json &settings, const std::string &comment_id)
{
    // Every level that is missing or of the wrong type is replaced by an empty object, discarding
    // the malformed value. The returned reference is therefore always an object holding a replies
    // array.
    if (!settings.is_object())
        settings = Json::object();
    Json &map = settings[KEY];
    if (!map.is_object())
        map = Json::object();
    Json &found = map[comment_id];
    if (!found.is_object())
        found = Json::object();
    if (!found.contains("replies") || !found["replies"].is_array())
        found["replies"] = Json::array();
    return found;
}

Json decorate(const Json &row, const Json &settings)
{
    Json out = row;
    const Json state = entry(settings, text_member(row, "id"));
    const std::string row_status = text_member(row, "status");
    const Json latest = value_or(row, "latestReaderReply", nullptr);
    const Json reviewed = value_or(state, "reviewedReaderReply", nullptr);
    std::string status;
    // The row's reader-side status wins only when the latest reader reply differs from the one the
    // writer last acted on. Example: the writer resolves while the latest reply is R1, so R1 is
    // recorded. The reader then replies R2 with status reader_replied; R2 differs from R1, so
    // reader_replied shows again. While the latest reply stays R1, the stored "resolved" shows
    // instead.
    if ((row_status == "reader_replied" || row_status == "needs_response") && latest != reviewed)
        status = row_status;
    else if (!text_member(state, "status").empty())
        status = text_member(state, "status");
    else if (!row_status.empty())
        status = row_status;
    else
        status = "open";
    out["status"] = status;

    Json combined = Json::array();
    std::vector<std::string> seen;
    // Row replies come first, then the writer's stored ones. Only the first copy of each identity
    // is kept, in that order.
    for (const Json *source : { &row, &state }) {
        for (const Json &reply : replies_of(*source)) {
            const std::string identity = reply_identity(reply);
            if (std::find(seen.begin(), seen.end(), identity) != seen.end())
                continue;
            seen.push_back(identity);
            combined.push_back(reply);
        }
    }
    // When there is nothing to merge, the row's own replies member is left as it was.
    if (!combined.empty())
        out["replies"] = std::move(combined);
    return out;
}

bool record(Json &settings, const Json &row, const std::string &action, const std::string &text)
{
    static const char *const STATUSES[][2]
        = { { "resolve", "resolved" }, { "dismiss", "dismissed" }, { "reopen", "open" } };
    const std::string reply = trimmed(text);
    std::string status;
    // A reply needs non-blank text after trimming. Other actions ignore the text and are looked up
    // in STATUSES; an unknown action records nothing.
    if (action == "reply") {
        if (reply.empty())
            return false;
        status = "awaiting_reader";
    } else {
        for (const auto &pair : STATUSES)
            if (action == pair[0])
                status = pair[1];
        if (status.empty())
            return false;
    }
    // The entry is created only after the action is known to be valid, so a rejected call leaves
    // the settings unchanged.
    Json &state = entry_for_change(settings, text_member(row, "id"));
    // Remembers what the writer has seen; decorate compares this value to detect later reader
    // replies.
    state["reviewedReaderReply"] = value_or(row, "latestReaderReply", nullptr);
    if (action == "reply")
        state["replies"].push_back({ { "id", uid() }, { "role", "author" }, { "text", reply }, { "created", now() } });
    state["status"] = status;
    state["modified"] = now();
    return true;
}

std::optional<std::string> reply_id(const Json &settings, const std::string &comment_id, const std::string &text)
{
    const std::string wanted = trimmed(text);
    const Json replies = replies_of(entry(settings, comment_id));
    // Searched newest first, so when two writer replies share the same text, the later one's id is
    // returned. A match without an id is skipped.
    for (auto reply = replies.rbegin(); reply != replies.rend(); ++reply) {
        if (!reply->is_object() || !writer_role(*reply) || trimmed(text_member(*reply, "text")) != wanted)
            continue;
        if (const std::string id = text_member(*reply, "id"); !id.empty())
            return id;
    }
    return std::nullopt;
}

void set_handed_over(Json &settings, const std::string &comment_id, bool handed_over, const std::string &error)
{
    Json &state = entry_for_change(settings, comment_id);
    // Success clears both flags. A failure stores the newest error, overwriting any earlier one.
    if (handed_over) {
        state.erase("syncPending");
        state.erase("syncError");
    } else {
        state["syncPending"] = true;
        state["syncError"] = error;
    }
}

std::vector<PendingAction> pending(const Json &settings)
{
    std::vector<PendingAction> out;
    const Json *map = settings.is_object() ? member_or_null(settings, KEY) : nullptr;
    if (!map || !map->is_object())
        return out;
    for (const auto &[id, state] : map->items()) {
        // Only the boolean true counts as pending.
        if (!state.is_object() || value_or(state, "syncPending", false) != Json(true))
            continue;
        PendingAction action { id, {}, {}, text_member(state, "syncError") };
        const std::string status = text_member(state, "status");
        // The action comes from the stored status: awaiting_reader becomes a reply carrying the
        // newest writer reply's text. Any status other than the three known ones, including "open"
        // or an empty status, becomes reopen.
        if (status == "awaiting_reader") {
            action.action = "reply";
            const Json replies = replies_of(state);
            // If there is no writer reply, the action's text stays empty.
            for (auto reply = replies.rbegin(); reply != replies.rend(); ++reply)
                if (reply->is_object() && writer_role(*reply)) {
                    action.text = text_member(*reply, "text");
                    break;
                }
        } else if (status == "resolved") {
            action.action = "resolve";
        } else if (status == "dismissed") {
            action.action = "dismiss";
        } else {
            action.action = "reopen";
        }
        out.push_back(std::move(action));
    }
    return out;
}

} // namespace ombrine::review
