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
            if (running.fetch_add(1) != 0)
                overlap.fetch_add(1);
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
    EXPECT_EQ(done.load(), 10);
}
