#pragma once

#include "model/project.h"

#include <QByteArray>
#include <QStringList>

#include <set>
#include <string>
#include <vector>

namespace ombrine::epub {

struct Heading
{
    int level = 1;
    std::string text;
    std::string href; // "chapter-2.xhtml#h5"
};

struct ContentDocument
{
    std::string file; // inside the content folder
    std::string title;
    QByteArray bytes;
};

struct Resource
{
    std::string file;
    std::string media_type;
    QByteArray bytes;
};

// The readable part of an ebook: one XHTML document per chapter, the headings
// for navigation, the pictures, and the style sheet they share.
struct Content
{
    std::vector<ContentDocument> documents;
    std::vector<Heading> headings;
    std::vector<Resource> images;
    std::string css; // without @font-face rules
    std::set<std::string> families;
    QStringList warnings;
};

inline constexpr const char *STYLE_SHEET_FILE = "styles.css";

// Splits before every level-1 heading outside tables; text before the first
// heading is a document of its own. Works on the plain record, on any thread.
Content build_content(const Project &project, const std::string &title, const std::string &language);

} // namespace ombrine::epub
