#pragma once

#include <thread>
#include <utility>

#include "platform/file_replacing.hpp"

namespace stepavg::platform {

// Makes a write beyond the process's file-size limit fail with EFBIG instead of ending the
// process with SIGXFSZ, which would leave the result cut in the middle of a line. The run then
// takes the path of every failed write: the result emptied, the error reported. Once, at the
// start of the process; nothing on a system without such a signal.
void keep_file_size_limit_from_ending_the_process();

// While `result` is written, a signal from outside that ends the process (Ctrl-C, kill, a
// closed terminal or pipe, a limit of processor time) leaves it empty, as every early end does
// (`leave_result_empty()`), before the process ends as the signal ends it. nullptr: no result
// in progress, said once it is moved over the out-file or emptied, before what `result` points
// to goes. A signal that the process was started to ignore stays ignored. On Windows, a
// console's Ctrl-C, Ctrl-Break and closing.
void empty_result_on_interrupt(const result_in_progress* result);

// While it lives, the signals from outside that end the process wait on the calling thread
// (and for good on every thread that it starts meanwhile), to come once it goes: two steps
// that must go together are never parted by one. Nothing where a thread holds them already,
// nor on Windows, whose console handler runs on a thread of its own.
class ending_signals_held {
public:
    ending_signals_held();
    ~ending_signals_held();
    ending_signals_held(const ending_signals_held&) = delete;
    ending_signals_held& operator=(const ending_signals_held&) = delete;

private:
    bool held_here_ = false;
};

// A thread that never takes those signals: they come to the thread that writes the result, so
// that their handler never runs beside its writes, and a second signal waits there until the
// first has emptied the result, instead of ending the process on another thread meanwhile.
template <typename Body>
std::thread thread_without_ending_signals(Body&& body) {
    const ending_signals_held held;
    return std::thread(std::forward<Body>(body));
}

}  // namespace stepavg::platform
