/*
 * Tests SerialWorker, which runs submitted callables on its own thread, one at a time, and hands
 * back Task handles. The handles can be waited on, polled with ready or failed, or read with get
 * and error. The tests check strict submission order with no overlap, and that a task never runs
 * on the waiting thread. They also check that an exception is turned into the task's error and the
 * worker keeps going. The destructor must drain the queue. release_without_waiting instead drops
 * queued work and lets the running task finish on its own, and join_released waits for those
 * released threads to exit.
 */
#include "common/serial_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace ombrine;

TEST(SerialWorker, RunsTasksOneAtATimeInSubmissionOrder)
{
    SerialWorker worker;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> overlap{0};
    std::vector<Task<int>> tasks;
    for (int i = 0; i < 50; ++i) {
        tasks.push_back(worker.submit([&, i] {
            // fetch_add returns the count before the increment, so a nonzero value means another
            // task was still inside its body.
            if (running.fetch_add(1) != 0)
                overlap.fetch_add(1);
            // The sleep widens each task's window so any overlap between tasks would be likely to
            // show up.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            order.push_back(i);
            running.fetch_sub(1);
            return i * 2;
        }));
    }
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(tasks[size_t(i)].get(), i * 2);
    EXPECT_EQ(overlap.load(), 0);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[size_t(i)], i);
}

TEST(SerialWorker, WaitingNeverRunsTheTaskOnTheWaitingThread)
{
    SerialWorker worker;
    const auto caller = std::this_thread::get_id();
    std::thread::id ran_on;
    auto blocker = worker.submit([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    auto task = worker.submit([&] { ran_on = std::this_thread::get_id(); });
    task.wait();
    // The blocker was submitted first and sleeps 20 ms, so finding it done once the second task is
    // done shows the tasks ran in order.
    EXPECT_TRUE(blocker.ready());
    EXPECT_NE(ran_on, caller);
}

TEST(SerialWorker, ExceptionsBecomeTheTasksErrorText)
{
    SerialWorker worker;
    auto failing = worker.submit([]() -> int { throw UserError("Disk is full."); });
    auto after = worker.submit([] { return 7; });
    EXPECT_TRUE(failing.failed());
    EXPECT_EQ(failing.error(), QStringLiteral("Disk is full."));
    // get rethrows the task's failure as UserError, while error returns only its text.
    EXPECT_THROW(failing.get(), UserError);
    EXPECT_EQ(after.get(), 7); // the worker survives a failing task
}

TEST(SerialWorker, DestructorFinishesQueuedWork)
{
    std::atomic<int> done{0};
    {
        SerialWorker worker;
        for (int i = 0; i < 10; ++i)
            worker.submit([&] { done.fetch_add(1); });
    }
    // All ten increments are seen once the worker's scope closes, so destruction waited for every
    // queued task.
    EXPECT_EQ(done.load(), 10);
}

TEST(SerialWorker, ReleasedWithoutWaitingDropsQueuedWorkAndFinishesTheRunningTask)
{
    std::atomic<bool> started { false };
    std::atomic<bool> may_finish { false };
    std::atomic<bool> queued_ran { false };
    auto worker = std::make_unique<SerialWorker>();
    auto running = worker->submit([&] {
        started = true;
        while (!may_finish)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 5;
    });
    auto queued = worker->submit([&] { queued_ran = true; });
    // The test waits until the first task is really running, so the release happens while that
    // task is in progress and not while it is still queued.
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Returns while the task is still blocked: waiting here would never end.
    SerialWorker::release_without_waiting(std::move(worker));
    // Letting the task finish only after the release shows the running task still completes and
    // its Task still receives 5.
    may_finish = true;
    EXPECT_EQ(running.get(), 5);
    // The 50 ms pause gives a dropped task time to run if it were going to. Neither its side
    // effect nor its ready flag may appear.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(queued_ran);
    EXPECT_FALSE(queued.ready());
}

TEST(SerialWorker, JoiningReleasedWorkersWaitsUntilTheirThreadsHaveExited)
{
    // Thread-local clean-up is what must not overlap the process's own shutdown.
    static std::atomic<bool> thread_exited { false };
    struct MarksExit
    {
        ~MarksExit() { thread_exited = true; }
    };
    std::atomic<bool> started { false };
    std::atomic<bool> may_finish { false };
    auto worker = std::make_unique<SerialWorker>();
    auto running = worker->submit([&] {
        // A thread_local object is destroyed only when the worker thread itself exits, so
        // thread_exited marks the thread's end and not the task's end.
        thread_local MarksExit mark;
        (void)mark;
        started = true;
        while (!may_finish)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SerialWorker::release_without_waiting(std::move(worker));
    may_finish = true;
    // join_released must block until the released thread has exited, not merely until its task
    // returned.
    SerialWorker::join_released();
    EXPECT_TRUE(thread_exited);
    EXPECT_TRUE(running.ready());
}
