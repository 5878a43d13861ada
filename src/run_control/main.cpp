#include "platform/console.hpp"
#include "platform/program_arguments.hpp"
#include "run_control/run_sequence.hpp"

int main(int argc, char* argv[]) {
    stepavg::platform::prepare_standard_streams();
    const stepavg::platform::program_arguments arguments(argc, argv);
    return stepavg::run_stepavg(arguments.after_program_name(), stepavg::standard_streams{});
}
