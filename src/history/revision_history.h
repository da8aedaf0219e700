#pragma once

#include "history/history_store.h"

#include <QString>

#include <memory>
#include <mutex>

namespace ombrine {
class SerialWorker;

namespace history {

// A document session's recorder: appends every recorded state to the history on
// one background worker. Failures never reach the caller; they become the error
// text, which the next successful append clears.
class RevisionHistory
{
public:
    // When the database cannot be opened the store is absent, the error text says
    // why, and record() does nothing.
    explicit RevisionHistory(const QString &directory, HistoryStore::Clock clock = {});
    ~RevisionHistory(); // close()
    RevisionHistory(const RevisionHistory &) = delete;
    RevisionHistory &operator=(const RevisionHistory &) = delete;

    // Absent when the database could not be opened. Safe to use from any thread.
    HistoryStore *store() const { return m_store.get(); }

    QString error() const;
    void set_error(const QString &text);

    // Copies the project on the calling thread and queues its append; never blocks
    // and never throws. May be called from any thread.
    void record(const Project &project);

    // Returns once every earlier record() has been appended.
    void flush();

    // Waits for queued appends, then stops the worker; later records are ignored.
    void close();

private:
    mutable std::mutex m_mutex; // guards the error text and the worker pointer
    QString m_error;
    std::shared_ptr<HistoryStore> m_store;
    std::unique_ptr<SerialWorker> m_worker;
};

} // namespace history
} // namespace ombrine
