#pragma once

#include <QAbstractTextDocumentLayout>
#include <QList>
#include <QString>

#include <functional>
#include <map>

namespace ombrine {

using Selections = QList<QAbstractTextDocumentLayout::Selection>;

// Screen-only highlight layers computed elsewhere (analysis, crutch words,
// publishing checks). They never touch the document or its undo stack; the
// editor paints them under its own selection.
class OverlayLayers
{
public:
    explicit OverlayLayers(std::function<void()> repaint = {}) : m_repaint(std::move(repaint)) {}

    void set(const QString &layer, const Selections &selections, bool repaint = true);
    void set_many(const std::map<QString, Selections> &layers);
    void clear();
    // Every painted layer, concatenated in paint order; unknown names are
    // stored but never painted.
    Selections selections() const;
    bool empty() const { return m_layers.empty(); }

private:
    std::map<QString, Selections> m_layers;
    std::function<void()> m_repaint;
};

} // namespace ombrine
