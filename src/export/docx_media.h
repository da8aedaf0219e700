#pragma once

#include "model/project.h"

#include <QByteArray>

#include <map>
#include <string>
#include <vector>

namespace ombrine::docx {

struct PictureFormat
{
    std::string extension; // empty: not a format Word shows
    std::string content_type;
};

// The format of encoded picture bytes, judged by their signature.
PictureFormat sniff_picture(const QByteArray &bytes);

// The picture re-encoded as PNG; empty when Qt cannot decode it.
QByteArray as_png(const QByteArray &bytes);

struct MediaItem
{
    int number = 0;
    std::string extension;
    std::string content_type;
    QByteArray bytes;
    std::string entry_name() const { return "word/media/image" + std::to_string(number) + "." + extension; }
    std::string relationship_id() const { return "image" + std::to_string(number); }
};

// Every distinct picture the document uses, numbered in order of first use.
// Bytes Word shows are stored unchanged; other decodable pictures become
// PNG; pictures that are missing, empty or undecodable are left out.
class MediaCatalogue
{
public:
    explicit MediaCatalogue(const Project &project);

    const MediaItem *find(const std::string &image_id) const;
    const std::vector<MediaItem> &items() const { return m_items; }

private:
    std::vector<MediaItem> m_items;
    std::map<std::string, int> m_index_by_id; // -1: seen and left out
};

} // namespace ombrine::docx
