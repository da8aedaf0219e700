#pragma once

#include "common/json.h"

#include <QByteArray>
#include <QString>

#include <string>

class QTextDocument;

namespace ombrine {

class OmbrineAccountClient;

// What the publish wizard has gathered, held by the window while it runs:
// the draft sections (authorProfile, workDetails, contentDeclaration,
// qualityCheck, cover, pricing, rights, readEdition) and the cover's bytes,
// which the stored cover section never holds.
struct PublishSections
{
    Json sections = Json::object();
    QByteArray cover_bytes;

    const Json &section(const char *key) const;
};

// The manuscript fingerprint when every check still matches the live
// document and every confirmation is given; otherwise throws UserError with
// the first unmet condition. GUI thread.
QByteArray check_ready(const QTextDocument &document, const PublishSections &sections);

// Sends a built package to the account service, replacing the earlier version
// of the same publication, and returns the confirmed publication record.
// Worker thread only: takes plain values and a client of its own. Throws
// UserError (AccountError) with the writer's message.
Json upload_package(OmbrineAccountClient &client, const std::string &expected_account_id, const QByteArray &package,
    const Json &manifest);

} // namespace ombrine
