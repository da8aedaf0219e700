/*
 * Runs each SerialWorker's jobs on its own thread. enqueue appends a job under m_mutex and wakes
 * run, which pops one job at a time, sets m_busy around it and signals m_idle for wait_idle. The
 * destructor sets m_stopping and joins once run has drained the queue. release_without_waiting
 * instead empties the queue and parks the thread in a process-wide registry; run then deletes the
 * worker itself, and join_released joins the parked threads.
 */
#include "common/serial_worker.h"

#include <vector>

namespace ombrine {

namespace {

// Its destructor joins any threads still parked when static objects are destroyed.
struct ReleasedThreads
{
    std::mutex mutex;
    std::vector<std::thread> threads;

    ~ReleasedThreads()
    {
        for (std::thread &thread : threads)
            thread.join();
    }
};

ReleasedThreads &released_threads()
{
    static ReleasedThreads threads;
    return threads;
}

} // namespace

SerialWorker::SerialWorker() : m_thread([this] { run(); }) {}

SerialWorker::~SerialWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SerialWorker::release_without_waiting(std::unique_ptr<SerialWorker> worker)
{
    if (!worker)
        return;
    SerialWorker *released = worker.release();
    ReleasedThreads &registry = released_threads();
    std::lock_guard registry_lock(registry.mutex);
    // Everything happens under the lock: the thread deletes the worker only after
    // taking it, and this function never touches the worker after letting go.
    std::lock_guard lock(released->m_mutex);
    released->m_queue.clear();
    released->m_stopping = true;
    released->m_released = true;
    // Moving the thread out leaves m_thread unjoinable, so the destructor reached through run's
    // delete does not try to join its own thread.
    registry.threads.push_back(std::move(released->m_thread));
    released->m_wake.notify_all();
}

void SerialWorker::join_released()
{
    std::vector<std::thread> threads;
    {
        ReleasedThreads &registry = released_threads();
        std::lock_guard lock(registry.mutex);
        threads.swap(registry.threads);
    }
    for (std::thread &thread : threads)
        thread.join();
}

void SerialWorker::enqueue(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SerialWorker::wait_idle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void SerialWorker::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // A stop with jobs still queued keeps the loop running them; it leaves only once the
            // queue is empty.
            if (m_queue.empty()) {
                m_idle.notify_all();
                if (m_released) {
                    lock.unlock();
                    delete this; // nobody else holds it: see release_without_waiting
                }
                return;
            }
            job = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
        }
        job(); // never throws: submit() wraps every task
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
        }
        m_idle.notify_all();
    }
}

} // namespace ombrine
