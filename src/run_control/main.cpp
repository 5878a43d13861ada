#include <cstddef>
#include <span>

#include "run_control/run_sequence.hpp"

int main(int argc, char* argv[]) {
    const std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    return stepavg::run_stepavg(arguments, stepavg::standard_streams{});
}
