/*
 * Runs HistoryStore appends on one serial background worker so recording never waits on the
 * database. A construction or append failure is kept as text for error(), and a later successful
 * append clears it. record queues copies, flush waits for everything queued so far, and close
 * drains the queue and stops accepting work.
 */
#include "history/revision_history.h"

#include "common/errors.h"
#include "common/serial_worker.h"

#include <pthread.h>

namespace ombrine::history {

RevisionHistory::RevisionHistory(const QString &directory, HistoryStore::Clock clock)
    : m_worker(std::make_unique<SerialWorker>())
{
    m_worker->submit([] { pthread_setname_np(pthread_self(), "narvex-history"); });
    try {
        // On failure m_store stays null, so record returns at once and error() reports why.
        m_store = std::make_shared<HistoryStore>(directory, std::move(clock));
    } catch (const std::exception &failure) {
        m_error = error_text(failure);
    }
}

RevisionHistory::~RevisionHistory()
{
    close();
}

QString RevisionHistory::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void RevisionHistory::set_error(const QString &text)
{
    std::lock_guard lock(m_mutex);
    m_error = text;
}

void RevisionHistory::record(const Project &project)
{
    if (!m_store)
        return;
    try {
        Project copy = project; // taken here, so the caller may go on changing its record
        std::lock_guard lock(m_mutex);
        if (!m_worker)
            return;
        // The task holds its own shared reference to the store.
        m_worker->submit([this, store = m_store, copy = std::move(copy)] {
            try {
                store->append(copy);
                set_error({});
            } catch (const std::exception &failure) {
                set_error(error_text(failure));
            }
        });
    } catch (const std::exception &failure) {
        set_error(error_text(failure));
    }
}

void RevisionHistory::flush()
{
    Task<void> done;
    {
        std::lock_guard lock(m_mutex);
        if (!m_worker)
            return;
        // The worker runs tasks in order, so once this empty task finishes every earlier append
        // has finished too.
        done = m_worker->submit([] {});
    }
    done.wait();
}

void RevisionHistory::close()
{
    std::unique_ptr<SerialWorker> worker;
    {
        std::lock_guard lock(m_mutex);
        // Once m_worker is null, later record and flush calls return without queuing anything.
        worker = std::move(m_worker);
    }
    worker.reset(); // runs what was queued, then joins; tasks take m_mutex themselves
}

} // namespace ombrine::history
