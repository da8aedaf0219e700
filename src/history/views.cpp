/*
 * Builds the manuscript view of a project and derives from it a fingerprint, a block comparison
 * and plain text. manuscript() keeps only the BLOCK_VIEW keys of each block and the LAYOUT keys of
 * the settings, plus three manifest values. fingerprint hashes the encoding of that view, so two
 * projects that differ only outside those keys hash alike.
 */
#include "history/views.h"

#include <QCryptographicHash>

namespace ombrine::history {

Json manuscript(const Project &project)
{
    Json blocks = Json::array();
    for (const Json &block : project.blocks) {
        Json kept = Json::object();
        // A block that is not an object still adds an empty object, so block positions and the
        // block count stay in the view.
        for (const char *key : BLOCK_VIEW) {
            if (block.is_object()) {
                if (const auto it = block.find(key); it != block.end())
                    kept[key] = *it;
            }
        }
        blocks.push_back(std::move(kept));
    }
    Json settings = Json::object();
    // Every LAYOUT key is always present. A missing setting and a missing settings object both
    // show as null.
    for (const char *key : LAYOUT)
        settings[key] = project.settings.is_object() ? project.settings.value(key, Json()) : Json();
    const Json &manifest = project.manifest;
    auto manifest_value
        = [&manifest](const char *key) { return manifest.is_object() ? manifest.value(key, Json()) : Json(); };
    // The manifest's documentType is stored under "mode".
    return { { "blocks", std::move(blocks) }, { "settings", std::move(settings) }, { "title", manifest_value("title") },
        { "author", manifest_value("author") }, { "mode", manifest_value("documentType") } };
}

bool same_block_view(const Json &a, const Json &b)
{
    for (const char *key : BLOCK_VIEW) {
        const Json *left = nullptr, *right = nullptr;
        if (a.is_object())
            if (const auto it = a.find(key); it != a.end())
                left = &*it;
        if (b.is_object())
            if (const auto it = b.find(key); it != b.end())
                right = &*it;
        // A key present on only one side makes the blocks differ. A key absent on both sides
        // agrees.
        if (bool(left) != bool(right) || (left && *left != *right))
            return false;
    }
    return true;
}

std::string fingerprint(const Project &project)
{
    return QCryptographicHash::hash(encoded(manuscript(project)), QCryptographicHash::Sha256).toHex().toStdString();
}

QString block_text(const Json &block)
{
    QString joined;
    const Json *runs = member_or_null(block, "runs");
    // A block without a runs array yields an empty string.
    if (!runs || !runs->is_array())
        return joined;
    for (const Json &run : *runs) {
        const Json *piece = member_or_null(run, "text");
        if (piece && piece->is_string())
            joined += QString::fromStdString(piece->get_ref<const std::string &>());
    }
    return joined;
}

QString text(const Project &project)
{
    QStringList lines;
    for (const Json &block : project.blocks) {
        const Json *type = member_or_null(block, "type");
        // Only paragraph blocks give a line, and an empty paragraph gives an empty line. For
        // example, the paragraphs "a" and "" give "a\n".
        if (type && type->is_string() && type->get_ref<const std::string &>() == "paragraph")
            lines.push_back(block_text(block));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace ombrine::history
