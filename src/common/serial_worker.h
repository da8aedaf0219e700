#pragma once

#include "common/errors.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <variant>

namespace ombrine {

namespace detail {
template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct TaskState
{
    mutable std::mutex mutex;
    mutable std::condition_variable finished;
    bool done = false;
    std::optional<Stored<T>> value;
    QString error;
};
} // namespace detail

// Handle to work queued on a SerialWorker. The GUI polls ready() from a timer;
// wait() blocks the caller without ever running the task on its thread and
// without spinning an event loop.
template <class T>
class Task
{
public:
    Task() = default;
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : m_state(std::move(state)) {}

    bool valid() const { return bool(m_state); }
    bool ready() const
    {
        if (!m_state)
            return false;
        std::lock_guard lock(m_state->mutex);
        return m_state->done;
    }
    void wait() const
    {
        std::unique_lock lock(m_state->mutex);
        m_state->finished.wait(lock, [this] { return m_state->done; });
    }
    bool failed() const
    {
        wait();
        std::lock_guard lock(m_state->mutex);
        return !m_state->value.has_value();
    }
    // The message of the exception the task threw (empty when it succeeded).
    QString error() const
    {
        wait();
        std::lock_guard lock(m_state->mutex);
        return m_state->error;
    }
    // The task's result; rethrows its failure as UserError.
    detail::Stored<T> get() const
    {
        wait();
        std::lock_guard lock(m_state->mutex);
        if (!m_state->value)
            throw UserError(m_state->error);
        return *m_state->value;
    }

private:
    std::shared_ptr<detail::TaskState<T>> m_state;
};

// Runs tasks strictly one at a time, in submission order, on its own thread.
// Tasks receive plain values (deep copies) and never touch Qt documents or
// widgets. The destructor finishes what was queued, then joins.
class SerialWorker
{
public:
    SerialWorker();
    ~SerialWorker();
    SerialWorker(const SerialWorker &) = delete;
    SerialWorker &operator=(const SerialWorker &) = delete;

    template <class F>
    auto submit(F &&work) -> Task<std::invoke_result_t<F>>
    {
        using R = std::invoke_result_t<F>;
        auto state = std::make_shared<detail::TaskState<R>>();
        enqueue([state, work = std::forward<F>(work)]() mutable {
            std::optional<detail::Stored<R>> value;
            QString error;
            try {
                if constexpr (std::is_void_v<R>) {
                    work();
                    value.emplace();
                } else {
                    value.emplace(work());
                }
            } catch (const std::exception &failure) {
                error = error_text(failure);
                if (error.isEmpty())
                    error = QStringLiteral("The operation failed.");
            } catch (...) {
                error = QStringLiteral("The operation failed.");
            }
            {
                std::lock_guard lock(state->mutex);
                state->value = std::move(value);
                state->error = error;
                state->done = true;
            }
            state->finished.notify_all();
        });
        return Task<R>(state);
    }

    // Blocks until everything submitted so far has run.
    void wait_idle();

    // For owners that must close without waiting (a dialog over a slow network):
    // queued tasks are dropped unrun, the running one finishes on its own, and the
    // worker frees itself afterwards. A dropped task's handle is never ready.
    static void release_without_waiting(std::unique_ptr<SerialWorker> worker);

    // Joins the threads of released workers. Called before the application tears
    // down: a worker thread that finishes while the process exits (and runs its
    // thread-local clean-up against libraries being shut down) corrupts the heap.
    static void join_released();

private:
    void enqueue(std::function<void()> job);
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    bool m_released = false;
    std::thread m_thread;
};

} // namespace ombrine
