/*
 * Assembles the MappingHooks through which populate and capture reach the style registry, style
 * definitions and table handling. Each hook forwards to the style or table modules. Table
 * membership is re-keyed from block positions to block numbers.
 */
#include "model/manuscript_hooks.h"

#include "model/style_registry.h"
#include "model/styles.h"
#include "model/tables.h"

#include <QTextBlock>
#include <QTextDocument>

namespace ombrine {

MappingHooks manuscript_hooks()
{
    MappingHooks hooks;
    hooks.table_restorer = [](QTextDocument &) -> std::unique_ptr<TableRestorer> {
        // Each populate call gets its own RestoreTables instance.
        return std::make_unique<RestoreTables>();
    };
    hooks.table_membership = [](const QTextDocument &document) {
        // Capture walks blocks by number; membership is found by position.
        std::map<int, Json> by_number;
        for (auto &[position, keys] : capture_membership(&document))
            by_number.emplace(document.findBlock(position).blockNumber(), std::move(keys));
        return by_number;
    };
    hooks.style_definition = [](const QString &style_id, const Json &settings) {
        // The style id is passed as a JSON string value.
        return definition(Json(style_id.toStdString()), settings);
    };
    hooks.install_registry = [](QTextDocument &document, const Json &settings) {
        install_registry(document, settings);
    };
    return hooks;
}

} // namespace ombrine
