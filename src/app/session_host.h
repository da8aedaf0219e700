#pragma once

#include <QString>

#include <string>

namespace ombrine {

class DocumentSession;

// What a session needs of the window that holds it.
class SessionHost
{
public:
    virtual ~SessionHost() = default;
    virtual bool path_in_use(const QString &path, const DocumentSession *exclude) const = 0;
    virtual bool document_in_use(const std::string &project_id, const DocumentSession *exclude) const = 0;
    virtual DocumentSession *active_session() const = 0;
    // True once construction has finished; before that a session leaves the chrome alone.
    virtual bool window_complete() const = 0;
    virtual void update_mode(bool update_notes = true) = 0;
};

} // namespace ombrine
