/*
 * Returns the version text that the build must define to compile.
 */
#include "run_control/program_version.hpp"

#ifndef STEPAVG_VERSION
#error "the build names the version in STEPAVG_VERSION"
#endif

namespace stepavg {

std::string_view program_version() { return STEPAVG_VERSION; }

}  // namespace stepavg
