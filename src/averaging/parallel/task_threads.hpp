#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace stepavg {

// Worker threads that run tasks in the order given, urgent ones first.
class task_threads {
public:
    explicit task_threads(unsigned count) {
        for (unsigned k = 0; k < count; ++k) threads_.emplace_back([this, k] { work(k); });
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
        threads_.emplace_back([this, number] { work(number); });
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
            task(thread);
            lock.lock();
            if (--unfinished_ == 0) progress_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable more_work_;
    std::condition_variable progress_;
    std::deque<std::function<void(unsigned)>> tasks_;
    std::size_t unfinished_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace stepavg
