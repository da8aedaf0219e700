#pragma once

#include "common/json.h"
#include "model/fonts.h"

#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextImageFormat>
#include <QTextTableCell>

#include <optional>

class QTextCursor;
class QTextDocument;
class QTextFragment;

namespace ombrine {

struct Project;

// Picture resources and package components are named after the picture id.
QString image_resource_name(const QString &image_id);
std::string image_extra_name(const std::string &image_id);
// The id after "ombrine-image://" (trimmed), or nullopt without the prefix or
// with nothing after it.
std::optional<QString> image_id_from_resource(const QString &name);

// Page body size, default font (ligatures off), tab stops and design metrics.
void configure(QTextDocument &document, const Json &settings);

// Built-in style ids from their display names; null or empty gives "normal",
// anything else is kept as given.
QString style_identity(const Json &value);

// Formats of records. char_format's size is pixels, unrounded.
QTextCharFormat char_format(const Json &run, const InstalledFamilies &families = {});
QTextCharFormat text_box_format(const Json &run);
// Throws UserError when the picture has no id.
QTextImageFormat image_format(const Json &run);
QTextBlockFormat block_format(const Json &block);

// The text-box or anchor map carried by a format; null when absent, not JSON
// or not a map.
Json text_box_data(const QTextFormat &format);
Json image_anchor_data(const QTextFormat &format);

// "front", "behind", "topbottom" or "square": a picture placed on the page
// rather than in the line.
bool floating_layout(const QString &layout);

// Sets the block's own character format. In the first block of a table cell
// Qt keeps the cell's structure on that same format, so it is carried over.
void set_block_char_format(
    QTextCursor &cursor, const QTextCharFormat &format, const std::optional<QTextTableCell> &cell = {});

// Run record of one fragment; null for a generated drop-capital picture.
Json run_data(const QTextFragment &fragment, const InstalledFamilies &families = {});
// The run record of a text fragment's format and text (used for hidden
// drop-capital letters, which keep their real formatting).
Json text_run_data(const QTextCharFormat &format, const QString &text, const InstalledFamilies &families = {});

// Inserts one run at the cursor.
void insert_run(QTextCursor &cursor, const Json &run);

// Registers every decodable "images/" component as a document resource.
void install_image_resources(QTextDocument &document, const Project &project);

// A JSON number written as an integer when it has no fraction, so that
// canonical bytes do not grow ".0" on a round trip.
Json json_number(double value);

} // namespace ombrine
