#include "editor/overlay_layers.h"

#include <QStringList>

namespace ombrine {
namespace {

const QStringList ANALYSIS_ORDER{"paragraphs", "rhythm", "openings", "repetition", "adverbs",
                                 "filters", "beverbs", "progressive", "passive"};
const QStringList LATER_LAYERS{"crutch", "publishing_check"};

// Names of further analysis layers are not known in advance; anything else
// that is not one of the fixed layers is treated as one of them only when the
// analysis display registers it with an "analysis:" prefix.
bool further_analysis_layer(const QString &name) { return name.startsWith(QLatin1String("analysis:")); }

} // namespace

void OverlayLayers::set(const QString &layer, const Selections &selections, bool repaint)
{
    if (selections.isEmpty())
        m_layers.erase(layer);
    else
        m_layers[layer] = selections;
    if (repaint && m_repaint)
        m_repaint();
}

void OverlayLayers::set_many(const std::map<QString, Selections> &layers)
{
    for (const auto &[name, selections] : layers)
        set(name, selections, false);
    if (m_repaint)
        m_repaint();
}

void OverlayLayers::clear()
{
    m_layers.clear();
    if (m_repaint)
        m_repaint();
}

Selections OverlayLayers::selections() const
{
    Selections out;
    auto append = [&](const QString &name) {
        const auto it = m_layers.find(name);
        if (it != m_layers.end())
            out += it->second;
    };
    for (const QString &name : ANALYSIS_ORDER)
        append(name);
    for (const auto &[name, selections] : m_layers) {
        if (further_analysis_layer(name))
            out += selections;
    }
    for (const QString &name : LATER_LAYERS)
        append(name);
    return out;
}

} // namespace ombrine
