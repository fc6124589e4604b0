#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace korvane::sweep {

/// Threads for `tasks` tasks when `asked` were asked for (0: one per core): at least one, at
/// most one per task.
inline std::size_t PoolSize(std::int32_t asked, std::size_t tasks)
{
    const std::size_t wanted = asked > 0 ? static_cast<std::size_t>(asked)
                                         : std::max(1u, std::thread::hardware_concurrency());
    return std::max<std::size_t>(1, std::min(tasks, wanted));
}

/// How often `RunInOrder` calls its `waiting` callback while nothing is delivered.
inline constexpr std::chrono::milliseconds PoolTick { 250 };

/// Runs work(0) .. work(count - 1) on `threads` threads, each task once, and hands each result
/// to deliver(i, result) on the calling thread, in index order, as soon as it and every task
/// before it are done. Between deliveries, and at least every `PoolTick`, the calling thread
/// calls waiting(finished) with the number of tasks done so far (delivered or not). If a task
/// throws, no task is started after it, the running ones end, and the exception comes out of
/// this call once every result before it has been delivered; so does one that `deliver` throws.
template <class Result>
void RunInOrder(std::size_t count, std::size_t threads,
    const std::function<Result(std::size_t)> &work,
    const std::function<void(std::size_t, Result &)> &deliver,
    const std::function<void(std::size_t)> &waiting)
{
    struct Slot
    {
        std::optional<Result> result;
        std::exception_ptr error;
    };
    std::vector<Slot> slots(count);
    std::mutex mutex;
    std::condition_variable done;
    std::size_t next = 0; // the next task to start
    std::size_t finished = 0;

    auto worker = [&] {
        while (true) {
            std::size_t i;
            {
                std::lock_guard lock(mutex);
                if (next >= count)
                    return;
                i = next++;
            }
            Slot slot;
            try {
                slot.result.emplace(work(i));
            } catch (...) {
                slot.error = std::current_exception();
            }
            std::lock_guard lock(mutex);
            if (slot.error)
                next = count;
            slots[i] = std::move(slot);
            ++finished;
            done.notify_one();
        }
    };
    struct Pool
    {
        std::vector<std::thread> threads;
        void Join()
        {
            for (std::thread &t : threads)
                if (t.joinable())
                    t.join();
        }
        ~Pool() { Join(); }
    } pool;
    for (std::size_t t = 0; t < std::min(threads, count); ++t)
        pool.threads.emplace_back(worker);

    std::exception_ptr error;
    std::unique_lock lock(mutex);
    std::size_t seen = 0; // tasks finished when the calling thread last looked
    for (std::size_t delivered = 0; delivered < count && !error;) {
        done.wait_for(lock, PoolTick, [&] { return finished != seen; });
        seen = finished;
        while (delivered < count && !error && (slots[delivered].result || slots[delivered].error)) {
            Slot slot = std::move(slots[delivered]);
            error = slot.error;
            if (error)
                break;
            lock.unlock();
            try {
                deliver(delivered, *slot.result);
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            ++delivered;
        }
        if (error) {
            next = count; // start nothing more
            break;
        }
        lock.unlock();
        waiting(seen);
        lock.lock();
    }
    lock.unlock();
    pool.Join();
    if (error)
        std::rethrow_exception(error);
}

} // namespace korvane::sweep
