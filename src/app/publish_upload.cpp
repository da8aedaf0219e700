/*
 * Decides whether a publishing draft is ready and performs the upload exchange with the account
 * service. check_ready fingerprints the manuscript and throws a UserError unless the stored check
 * results carry that fingerprint and the cover, rights and work fields are confirmed. It returns
 * the fingerprint, which callers compare again later. upload_package runs a single token exchange,
 * verifies the account, looks up any listed version of the publication, posts the base64 package
 * and then requires the answer to echo the expected id, version, visibility and availability. The
 * helpers read JSON leniently and treat wrongly typed values as absent.
 */
#include "app/publish_upload.h"

#include "accounts/account_client.h"
#include "common/errors.h"
#include "publishing/manuscript_fingerprint.h"

namespace ombrine {
namespace {

// Only a real boolean true counts; "true" or 1 give false.
bool is_true(const Json &section, const char *key)
{
    return value_or(section, key, false) == Json(true);
}

// The value must be a string with non-whitespace text; "  " or a number gives false.
bool filled(const Json &section, const char *key)
{
    const Json value = value_or(section, key, "");
    return value.is_string() && !QString::fromStdString(value.get<std::string>()).trimmed().isEmpty();
}

// A check that ran on earlier text records a different fingerprint and so counts as stale.
bool current(const Json &check, const QByteArray &fingerprint)
{
    return is_true(check, "ran") && value_or(check, "manuscriptFingerprint", "") == Json(fingerprint.toStdString());
}

// A record of the service's publication list, whatever its wrapping.
const Json *listed_publication(const Json &answer, const Json &publication_id)
{
    // Accepts either a bare array or an object holding "publications". The returned pointer points
    // into answer and is only valid while answer lives.
    const Json *list = answer.is_array() ? &answer : member_or_null(answer, "publications");
    if (!list || !list->is_array())
        return nullptr;
    for (const Json &entry : *list)
        if (entry.is_object() && value_or(entry, "publicationId", nullptr) == publication_id)
            return &entry;
    return nullptr;
}

} // namespace

const Json &PublishSections::section(const char *key) const
{
    // The shared empty object lets callers hold a reference even when a section is missing or is
    // not an object.
    static const Json empty = Json::object();
    const Json *value = sections.is_object() ? member_or_null(sections, key) : nullptr;
    return value && value->is_object() ? *value : empty;
}

QByteArray check_ready(const QTextDocument &document, const PublishSections &sections)
{
    const QByteArray fingerprint = publishing::manuscript_fingerprint(document);
    const Json &declaration = sections.section("contentDeclaration");
    const Json &quality = sections.section("qualityCheck");
    const Json errors = value_or(quality, "errors", Json::array());
    const Json content_check = value_or(declaration, "contentCheck", Json::object());
    // A missing "errors" defaults to an empty array and passes; a present non-empty or non-array
    // value fails.
    if (!current(content_check.is_object() ? content_check : Json::object(), fingerprint)
        || !is_true(declaration, "authorConfirmed") || !current(quality, fingerprint)
        || !(errors.is_array() && errors.empty()) || !is_true(quality, "authorReviewed"))
        throw UserError("The manuscript checks are missing or out of date. Re-run Content Check and Quality Check.");

    const Json &cover = sections.section("cover");
    const Json &rights = sections.section("rights");
    // The AI declaration must be present and, when it is a string, non-empty.
    const Json *ai = member_or_null(cover, "aiDeclaration");
    if (sections.cover_bytes.isEmpty() || !is_true(cover, "rightsConfirmed") || !is_true(cover, "safetyConfirmed")
        || !ai || (ai->is_string() && ai->get<std::string>().empty()) || !is_true(rights, "authorityConfirmed")
        || !is_true(rights, "licenseConfirmed") || !is_true(rights, "accuracyConfirmed"))
        throw UserError("Complete the cover and rights confirmations before publishing.");

    if (!filled(sections.section("workDetails"), "title") || !filled(sections.section("workDetails"), "blurb")
        || !filled(sections.section("authorProfile"), "name"))
        throw UserError("Complete the author, title, and description before publishing.");
    return fingerprint;
}

Json upload_package(OmbrineAccountClient &client, const std::string &expected_account_id, const QByteArray &package,
    const Json &manifest)
{
    // One exchange: the ID token serves all three requests.
    const QString id_token = client.exchange_token();

    AccountRequest account_request;
    account_request.url = client.service_url(QStringLiteral("/v1/account"));
    account_request.bearer = id_token;
    const Json account = client.send(account_request);
    // The service must report the same account id passed in, a verified email and a ready
    // publishing account; otherwise nothing is uploaded.
    if (!account.is_object() || value_or(account, "accountId", nullptr) != Json(expected_account_id)
        || value_or(account, "emailVerified", false) != Json(true) || !publishing_account_ready(account))
        throw UserError("Your account changed. Close publishing and sign in again.");

    AccountRequest list_request;
    list_request.url = client.service_url(QStringLiteral("/v1/publications"));
    list_request.bearer = id_token;
    const Json publication_id = value_or(manifest, "publicationId", nullptr);
    const Json listed = client.send(list_request);
    const Json *existing = listed_publication(listed, publication_id);
    // With no listed entry the base version is null; otherwise it is the listed entry's version.
    const Json base_version = existing ? value_or(*existing, "version", nullptr) : Json(nullptr);

    AccountRequest upload;
    upload.url = client.service_url(QStringLiteral("/v1/publications"));
    upload.bearer = id_token;
    // Only the upload request uses the longer timeout; the account and list requests keep the
    // default.
    upload.timeout = OmbrineAccountClient::UPLOAD_TIMEOUT;
    // The package bytes travel inside the JSON body as base64 text.
    upload.json = Json { { "baseVersion", base_version }, { "package", package.toBase64().toStdString() } };
    const Json answer = client.send(upload);

    const Json *publication = answer.is_object() ? member_or_null(answer, "publication") : nullptr;
    // The condition below tests that publication is non-null and an object before it calls this
    // lambda, which dereferences publication.
    const auto non_empty = [&](const char *key) {
        const Json value = value_or(*publication, key, "");
        return value.is_string() && !value.get<std::string>().empty();
    };
    // The returned version must equal the manifest's version, which defaults to 0 when absent, and
    // the answer must show test visibility and private availability.
    if (!publication || !publication->is_object() || value_or(*publication, "publicationId", nullptr) != publication_id
        || value_or(*publication, "version", nullptr) != value_or(manifest, "version", Json(0))
        || value_or(*publication, "visibility", nullptr) != Json("test")
        || value_or(*publication, "availability", nullptr) != Json("private") || !non_empty("packageSha256")
        || !non_empty("publishedAt"))
        throw UserError("The server did not confirm this publication. Your draft is retained; retry publishing.");
    return *publication;
}

} // namespace ombrine
