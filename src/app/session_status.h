#pragma once

#include <QString>

#include <functional>

namespace ombrine {

// The session's status text, with a label's two operations; every change tells
// the session so the window can copy the active pane's text.
class SessionStatus
{
public:
    explicit SessionStatus(std::function<void()> changed)
        : m_changed(std::move(changed))
    {
    }

    void setText(const QString &text)
    {
        m_text = text;
        if (m_changed)
            m_changed();
    }
    const QString &text() const { return m_text; }

private:
    QString m_text = QStringLiteral("Ready");
    std::function<void()> m_changed;
};

} // namespace ombrine
