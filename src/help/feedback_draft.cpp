/*
 * Converts problem-report drafts between FeedbackDraft and JSON, and reads and writes them on
 * disk. draft_json writes every field. draft_from_json accepts a record only when every key is
 * present with the right type and the area and id pass their checks, and it reports the first
 * failure through `why`. read_draft puts open, size and parse checks in front of it. save_draft
 * creates the folder, writes the file, and turns failures into UserError messages.
 */
#include "help/feedback_draft.h"

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/ids.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ombrine {
namespace {

// Checked against the file size before reading, so an oversized file is never loaded.
constexpr qint64 MAX_DRAFT_BYTES = 1024 * 1024;

} // namespace

Json draft_json(const FeedbackDraft &draft)
{
    return Json {
        { "trying", draft.trying.toStdString() },
        { "happened", draft.happened.toStdString() },
        { "area", draft.area.toStdString() },
        { "include", draft.include },
        { "facts", diagnostics_json(draft.facts) },
        { "id", draft.id.toStdString() },
        { "signature", draft.signature.toStdString() },
        { "submitted", draft.submitted },
    };
}

std::optional<FeedbackDraft> draft_from_json(const Json &json, QString *why)
{
    // `why` may be null for callers that only need success or failure.
    auto fail = [why](const char *reason) -> std::optional<FeedbackDraft> {
        if (why)
            *why = QString::fromLatin1(reason);
        return std::nullopt;
    };
    if (!json.is_object())
        return fail("the draft is not an object");
    auto text = [&json](const char *key) -> const Json * {
        const auto found = json.find(key);
        // Returns null for a key that is missing and for one of the wrong type, so one null test
        // covers both cases.
        return found != json.end() && found->is_string() ? &*found : nullptr;
    };
    auto flag = [&json](const char *key) -> const Json * {
        const auto found = json.find(key);
        return found != json.end() && found->is_boolean() ? &*found : nullptr;
    };
    const Json *trying = text("trying");
    const Json *happened = text("happened");
    const Json *signature = text("signature");
    const Json *area = text("area");
    const Json *id = text("id");
    const Json *include = flag("include");
    const Json *submitted = flag("submitted");
    // All seven keys are required. Empty strings are accepted for the text keys.
    if (!trying || !happened || !signature || !area || !id || !include || !submitted)
        return fail("a key is missing or has the wrong type");
    const auto facts = json.find("facts");
    if (facts == json.end() || !facts->is_object())
        return fail("the facts are not a map");
    // A single non-string fact rejects the whole draft, even though diagnostics_from_json would
    // only drop it.
    for (const auto &[key, value] : facts->items())
        if (!value.is_string())
            return fail("a fact is not text");
    FeedbackDraft draft;
    draft.area = QString::fromStdString(area->get<std::string>());
    // Must match one of REPORT_AREAS exactly, including case and spacing.
    if (!REPORT_AREAS.contains(draft.area))
        return fail("the area is not one of the choices");
    if (!is_version4_uuid(id->get<std::string>()))
        return fail("the reference is not a version 4 UUID");
    draft.trying = QString::fromStdString(trying->get<std::string>());
    draft.happened = QString::fromStdString(happened->get<std::string>());
    draft.signature = QString::fromStdString(signature->get<std::string>());
    draft.id = QString::fromStdString(id->get<std::string>());
    draft.include = include->get<bool>();
    draft.submitted = submitted->get<bool>();
    // Facts with keys outside DIAGNOSTIC_KEYS are dropped here, and the rest are put back into
    // display order.
    draft.facts = diagnostics_from_json(*facts);
    return draft;
}

std::optional<FeedbackDraft> read_draft(const QString &path, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = QStringLiteral("the draft cannot be opened");
        return std::nullopt;
    }
    if (file.size() > MAX_DRAFT_BYTES) {
        if (why)
            *why = QStringLiteral("the draft is too large");
        return std::nullopt;
    }
    try {
        // parse_json throws on malformed bytes. Otherwise the reason draft_from_json gives is
        // passed through unchanged.
        return draft_from_json(parse_json(file.readAll(), "feedback draft"), why);
    } catch (const std::exception &) {
        if (why)
            *why = QStringLiteral("the draft is not valid JSON");
        return std::nullopt;
    }
}

void save_draft(const QString &path, const Json &draft)
{
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw UserError("Cannot open feedback draft");
    try {
        // Any exception from encoding or writing becomes the single message "Cannot save feedback
        // draft", and its detail is lost.
        write_file_atomically(path, encoded(draft));
    } catch (const std::exception &) {
        throw UserError("Cannot save feedback draft");
    }
}

} // namespace ombrine
