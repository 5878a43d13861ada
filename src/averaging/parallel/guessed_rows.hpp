#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace stepavg {

// The rows of the block in progress before a chunk, as another thread guesses them while the
// chunk is read: the reading thread looks at the guess after each read, and waits for it only
// when it is late. Made once; no guess or the lack of one is set twice.
class guessed_rows {
public:
    static constexpr std::int64_t pending = -1;
    static constexpr std::int64_t none = -2;

    // The guess, pending, or none (none will come).
    std::int64_t peek() const { return value_.load(std::memory_order_acquire); }
    std::int64_t wait() {
        std::unique_lock lock(mutex_);
        made_.wait(lock, [this] { return peek() != pending; });
        return peek();
    }

    // Called by the one who guesses; a guess that is not negative, or none.
    void publish(std::int64_t rows) {
        const std::lock_guard lock(mutex_);
        value_.store(rows, std::memory_order_release);
        made_.notify_all();
    }
    // For a chunk made anew, that nobody reads yet.
    void reset() { value_.store(pending, std::memory_order_relaxed); }

private:
    std::atomic<std::int64_t> value_ = pending;
    std::mutex mutex_;
    std::condition_variable made_;
};

}  // namespace stepavg
