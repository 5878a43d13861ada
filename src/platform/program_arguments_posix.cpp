/*
 * Points at the strings of argv themselves, without copies; texts_ stays empty.
 */
#include "platform/program_arguments.hpp"

namespace stepavg::platform {

program_arguments::program_arguments(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) pointers_.push_back(argv[i]);
}

}  // namespace stepavg::platform
