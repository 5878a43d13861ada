/*
 * Prepares the process with four platform calls, in this order and before the arguments are read,
 * then hands the arguments behind the program name to the run and returns its exit code.
 */
#include "platform/console.hpp"
#include "platform/process_memory.hpp"
#include "platform/process_signals.hpp"
#include "platform/program_arguments.hpp"
#include "run_control/run_sequence.hpp"

int main(int argc, char* argv[]) {
    stepavg::platform::prepare_standard_streams();
    stepavg::platform::keep_file_size_limit_from_ending_the_process();
    stepavg::platform::return_large_blocks_to_the_system();
    stepavg::platform::keep_address_space_near_resident_memory();
    const stepavg::platform::program_arguments arguments(argc, argv);
    return stepavg::run_stepavg(arguments.after_program_name(), stepavg::standard_streams{});
}
