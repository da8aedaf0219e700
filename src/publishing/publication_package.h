#pragma once

#include "common/json.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>

class QTextDocument;

namespace ombrine::publishing {

inline constexpr std::int64_t MAX_PACKAGE = 12 * 1024 * 1024;
inline constexpr int MAX_FILES = 256;
inline constexpr const char *READING_EDITION_EXTENSION = "omr";

// The one publication a project maps to, so an upload replaces its earlier
// version: a name-based (SHA-1) UUID of "ombrine:publication:" + project id.
std::string publication_id(const std::string &project_id);

// Everything a reading edition is built from; the document is read on the
// calling (GUI) thread.
struct PackageSource
{
    const QTextDocument *document = nullptr;
    std::string project_id;
    // The publish draft: authorProfile, workDetails, contentDeclaration, cover,
    // pricing, rights and readEdition sections, each optional.
    Json draft = Json::object();
    QByteArray cover; // the cover file as chosen, JPEG or PNG
    QByteArray fingerprint; // of the manuscript the checks ran on
    QString ornaments_directory;
};

struct BuiltPackage
{
    QByteArray bytes;
    Json manifest;
};

// Builds the stored, name-sorted ZIP of a private reading edition and checks
// it as a receiver would before returning. Throws UserError.
BuiltPackage build_package(const PackageSource &source);

// Checks a reading-edition package without extracting anything: size and
// entry limits, entry names and storage, format, file list, checksums and
// version. Returns its manifest; throws UserError with the first failure.
Json validate_package(const QByteArray &bytes);

} // namespace ombrine::publishing
