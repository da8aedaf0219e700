#pragma once

#include "analysis/crutch_words.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace ombrine {

class PagedEditor;

// Colours the writer's crutch words on the visible lines. The scan runs on the
// GUI thread but reads only the lines on screen; the colours live in the
// editor's screen-only layers and never reach the document or any output.
class CrutchAssistant : public QObject
{
    Q_OBJECT
public:
    // Becomes a child of the editor, where of() finds it.
    explicit CrutchAssistant(PagedEditor &editor, int pause = 120);
    static CrutchAssistant *of(const PagedEditor &editor);

    // Shown only when this and the project's `crutchEnabled` are both on.
    bool session_flag = true;

    bool is_enabled() const;
    void schedule();
    void refresh();
    bool pending() const { return m_pause.isActive(); }

signals:
    void refreshed();

private:
    QPointer<PagedEditor> m_editor;
    QTimer m_pause;
};

} // namespace ombrine
