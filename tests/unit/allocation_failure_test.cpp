// A lack of memory met anywhere in a run on many threads: the k-th allocation after the start of
// the averaging throws std::bad_alloc, on whichever thread makes it, for every k up to the
// allocations of a whole run. The averaging must then end with its lack of memory, or complete
// with the bytes of one thread, and never damage the heap (which the sanitizer build catches, and
// the allocator's own checks as a rule). The global operator new of this test binary is replaced
// for it.

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "averaging/averaging.hpp"
#include "reading/compressed/inflater.hpp"
#include "reading/compressed/inflating_stream.hpp"
#include "reading/input_source.hpp"
#include "reading/text_input.hpp"
#include "run_control/column_options.hpp"
#include "run_control/run_settings.hpp"
#include "support/averaging_in_memory.hpp"
#include "support/compressed_fixtures.hpp"
#include "support/scratch_files.hpp"

namespace {

// The allocations counted since the failure was armed, and the first of them that fails (0:
// none); with a period, every period-th from it on fails too (1: every one, as when the memory
// is gone; more: now and then, as when other threads free some of it meanwhile).
std::atomic<std::uint64_t> allocations_since_armed{0};
std::atomic<std::uint64_t> failing_allocation{0};
std::atomic<std::uint64_t> failing_period{0};

// Counted, and failed where armed. Memory aligned beyond malloc's is had from malloc with room
// before it for the address that malloc gave, which free_aligned() frees.
void* allocate(std::size_t size, std::size_t alignment) {
    const std::uint64_t failing = failing_allocation.load(std::memory_order_relaxed);
    if (failing != 0) {
        const std::uint64_t made = allocations_since_armed.fetch_add(1, std::memory_order_relaxed) + 1;
        const std::uint64_t period = failing_period.load(std::memory_order_relaxed);
        if (made == failing || (made > failing && period != 0 && (made - failing) % period == 0))
            throw std::bad_alloc();
    }
    if (alignment <= alignof(std::max_align_t)) {
        if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
        throw std::bad_alloc();
    }
    void* const held = std::malloc(size + alignment + sizeof(void*));
    if (held == nullptr) throw std::bad_alloc();
    const std::uintptr_t after = reinterpret_cast<std::uintptr_t>(held) + sizeof(void*);
    void** const aligned = reinterpret_cast<void**>((after + alignment - 1) / alignment * alignment);
    aligned[-1] = held;
    return aligned;
}

void free_aligned(void* memory) {
    if (memory != nullptr) std::free(static_cast<void**>(memory)[-1]);
}

// Runs `run` with its `k`-th allocation failing, and every `period`-th behind it; the allocations
// that it made.
std::uint64_t with_allocation_failing(std::uint64_t k, const std::function<void()>& run, std::uint64_t period = 0) {
    allocations_since_armed.store(0);
    failing_period.store(period);
    failing_allocation.store(k);
    run();
    failing_allocation.store(0);
    return allocations_since_armed.load();
}

// Hourly rows, some of them odd enough that the reads of one thread take over.
std::string table_of_rows(int rows) {
    std::string text = "Station\nyear month day hour a b c\n";
    for (int row = 0; row < rows; ++row) {
        text += "2001 1 ";
        text += std::to_string(1 + row / 24);
        text += ' ';
        text += std::to_string(1 + row % 24);
        for (int k = 0; k < 3; ++k) {
            text += ' ';
            text += std::to_string((row * 7 + k * 3) % 1000 - 300);
            text += ".25";
        }
        text += row % 500 == 499 ? " NA\n" : "\n";
    }
    return text;
}

stepavg::run_settings settings_of_the_table() {
    stepavg::run_settings settings;
    settings.in_file_name = "table.txt";
    settings.interval_count = 24;
    settings.header_row_count = 2;
    settings.data_column_count = 3;
    return settings;
}

using averaging_run = std::function<stepavg::testing::averaging_output()>;

// Every k from 1 on by `step` up to the allocations of a run, the k-th failing alone, with all
// behind it, and with every third behind it: each run ends for the lack of memory, or gives the
// bytes of the run without the failure.
void expect_every_failure_told(const averaging_run& run, std::uint64_t step) {
    const stepavg::testing::averaging_output reference = run();
    ASSERT_EQ(reference.averaged.outcome, stepavg::averaging_outcome::completed);
    const std::uint64_t allocations = with_allocation_failing(UINT64_MAX, [&] { run(); });
    ASSERT_GT(allocations, 0U);
    for (const std::uint64_t period : {0U, 1U, 3U}) {
        for (std::uint64_t k = 1; k <= allocations; k += step) {
            bool completed = false;
            bool result_is_reference = false;
            with_allocation_failing(
                k,
                [&] {
                    try {
                        const stepavg::testing::averaging_output output = run();
                        completed = output.accumulators_made &&
                                    output.averaged.outcome == stepavg::averaging_outcome::completed;
                        result_is_reference = output.result == reference.result;
                    } catch (const std::bad_alloc&) {
                        // Before or after the averaging, in the test's own making of the run.
                    }
                },
                period);
            if (completed) {
                ASSERT_TRUE(result_is_reference)
                    << "allocation " << k << " of " << allocations << ", then every " << period << "-th";
            }
        }
    }
}

TEST(AllocationFailure, EndsTheAveragingOfAFileOnManyThreads) {
    const std::string table = table_of_rows(1500);
    const stepavg::run_settings settings = settings_of_the_table();
    for (const bool guessing : {true, false}) {
        const stepavg::averaging_plan plan{16, 997, guessing};
        expect_every_failure_told(
            [&] { return stepavg::testing::average_in_memory_in_parallel(table, settings, plan); }, 1);
    }
}

// Exact sums and deviations of values beyond their fast windows (huge and tiny ones) take their
// wide accumulators from the heap as the values come: in the middle of the averaging, on any
// thread.
TEST(AllocationFailure, EndsAnExactRunWhoseAccumulatorsAreMadeOnTheWay) {
    std::string table = "Station\nyear month day hour a b c\n";
    for (int row = 0; row < 300; ++row) {
        const std::string hour = "2001 1 " + std::to_string(1 + row / 24) + " " + std::to_string(1 + row % 24);
        table += hour + (row % 37 == 5 ? " 1e300 " : " 2.5 ") + (row % 41 == 7 ? "1e-300 " : "0.5 ") + "-1.25\n";
    }
    stepavg::run_settings settings = settings_of_the_table();
    ASSERT_FALSE(stepavg::read_column_options({"sum,mean,std"}, {}, settings.columns));
    settings.format = stepavg::result_format::csv;
    const stepavg::averaging_plan plan{4, 997, true};
    expect_every_failure_told([&] { return stepavg::testing::average_in_memory_in_parallel(table, settings, plan); },
                              1);
}

// A file read as a stream is, as a pipe, cut into chunks as it comes in; unlike a pipe, a run
// that ends early leaves no writer behind.
TEST(AllocationFailure, EndsTheAveragingOfAStreamOnManyThreads) {
    const std::string table = table_of_rows(1500);
    const stepavg::run_settings settings = settings_of_the_table();
    stepavg::averaging_plan plan{16, 997};
    plan.bytes_per_thread = 0;
    expect_every_failure_told(
        [&] {
            const stepavg::file_descriptor file = stepavg::testing::scratch_file_with(table);
            return stepavg::testing::average_stream_in_parallel(file.get(), settings, plan);
        },
        1);
}

// The averaging of `packed`, in `format`, inflated on threads of its own, each allocation of it
// failing in turn.
void expect_every_failure_of_an_inflating_told(stepavg::compressed_format format, const std::string& packed) {
    const stepavg::run_settings settings = settings_of_the_table();
    const stepavg::averaging_plan plan{16, 997};
    expect_every_failure_told(
        [&] {
            stepavg::inflating_stream inflating;
            // As many inflating threads as the run gives a stream made here.
            if (!inflating.start(format, stepavg::testing::scratch_file_with(packed), {},
                                 stepavg::made_stream_thread_limit(plan.threads)))
                throw std::bad_alloc();
            const auto source = stepavg::input_source::made_here(inflating, packed.size());
            stepavg::text_input input(stepavg::block_reader::from_start(source));
            stepavg::testing::averaging_output output =
                stepavg::testing::average_through_the_entry(input, source, settings, plan, nullptr);
            if (inflating.finish().failed() && output.averaged.outcome == stepavg::averaging_outcome::completed)
                output.averaged.outcome = stepavg::averaging_outcome::out_of_memory_for_reading;
            return output;
        },
        1);
}

TEST(AllocationFailure, EndsTheAveragingOfABgzfFileOnManyThreads) {
    if (!stepavg::testing::command_present("bgzip") ||
        stepavg::make_inflater(stepavg::compressed_format::gzip) == nullptr)
        GTEST_SKIP() << "bgzip is not installed, or this build does not read gzip";
    // Several BGZF blocks of 64 KiB, inflated on threads of their own.
    const std::string table = table_of_rows(20000);
    expect_every_failure_of_an_inflating_told(stepavg::compressed_format::gzip,
                                              stepavg::testing::compressed("bgzip", table));
}

TEST(AllocationFailure, EndsTheAveragingOfAnXzFileOfManyBlocksOnManyThreads) {
    if (!stepavg::testing::command_present("xz") || stepavg::make_inflater(stepavg::compressed_format::xz) == nullptr)
        GTEST_SKIP() << "xz is not installed, or this build does not read xz";
    // Blocks of 64 KiB, each inflated in pieces on a thread of its own.
    const std::string table = table_of_rows(20000);
    expect_every_failure_of_an_inflating_told(stepavg::compressed_format::xz,
                                              stepavg::testing::compressed("xz", table, "-T2 --block-size=64KiB"));
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size, 0); }
void* operator new[](std::size_t size) { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { free_aligned(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { free_aligned(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { free_aligned(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { free_aligned(memory); }
