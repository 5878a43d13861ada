#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/process_signals.hpp"

namespace stepavg {

// Worker threads that run tasks in the order given, urgent ones first. A task that finds no
// memory (std::bad_alloc) ends there: the threads go on with the others, and out_of_memory()
// tells the one who waits for progress, who is woken for it.
class task_threads {
public:
    // As many of `count` threads as the system lets start, and the memory lets keep: thread_count()
    // tells.
    explicit task_threads(unsigned count) {
        try {
            // Room first: a thread made and then not kept would end the process.
            threads_.reserve(count);
            for (unsigned k = 0; k < count; ++k)
                threads_.push_back(platform::thread_without_ending_signals([this, k] { work(k); }));
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
            // The threads started are kept: a constructor that ended here would leave them
            // running, which ends the process.
        }
    }
    task_threads(const task_threads&) = delete;
    task_threads& operator=(const task_threads&) = delete;
    ~task_threads() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        more_work_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    // Called under the lock: one thread more.
    void add_thread() {
        const auto number = static_cast<unsigned>(threads_.size());
        threads_.reserve(threads_.size() + 1);
        threads_.push_back(platform::thread_without_ending_signals([this, number] { work(number); }));
    }
    // Called under the lock.
    std::size_t thread_count() const { return threads_.size(); }

    // The lock that guards the tasks guards the state that they report on, too.
    std::mutex& mutex() { return mutex_; }
    // Called under the lock; `task(thread number)` runs without it, and progress is signalled
    // when it is done.
    void add(std::function<void(unsigned)> task, bool urgent = false) {
        if (urgent) tasks_.push_front(std::move(task));
        else tasks_.push_back(std::move(task));
        ++unfinished_;
        more_work_.notify_one();
    }
    void wait_for_progress(std::unique_lock<std::mutex>& lock) { progress_.wait(lock); }
    // Called under the lock: true once a task ran out of memory.
    bool out_of_memory() const { return out_of_memory_; }
    // Called under the lock: wakes the one who waits for progress.
    void signal_progress() { progress_.notify_all(); }
    void wait_until_idle(std::unique_lock<std::mutex>& lock) {
        progress_.wait(lock, [this] { return unfinished_ == 0; });
    }

private:
    void work(unsigned thread) {
        std::unique_lock lock(mutex_);
        for (;;) {
            more_work_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (tasks_.empty()) return;
            std::function<void(unsigned)> task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            const bool done = run_task(task, thread);
            lock.lock();
            if (!done) {
                out_of_memory_ = true;
                progress_.notify_all();
            }
            if (--unfinished_ == 0) progress_.notify_all();
        }
    }

    static bool run_task(const std::function<void(unsigned)>& task, unsigned thread) {
        try {
            task(thread);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    std::mutex mutex_;
    std::condition_variable more_work_;
    std::condition_variable progress_;
    std::deque<std::function<void(unsigned)>> tasks_;
    std::size_t unfinished_ = 0;
    bool stopping_ = false;
    bool out_of_memory_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace stepavg
